// The real program, headless, opens Brandy Station with the computer playing the Union and closes
// it three seconds in, battle after battle in one run: where the Union moves first (the side that
// starts is drawn) its figures are on the march, and every battle has started its river's loop.
// A closed battle leaves nothing behind: no sound group of its figures, rivers or splashes is
// still held after the close, and the memory in use grows by no more than a few kilobytes a
// battle. The program's picture log tells both at each close ("closing" and "closed" lines,
// picture_log.h).
#include "tests/e2e/battle_script.h"
#include "tests/e2e/e2e_fixture.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

namespace e2e {
namespace {

class ClosedBattles : public RealProgram {};

// Battles opened and closed in the run: enough that a group kept by closed battles (each some
// 137 KB with its buffer and its wave) shows in the memory's growth.
constexpr int kBattles = 16;
// From the map shown to the close: where the computer moves first, its commander has given his
// orders and his figures march.
constexpr const char* kIntoTheMarchMs = "3000";
// The growth of the memory in use allowed a battle over the second half of the closes: what the
// program keeps once it has shown battles (names, art, the commentary's lines) still settles
// there by a few kilobytes a battle; a group kept a battle is some 137 KB, one kept every third
// battle some 45 KB.
constexpr double kGrowthPerBattle = 20 * 1024;

// The waves of the groups a battle starts: the figures' marches and melees, the splashes, the
// rivers, ocean and wind, the melee extras.
bool BattleWave(const std::string& wave) {
    static const std::set<std::string> waves = {
        "milup4.wav",   "horslup1.wav", "eleflup1.wav", "eleflup2.wav", "eleflup3.wav", "charlup1.wav", "cavlup1.wav",
        "hcav1.wav",    "hcav2.wav",    "hcav3.wav",    "swup4.wav",    "batmove.wav",  "shoklup1.wav", "shoklup2.wav",
        "sordlup2.wav", "sordlup3.wav", "horsbat.wav",  "batsmash.wav", "splash.wav",   "splasha.wav",  "river.wav",
        "river1.wav",   "river2.wav",   "waves.wav",    "volt1.wav",    "volt2.wav",    "volt3.wav",    "volt4.wav",
        "volt5.wav"};
    return waves.count(wave) != 0;
}

struct Close {
    std::vector<std::string> held;  // the groups' first waves as the battle closed
    std::vector<std::string> left;  // and once closed
    long long bytes = -1;
};

// The "closing" and "closed" lines of the picture log, in order, paired.
std::vector<Close> ReadCloses(const std::string& log) {
    std::vector<Close> closes;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string ms, what;
        words >> ms >> what;
        if (what != "closing" && what != "closed") continue;
        if (what == "closing") closes.emplace_back();
        if (closes.empty()) continue;
        Close& c = closes.back();
        if (what == "closed") {
            std::string bytes, blocks;
            words >> bytes >> blocks;
            c.bytes = bytes == "-" ? -1 : std::stoll(bytes);
        }
        int n = 0;
        words >> n;
        std::vector<std::string>& waves = what == "closing" ? c.held : c.left;
        for (std::string w; words >> w;) waves.push_back(w);
        EXPECT_EQ(static_cast<int>(waves.size()), n) << line;
    }
    return closes;
}

TEST_F(ClosedBattles, BattlesClosedThreeSecondsInLeaveNoSoundAndNoMemoryBehind) {
    WriteFirstStartPreferences(File("home"), true);
    std::string script = MenuUp();
    for (int k = 0; k < kBattles; ++k) {
        script += BattleOpening()
                      .AtMenu("")
                      .Leaders("click-control 103\n")
                      .Caption("")
                      .Then("wait-menu-enabled 218 120000\npause " + std::string(kIntoTheMarchMs) + "\n")
                      .Script() +
                  "menu-until 211 2 \"Cancel\" 60000 30000 1 \"OK\" 1 \"&Close\"\nclick-control 1\n" + MenuUp(60000);
    }
    WriteScript(script + "quit\n");
    const int status = Run("--headless --data data --script script.txt", "VARNHOLD_PICTURE_LOG='" + File("pictures.log") + "'", 600);
    ASSERT_EQ(status, 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");

    const std::vector<Close> closes = ReadCloses(Read("pictures.log"));
    ASSERT_EQ(closes.size(), static_cast<std::size_t>(kBattles));
    int held = 0;
    for (std::size_t k = 0; k < closes.size(); ++k) {
        const Close& c = closes[k];
        held += std::any_of(c.held.begin(), c.held.end(), BattleWave) ? 1 : 0;
        for (const std::string& w : c.left) EXPECT_FALSE(BattleWave(w)) << "battle " << k + 1 << " left " << w << " behind";
        EXPECT_EQ(c.left, closes[0].left) << "battle " << k + 1;
        ASSERT_GE(c.bytes, 0) << "battle " << k + 1 << ": the memory could not be walked";
    }
    // The battles held groups of their own as they closed: there was something to be left behind.
    EXPECT_EQ(held, kBattles) << held << " of " << kBattles << " battles closed holding a group of their own";

    // Over the second half of the closes (in the first the program still fills what it keeps once
    // it has shown battles: names, art, the commentary's lines), by the least-squares line through
    // them: a single close's noise counts little.
    const std::size_t first = closes.size() / 2;
    const double n = static_cast<double>(closes.size() - first);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t k = first; k < closes.size(); ++k) {
        const double x = static_cast<double>(k), y = static_cast<double>(closes[k].bytes);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    std::ostringstream all;
    for (const Close& c : closes) all << ' ' << c.bytes;
    EXPECT_LT(slope, kGrowthPerBattle) << "bytes in use at each close:" << all.str();
    RecordProperty("BytesPerBattle", std::to_string(static_cast<long long>(slope)));
    std::printf("bytes in use at each close:%s; %.0f bytes a battle\n", all.str().c_str(), slope);
}

} // namespace
} // namespace e2e
