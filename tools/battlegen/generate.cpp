/*
 * Turns a directory of text sources into the game's data files in two stages. ReadSources loads
 * maps, then scripts, then battles, an order it needs because each battle is checked against the
 * maps and scripts already held. WriteData works from the resulting DataSources alone and does not
 * go back to the source directory. Both stages report trouble by throwing SourceError through
 * Check, so the first failed check ends the run. Building a scenario can still fail while writing,
 * and files written before that point stay on disk.
 */
#include "tools/battlegen/generate.h"

#include "tools/datagen/credits_writer.h"
#include "tools/datagen/history_writer.h"
#include "tools/datagen/landscape_writer.h"
#include "tools/datagen/scenario_writer.h"
#include "tools/datagen/variant_file.h"
#include "tools/battlegen/orders_check.h"
#include "tools/battlegen/water_table.h"
#include "tools/battlegen/way_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace battlegen {

namespace fs = std::filesystem;

namespace {

// A missing directory gives an empty list rather than an error, so a source tree without scripts
// passes as long as no battle names one. The sort is needed because directory iteration has no set
// order; with it, processing and error messages follow the same order on each run.
std::vector<fs::path> FilesIn(const fs::path& directory) {
    std::vector<fs::path> out;
    if (!fs::is_directory(directory)) return out;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.is_regular_file()) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The message is built before the call even when the check passes, so its expression must be valid
// in both cases.
void Check(bool ok, const std::string& message) {
    if (!ok) throw SourceError(message);
}

} // namespace

DataSources ReadSources(const std::string& sourceDirectory) {
    DataSources s;
    const fs::path root(sourceDirectory);
    std::string brokenWays;
    for (const auto& path : FilesIn(root / "maps")) {
        if (path.extension() != ".txt") continue;
        BattleMap map = ParseMapText(ReadWholeFile(path.string()), path.string());
        // A road the battlefield leaves broken is a fault of the map, found here rather than by eye;
        // every map is looked at before giving up, so that one run lists all there is to mend.
        if (const auto undrawn = UndrawnWays(map); !undrawn.empty())
            brokenWays += path.string() + ": " + std::to_string(undrawn.size()) +
                          " ways between road or railroad hexes have no picture\n" + DescribeUndrawnWays(map, undrawn);
        Check(!s.maps.count(map.file), path.string() + ": map " + map.file + " is made twice");
        // The key is the file name the map source declares, not the source's own path. Battles
        // look maps up by it, and WriteData uses it as the output name.
        s.maps.emplace(map.file, std::move(map));
    }
    Check(brokenWays.empty(), brokenWays);
    // Scripts are kept whatever their extension, under the bare file name that a battle's script
    // line must match exactly.
    for (const auto& path : FilesIn(root / "scripts")) s.scripts.emplace(path.filename().string(), ReadWholeFile(path.string()));
    // Shared by all battles, so a scenario or variant file name may occur once in the whole source
    // tree, not just once per battle.
    std::set<std::string> files;
    for (const auto& path : FilesIn(root / "battles")) {
        if (path.extension() != ".txt") continue;
        BattleSpec battle = ParseBattleText(ReadWholeFile(path.string()), path.string());
        Check(s.maps.count(battle.mapFile) == 1, path.string() + ": no source makes the map " + battle.mapFile);
        for (const auto& scripts : battle.scripts)
            for (const auto& name : scripts) Check(s.scripts.count(name) == 1, path.string() + ": no script " + name);
        std::string idle;
        // Must follow the script check above, or at() would throw std::out_of_range instead of a
        // SourceError naming the battle. Findings for both nations are gathered into one message.
        for (int nation = 0; nation < 2; ++nation)
            for (const auto& name : battle.scripts[static_cast<std::size_t>(nation)])
                idle += DescribeIdleOrders(name, OrdersThatNeverRun(battle, nation, s.scripts.at(name)));
        Check(idle.empty(), path.string() + ": orders that never run\n" + idle);
        Check(files.insert(battle.file).second, path.string() + ": " + battle.file + " is made twice");
        for (const auto& v : battle.variants) {
            Check(files.insert(v.scenarioFile).second, path.string() + ": " + v.scenarioFile + " is made twice");
            Check(files.insert(v.variantFile).second, path.string() + ": " + v.variantFile + " is made twice");
        }
        s.battles.push_back(std::move(battle));
    }
    // Files arrive in path order, which need not be index order. Sorting puts equal indexes side
    // by side, so comparing neighbours finds every clash: 3, 1, 3 becomes 1, 3, 3 and fails at i =
    // 2.
    std::sort(s.battles.begin(), s.battles.end(), [](const BattleSpec& a, const BattleSpec& b) { return a.index < b.index; });
    for (std::size_t i = 1; i < s.battles.size(); ++i)
        Check(s.battles[i].index != s.battles[i - 1].index,
              s.battles[i].source + ": scenario index " + std::to_string(s.battles[i].index) + " is taken");
    return s;
}

// Returns the written names relative to the output directory, in writing order.
std::vector<std::string> WriteData(const DataSources& sources, const std::string& outputDirectory) {
    const fs::path out(outputDirectory);
    fs::create_directories(out);
    std::vector<std::string> written;
    // The writer runs while the arguments are evaluated, so a name is recorded only after its file
    // was reported written.
    auto done = [&](bool ok, const std::string& name) {
        Check(ok, (out / name).string() + ": cannot be written");
        written.push_back(name);
    };
    for (const auto& [name, map] : sources.maps) done(datagen::WriteLandscapeFile((out / name).string(), map.Draft()), name);
    for (const BattleSpec& battle : sources.battles) {
        const BattleMap& map = sources.maps.at(battle.mapFile);
        const BuiltBattle plain = BuildPlain(battle, map);
        {
            const std::string name = GroupNumberFile(battle);
            // Binary mode keeps the line ends as they are in the text, with no translation on
            // Windows.
            std::ofstream f(out / name, std::ios::binary);
            f << GroupNumberConstants(battle) << WaterProcedure(map);
            done(static_cast<bool>(f), name);
        }
        done(datagen::WriteScenarioFile((out / plain.scenarioFile).string(), plain.scenario), plain.scenarioFile);
        for (const BuiltVariant& v : BuildVariants(battle, map)) {
            done(datagen::WriteScenarioFile((out / v.battle.scenarioFile).string(), v.battle.scenario), v.battle.scenarioFile);
            done(datagen::WriteVariantFile((out / v.variantFile).string(), v.variant), v.variantFile);
        }
    }
    // Written once after the battles, since several battles may share a script.
    for (const auto& [name, text] : sources.scripts) {
        std::ofstream f(out / name, std::ios::binary);
        f << text;
        done(static_cast<bool>(f), name);
    }
    done(datagen::WriteCreditsFile((out / "credits.rtf").string()), "credits.rtf");
    std::vector<datagen::HistoryEntry> history;
    // Follows the index order set by ReadSources; the same entries then feed the history file and
    // the page of each battle.
    for (const BattleSpec& battle : sources.battles) history.push_back({battle.title, battle.subtitle, battle.about});
    fs::create_directories(out / "history");
    done(datagen::WriteHistoryFile((out / "history" / "HISTORY.htm").string(), history), "history/HISTORY.htm");
    fs::create_directories(out / "V&U");
    for (const datagen::HistoryEntry& battle : history) {
        const std::string name = datagen::BattlePageName(battle.title);
        done(datagen::WriteBattleFile((out / "V&U" / name).string(), battle), "V&U/" + name);
    }
    return written;
}

} // namespace battlegen
