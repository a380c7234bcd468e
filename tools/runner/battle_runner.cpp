/*
 * Plays a battle with the computer on both sides and turns the outcome into text. PlayBattle loads
 * the scenario, lets the game make the home player, adds a player for the visiting side, then
 * steps the game on until it ends, stalls or exceeds its budget. Its returns go through one
 * closing lambda, which gathers the counts while the game still exists and then tears it down.
 * EndReason, DescribeResult and ReportLine read nothing but the finished BattleResult, so they can
 * be called long after the battle. The clock, random source and player factory are set through
 * free functions, so battles must run one after another.
 */
#include "tools/runner/battle_runner.h"

#include "core/container.h"
#include "game/ai/player/vh_ai_factory.h"
#include "game/logic/game_random.h"
#include "game/logic/referee/computer_player.h"
#include "game/logic/referee/game_control.h"
#include "game/logic/referee/vh_logical_layer.h"
#include "game/units/group.h"
#include "game/units/leader.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/path.h"
#include "core/message_registry.h"
#include "tests/shell/game_shell.h"
#include "tools/datagen/variant_file.h"
#include "tools/runner/side_relay.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace runner {

namespace {

// The position in this table is the scenario number, so the order matters. The names must stay in
// upper case, because ScenarioIndexOf raises only its argument before comparing.
const char* const ScenarioFiles[ScenarioCount] = {"FBULLRN.SCN", "ANTIETA.SCN", "BRANDYS.SCN", "GETTYSB.SCN",
                                                  "WILDERN.SCN", "FIVEFOR2.SCN", "CEDRCRK.SCN", "GAINESM.SCN",
                                                  "SBULLRN.SCN", "CEDRMNT.SCN"};

// Must stay a whole multiple of 1000: the loop books StepMilliseconds / 1000 seconds for a step,
// and a smaller value would divide to 0, so neither the budget nor the stall count would ever
// grow.
constexpr int StepMilliseconds = 1000;
// Used for the default budget only: a last turn of 10 gives (10 + 1) * 7200 = 79200 seconds.
constexpr int SecondsPerTurn = 7200;

std::string Upper(std::string s) {
    // toupper is undefined for negative values, which a plain char above 127 may be, hence the
    // cast to unsigned char first.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The commentary marks bold text with \B ... \b and a side's names with \N<side> ... \n; a
// plain line reads better without them.
std::string Plain(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // At the end of the text next becomes '\0', which matches no mark, so a lone trailing
        // backslash is kept as it is.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '\\' && (next == 'B' || next == 'b' || next == 'n')) {
            // This step and the loop's own one together pass over both characters of the mark.
            ++i;
            continue;
        }
        if (text[i] == '\\' && next == 'N') {
            // Steps over the N and, if there is one, a single side digit; the loop then moves on
            // to the first letter of the name. So "\N1Hill\n" comes out as "Hill", and "\NHill\n"
            // does too.
            i += i + 2 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 2])) ? 2 : 1;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Installs a factory for the lifetime of one battle and puts the previous one back.
class FactoryScope {
public:
    // The old factory is read in the initializer list, which runs before the body replaces it.
    explicit FactoryScope(ComputerPlayerFactory* factory) : previous(GetComputerPlayerFactory()) {
        SetComputerPlayerFactory(factory);
    }
    // PlayBattle declares its scope after the factory it installs, so this runs first and the
    // global pointer is put back before that factory is destroyed.
    ~FactoryScope() { SetComputerPlayerFactory(previous); }
    // A copy would restore the previous factory a second time, possibly in the middle of a later
    // battle.
    FactoryScope(const FactoryScope&) = delete;
    FactoryScope& operator=(const FactoryScope&) = delete;

private:
    ComputerPlayerFactory* previous;
};

// The platform's list of shown boxes is not emptied between battles here, so the caller notes the
// count beforehand and gets only the boxes added after it. If none were added the result is empty.
std::vector<std::string> MessagesSince(std::size_t first) {
    std::vector<std::string> out;
    for (std::size_t i = first; i < platform::ShownMessageBoxCount(); ++i) out.push_back(platform::ShownMessageBox(i).text);
    return out;
}

// The settings hold signed nation numbers while units report an unsigned side, hence the casts. A
// side that is neither nation is named by its number, such as "side 5".
std::string SideName(const VhLogicalLayer& layer, std::uint32_t side) {
    const VhLogicalLayer::ScenarioSettings& s = layer.GetScenario();
    if (static_cast<std::int32_t>(side) == s.homeNation) return s.homeName;
    if (static_cast<std::int32_t>(side) == s.visitingNation) return s.visitingName;
    return "side " + std::to_string(side);
}

} // namespace

std::string ScenarioFileOf(int index) {
    return index >= 0 && index < ScenarioCount ? ScenarioFiles[index] : std::string();
}

int ScenarioIndexOf(const std::string& file, const std::string& dataDirectory) {
    // The built-in table is tried first, so a built-in file gets its number without any disk
    // access.
    const std::string name = Upper(file);
    for (int i = 0; i < ScenarioCount; ++i)
        if (name == ScenarioFiles[i]) return i;
    // A variant's objectives are those of its battle.
    std::vector<std::uint8_t> bytes;
    // Without a dot there is no extension to replace, and the variant lookup is skipped. With one,
    // "MINE.SCN" leads to "MINE.VAR" in the data directory.
    const std::size_t dot = file.rfind('.');
    // The variant counts only if it can be read, names this very scenario file and carries a
    // number inside the table; failing one of these, the file is treated as a scenario of one's
    // own.
    if (!dataDirectory.empty() && dot != std::string::npos &&
        platform::ReadWholeFile(dataDirectory + "\\" + file.substr(0, dot) + ".VAR", bytes))
        if (const auto variant = datagen::ReadVariant(bytes);
            variant && Upper(variant->scenarioFile) == name && variant->scenarioIndex >= 0 &&
            variant->scenarioIndex < ScenarioCount)
            return variant->scenarioIndex;
    // One past the last table entry, so ScenarioFileOf gives an empty name for it.
    return ScenarioCount;
}

// The order of the steps matters: seed and clock before the scenario is loaded, the watch before
// the scenario is initialized, both players before BEGIN_GAME is posted.
BattleResult PlayBattle(const BattleOptions& options, const std::function<void(const std::string&)>& commentary,
                        const std::function<void(const std::string&)>& story) {
    BattleResult result;
    // The battle reads its data where it lies and writes nothing there.
    auto shell = std::make_unique<shell::GameShell>(shell::GameShell::InDirectory{options.dataDirectory});
    // The clock starts where the seed says: the turn sequence reseeds the game's random source
    // from it at every activation, so the seed decides the whole battle.
    platform::UseVirtualClock(1000u + options.seed);
    SeedGameRandom(options.seed);
    // Counted before loading, so that a box shown by a failed load ends up in the result.
    const std::size_t firstBox = platform::ShownMessageBoxCount();
    shell->App().SetDataDirectory(options.dataDirectory);
    VhLogicalLayer& layer = shell->Layer();
    // Declared after the shell, so that even when an exception unwinds the function the visiting
    // player and the watch are destroyed first, while the buses they are attached to still exist.
    std::unique_ptr<SideRelay> visitingPlayer;
    std::unique_ptr<BattleWatch> watch;
    // The number of commentary lines already passed on. The application's list only needs reading
    // from here, so passOnCommentary can be called as often as needed without saying a line twice.
    std::size_t said = 0;
    std::string lastLine;
    int repeat = 0;
    auto passOnCommentary = [&] {
        const std::vector<std::string>& lines = shell->Application().commentary;
        for (; said < lines.size(); ++said) {
            const std::string line = Plain(lines[said]);
            // The run carries over from one call to the next. The lines A, A, A, B give 1, 2, 3, 1
            // and leave longestRepeat at 3 with A as the repeated line.
            repeat = said > 0 && line == lastLine ? repeat + 1 : 1;
            lastLine = line;
            if (repeat > result.longestRepeat) {
                result.longestRepeat = repeat;
                result.repeatedLine = line;
            }
            // There is no watch until the scenario has loaded; lines said before that reach the
            // caller's callback alone.
            if (watch) watch->Heard(line);
            if (commentary) commentary(line);
        }
    };
    // Ends the battle on each path out of PlayBattle. It destroys the shell, so layer and control
    // dangle afterwards, and a caller must return its result at once without touching them.
    auto finish = [&](BattleResult::Outcome outcome, const std::string& problem) {
        // Comes first because the last lines may still lengthen the longest repeat and, through
        // the watch, add to the tallies copied further down.
        passOnCommentary();
        result.outcome = outcome;
        result.problem = problem;
        result.messages = MessagesSince(firstBox);
        if (options.keepDisplayLog) {
            // A copy, since the shell's own log goes away with the shell.
            result.display = std::make_shared<shell::DisplayLog>(shell->Display());
            // The names are looked up now, while the application that gave out the message numbers
            // is alive. Only the low 28 bits of the number are used for the lookup.
            for (const LogicalCommandInfo& c : result.display->commands)
                result.displayCommandNames.push_back(MessageName(static_cast<int>(c.command.Number() & 0x0FFFFFFFu)));
        }
        // A scenario that failed to load may have no controller; the turn numbers then keep their
        // 0.
        if (GameControl* control = layer.GetGameControl()) {
            result.lastTurn = control->GetLastTurn();
            result.turnsPlayed = control->GetTurn();
        }
        // Replaces the controller's number as soon as there is a watch, because EndReason and the
        // reports expect a count of turns begun rather than a turn number counted from 0.
        if (watch) result.turnsPlayed = watch->TurnsBegun();
        // The home player was made through RelayingFactory, so the cast finds its relay. If the
        // player never started the cast gives null and the counts stay 0.
        if (auto* relay = dynamic_cast<SideRelay*>(layer.GetComputerPlayer(true))) {
            result.activations[0] = relay->ActivationsPassed();
            result.heldBack[0] = relay->ActivationsHeldBack();
        }
        if (visitingPlayer) {
            result.activations[1] = visitingPlayer->ActivationsPassed();
            result.heldBack[1] = visitingPlayer->ActivationsHeldBack();
        }
        if (GameControl* control = layer.GetGameControl())
            for (int k = 0; k < control->GetObjectiveCount(); ++k) {
                ObjectiveOutcome o;
                o.points = control->GetObjective(k).points;
                o.atEnd = control->GetObjective(k).holder;
                o.onField = control->HolderOnField(k);
                // Without a watch, or before StartFrom has filled its list, the holder at the
                // start is unknown and given as -1.
                o.atStart = watch && k < static_cast<int>(watch->StartHolders().size()) ? watch->StartHolders()[static_cast<std::size_t>(k)] : -1;
                result.objectives.push_back(o);
            }
        if (watch) {
            result.maxActivationsInTurn = watch->MostActivationsInATurn();
            // The current time closes the turn still running, which has no following turn to mark
            // its end.
            result.maxSecondsInTurn = watch->MostSecondsInATurn(GetTickCount());
            // Must run before the tallies are copied, since it writes its names into them, and
            // before the game closes, since it walks the layer's groups.
            watch->ListSilentLeaders();
            result.tally[0] = watch->Tally(0);
            result.tally[1] = watch->Tally(1);
            result.automaticWin = watch->AutomaticWin();
            watch->DetachFromBus();
            watch.reset();
        }
        // The visiting player goes before the battle it plays in; the game is closed as the
        // program closes it, which also resets what the unit classes keep between battles.
        visitingPlayer.reset();
        shell->CloseGame();
        shell.reset();
        return result;
    };

    shell->LoadScenario(options.scenarioFile, options.scenarioIndex, options.seed);
    // The code below takes the last team and uses the controller without further checks, so a load
    // that left either missing has to stop here.
    if (shell->Application().gameEnded || shell->Application().teams.empty() || !layer.GetGameControl()) {
        const std::vector<std::string> boxes = MessagesSince(firstBox);
        return finish(BattleResult::Outcome::LoadFailed,
                      "The scenario " + options.scenarioFile + " did not load" + (boxes.empty() ? "." : ": " + boxes.back()));
    }
    // Attached before the scenario is initialized, so that it also hears messages sent during the
    // start.
    watch = std::make_unique<BattleWatch>(layer, story);
    watch->AttachToBus(&shell->App());
    const VhLogicalLayer::ScenarioSettings& scenario = layer.GetScenario();
    const std::int32_t home = scenario.homeNation, visiting = scenario.visitingNation;

    // The player's answers to the leader-control dialog: the computer plays the home side, so
    // the game makes the home side's computer player itself.
    ComputerPlayerFactory& players = options.players ? *options.players : VhAIFactory();
    // Wraps the chosen factory, so the home player the game asks for comes with a relay for the
    // home side around it.
    RelayingFactory homeFactory(players, static_cast<std::uint32_t>(home));
    FactoryScope scope(&homeFactory);
    layer.SetSideValue(home, 1);
    layer.SetSideValue(visiting, 0);
    {
        Container<TeamInfoStruct> teams(shell->Application().teams.back());
        // The reply belongs to this caller and is not needed; deleting a null reply does nothing.
        delete layer.SendNamed("InitializeScenario", &teams);
    }
    shell->Run(0);
    // A failed start shows itself as an ended game or a missing home player. The text names the
    // script and quotes the last message box, if one was shown.
    if (shell->Application().gameEnded || !layer.GetComputerPlayer(true)) {
        const std::vector<std::string> boxes = MessagesSince(firstBox);
        return finish(BattleResult::Outcome::ScriptFailed,
                      "The home side's computer player could not start (" + layer.GetScriptName() + ")" +
                          (boxes.empty() ? "." : ": " + boxes.back()));
    }

    // The second computer player, for the runner only: the visiting leaders become
    // computer-played, and their activations go to a player of their own.
    List<Leader*>& visitors = visiting == layer.GetSecondNation() ? layer.GetSecondNationLeaders() : layer.GetFirstNationLeaders();
    // The visiting nation can be the layer's first or second one, so the list was picked by nation
    // number. The check for Contains keeps a leader from being entered twice.
    for (Item<Leader*>* i = visitors.Head(); i; i = i->next) {
        i->value->SetAIControlled(1);
        if (!layer.GetComputerLeaders().Contains(i->value)) layer.GetComputerLeaders().AddTail(i->value);
    }
    const std::vector<std::string>& scripts = scenario.visitingScripts;
    // Also guards the next line, where an empty list would mean a remainder by zero.
    if (scripts.empty()) return finish(BattleResult::Outcome::ScriptFailed, "The visiting side has no script.");
    // The seed picks the script, so a seed repeats the same choice: seed 7 with three scripts
    // takes index 1.
    const std::string script = scripts[options.seed % scripts.size()];
    visitingPlayer = std::make_unique<SideRelay>(static_cast<std::uint32_t>(visiting), false);
    // The relay must hold its player before the lists and the script can be given to it through
    // Player().
    visitingPlayer->Adopt(players.Create(layer.GetLandscape()));
    visitingPlayer->AttachToBus(&layer);
    players.SetLists(visitingPlayer->Player(), &layer.GetCombatUnits(), &layer.GetLeaders(), &layer.GetGroups());
    if (!players.CompileScript(visitingPlayer->Player(), options.dataDirectory + "\\" + script))
        return finish(BattleResult::Outcome::ScriptFailed,
                      "The visiting side's script " + script + " is missing or damaged.");

    GameControl* control = layer.GetGameControl();
    control->SetDeploymentPhase(0);
    control->SetTurnLimitOn(1);
    // The number names the last turn, counted from 0, so a limit of 10 allows 11 turns. It is
    // stored in 16 bits and must fit them.
    if (options.turnLimit > 0) control->SetLastTurn(static_cast<std::int16_t>(options.turnLimit));
    // Taken as at least 1, so the default budget covers two turns even for a last turn of 0.
    const int lastTurn = std::max<int>(control->GetLastTurn(), 1);
    const int budget = options.budgetSeconds > 0 ? options.budgetSeconds : (lastTurn + 1) * SecondsPerTurn;
    // Every end-of-turn screen is clicked through at once.
    shell->GrantTurns(1 << 20);
    // Takes the holders before the first turn begins; objectives count as taken when they differ
    // from these.
    watch->StartFrom();
    {
        Container<short> fresh(0);
        shell->App().Post(&shell->App(), BEGIN_GAME, &fresh);
    }

    // Four numbers that together show life: the turn, each player's activations and the commentary
    // length. If none of them moves during a step, that step counts as quiet.
    auto progress = [&] {
        const auto* homePlayer = dynamic_cast<SideRelay*>(layer.GetComputerPlayer(true));
        return std::vector<long long>{control->GetTurn(),
                                      homePlayer ? homePlayer->ActivationsPassed() : 0,
                                      visitingPlayer->ActivationsPassed(),
                                      static_cast<long long>(shell->Application().commentary.size())};
    };
    std::vector<long long> seen = progress();
    int quiet = 0;
    // The loop has no condition of its own; it is left through finish. The end of the game is
    // tested before the budget and the stall, so a battle that ends on its last allowed second
    // still counts as ended.
    for (int t = 0;; t += StepMilliseconds / 1000) {
        result.secondsPlayed = t;
        passOnCommentary();
        if (shell->Application().gameEnded) {
            if (shell->Application().endOfGame.empty())
                return finish(BattleResult::Outcome::Broken, "The game ended without its results.");
            result.results = shell->Application().endOfGame.back();
            return finish(BattleResult::Outcome::Ended, std::string());
        }
        // Turns are shown counted from 1: turn 3 with a last turn of 10 reads "turn 4 of 11".
        if (t >= budget)
            return finish(BattleResult::Outcome::OutOfTime, "The battle was still on turn " + std::to_string(control->GetTurn() + 1) +
                                                                " of " + std::to_string(lastTurn + 1) + " after " +
                                                                std::to_string(budget) + " seconds of game time.");
        // The option must be positive, since a value of 0 would already be met on the first pass.
        if (quiet >= options.stallSeconds) {
            std::string who = "no leader";
            // There may be no active group, or one without a leader; the text then keeps "no
            // leader".
            if (Group* g = layer.GetActiveGroup(); g && g->GetLeader())
                who = g->GetLeader()->GetName() + " (" + SideName(layer, g->GetLeader()->GetSide()) + ")";
            return finish(BattleResult::Outcome::Stalled, "Nothing happened for " + std::to_string(options.stallSeconds) +
                                                              " seconds of game time on turn " +
                                                              std::to_string(control->GetTurn() + 1) +
                                                              "; the active leader was " + who + ".");
        }
        // The hook runs after the earlier numbers were taken, so commentary or activations it
        // causes count as progress for this step.
        if (options.betweenSteps) options.betweenSteps(*shell);
        shell->Run(StepMilliseconds - 50);
        const std::vector<long long> now = progress();
        // The vectors are compared element by element, and a single changed number sets the quiet
        // time back to 0.
        quiet = now == seen ? quiet + StepMilliseconds / 1000 : 0;
        seen = now;
    }
}

namespace {

// The points a side scores: the enemy's losses, and its objectives once the turn limit is past
// (as the end of the game counts them).
struct Score {
    int losses, objectives, target;
};

// A side scores what the other side lost, hence the crossed index: slot 0 takes lostPoints[1] but
// its own objectivePoints[0] and victoryTarget[0].
Score ScoreOf(const BattleResult& result, int slot, bool withObjectives) {
    const EndOfGameResults& r = result.results;
    return Score{r.lostPoints[1 - slot], withObjectives ? r.objectivePoints[slot] : 0, r.victoryTarget[slot]};
}

// With right set the spaces go in front, so "42" at width 5 becomes three spaces and 42. Longer
// text is returned whole and pushes later columns along; callers that need a fixed width cut it
// first.
std::string Padded(const std::string& text, std::size_t width, bool right = true) {
    if (text.size() >= width) return text;
    return right ? std::string(width - text.size(), ' ') + text : text + std::string(width - text.size(), ' ');
}

} // namespace

// The causes are tested from the most to the least specific. ReportLine recognizes them by their
// wording, so a change to these texts has to be made there as well.
std::string EndReason(const BattleResult& result) {
    if (!result.Ended()) return "not ended";
    if (result.automaticWin) return "an automatic win";
    const EndOfGameResults& r = result.results;
    const std::string names[2] = {r.homeName, r.visitingName};
    // The home side is tested first, so it is the one named if both sides lost all their units.
    for (int s = 0; s < 2; ++s)
        if (r.eliminatedCount[s] >= r.unitCount[s]) return "the " + names[s] + " side's losses (all units lost)";
    // turnsPlayed counts from 1 and lastTurn from 0: with a last turn of 10 this holds from the
    // eleventh turn on.
    const bool pastLimit = result.turnsPlayed > result.lastTurn;
    std::string reached;
    for (int s = 0; s < 2; ++s) {
        const Score score = ScoreOf(result, s, pastLimit);
        // Losses of 40 and objectives of 25 reach a target of 60 once the limit is past; before
        // that the objectives are 0 and the 40 alone fall short. Both sides may be listed, joined
        // by "and".
        if (score.losses + score.objectives >= score.target)
            reached += std::string(reached.empty() ? "" : " and ") + "the " + names[s] + " side's victory target";
    }
    if (pastLimit) return reached.empty() ? "the turn limit" : "the turn limit, with " + reached;
    return reached.empty() ? "the end of the game" : reached;
}

std::string DescribeResult(const BattleResult& result) {
    if (!result.Ended()) return result.problem;
    const EndOfGameResults& r = result.results;
    std::string out;
    if (r.winner == r.home) out = "Winner: " + r.homeName + "\n";
    else if (r.winner == r.visiting) out = "Winner: " + r.visitingName + "\n";
    else out = "No winner\n";
    // The home side scores the visiting side's losses (slot 1) and its own objectives (slot 0).
    struct Side {
        // Refers to the name inside the result, which outlives this local array.
        const std::string& name;
        int losses, objectives, target;
    } sides[2] = {
        {r.homeName, r.lostPoints[1], r.objectivePoints[0], r.victoryTarget[0]},
        {r.visitingName, r.lostPoints[0], r.objectivePoints[1], r.victoryTarget[1]},
    };
    for (const Side& s : sides)
        out += s.name + ": " + std::to_string(s.losses + s.objectives) + " points (" + std::to_string(s.losses) +
               " for enemy losses, " + std::to_string(s.objectives) + " for objectives held; target " +
               std::to_string(s.target) + ")\n";
    // Turns count from 0 and the limit names the last one, so a limit of 10 allows 11 turns,
    // shown as Turn 1 to Turn 11.
    out += "Turns played: " + std::to_string(result.turnsPlayed) + " of " + std::to_string(result.lastTurn + 1) + "\n";
    out += "Ended by " + EndReason(result) + "\n";
    out += "Routed at the end: " + r.homeName + " " + std::to_string(r.routedCount[0]) + " (" +
           std::to_string(r.routedPoints[0]) + " points), " + r.visitingName + " " + std::to_string(r.routedCount[1]) +
           " (" + std::to_string(r.routedPoints[1]) + " points)\n";

    // At least 12 wide, and otherwise two more than the longer name, so the two headings stay
    // apart: a name of 15 letters gives 17.
    const std::size_t w = std::max<std::size_t>({12, r.homeName.size() + 2, r.visitingName.size() + 2});
    out += "\n" + Padded("", 18, false) + Padded(r.homeName, w) + Padded(r.visitingName, w) + "\n";
    // The pointer to member picks the same counter from both tallies, so each plain counter needs
    // just one call.
    const auto row = [&](const char* what, int SideTally::*field) {
        out += Padded(what, 18, false) + Padded(std::to_string(result.tally[0].*field), w) +
               Padded(std::to_string(result.tally[1].*field), w) + "\n";
    };
    row("volleys", &SideTally::volleys);
    row("shock combats", &SideTally::shockCombats);
    row("routs", &SideTally::routs);
    row("units lost", &SideTally::unitsLost);
    row("leaders fallen", &SideTally::leadersLost);
    row("objectives taken", &SideTally::objectivesTaken);
    row("orders", &SideTally::orders);
    row("restore morale", &SideTally::restores);
    row("ordered again", &SideTally::reorderHits);
    row("battery volleys", &SideTally::batteryVolleys);
    // The charges are an array, whose elements a pointer to member cannot name, so they get a
    // loop. ChargeKindNames has to follow the index order of ChargeKindOf in the watch.
    for (int k = 0; k < 4; ++k) {
        const std::string what = std::string("charges: ") + ChargeKindNames[k];
        out += Padded(what, 18, false) + Padded(std::to_string(result.tally[0].charges[k]), w) +
               Padded(std::to_string(result.tally[1].charges[k]), w) + "\n";
    }
    row("charges from water", &SideTally::chargesFromWater);
    row("charges undeclared", &SideTally::chargesUndeclared);
    const std::string names[2] = {r.homeName, r.visitingName};
    for (int s = 0; s < 2; ++s) {
        const std::vector<std::string>& silent = result.tally[s].silentLeaders;
        out += "\n" + names[s] + " leaders that gave no order: ";
        if (silent.empty()) out += "none";
        for (std::size_t i = 0; i < silent.size(); ++i) out += (i ? ", " : "") + silent[i];
    }
    out += "\n";
    return out;
}

} // namespace runner

namespace runner {

std::string ReportHeading(const std::string& home, const std::string& visiting) {
    // Names are cut to 11 letters because Padded does not shorten; ReportLine leaves 11 blanks
    // under them.
    const auto side = [](const std::string& name) {
        return Padded(name.substr(0, 11), 11, false) + "  vol bat shk    i/c/a/w wat rout lost obj  points silent";
    };
    return "seed  " + Padded("winner", 13, false) + Padded("ended by", 16, false) + "| " + side(home) + " | " +
           side(visiting) + " | again/orders | undeclared";
}

std::string ReportLine(std::uint16_t seed, const BattleResult& result) {
    std::string out = Padded(std::to_string(seed), 4, false) + "  ";
    // A battle that did not end has no results to show, so the line stops after the problem.
    if (!result.Ended()) return out + "FAILED: " + result.problem;
    const EndOfGameResults& r = result.results;
    const std::string winner = r.winner == r.home ? r.homeName : r.winner == r.visiting ? r.visitingName : "none";
    std::string reason = EndReason(result);
    // Tested first, as a prefix, because the reason may go on with ", with the ... side's victory
    // target" and should still be listed under the limit.
    if (reason.rfind("the turn limit", 0) == 0) reason = "turn limit";
    else if (reason.find("losses") != std::string::npos) reason = "losses";
    else if (reason.find("automatic") != std::string::npos) reason = "automatic win";
    else reason = "target";
    // Cut to 12 letters in a column of 13, so at least one space follows the name.
    out += Padded(winner.substr(0, 12), 13, false) + Padded(reason, 16, false);
    // Summed over both sides for the two columns at the end of the line.
    int again = 0, orders = 0, undeclared = 0;
    // Objectives count only once the turn limit is past, as the victory check counts them.
    const bool pastLimit = result.turnsPlayed > result.lastTurn;
    for (int s = 0; s < 2; ++s) {
        const SideTally& t = result.tally[s];
        const Score score = ScoreOf(result, s, pastLimit);
        const std::string kinds = std::to_string(t.charges[0]) + "/" + std::to_string(t.charges[1]) + "/" +
                                  std::to_string(t.charges[2]) + "/" + std::to_string(t.charges[3]);
        // The points cell reads losses+objectives/target, for example 40+25/60, and the charges
        // cell gives infantry/cavalry/artillery/wagons.
        out += "| " + Padded("", 11, false) + Padded(std::to_string(t.volleys), 5) + Padded(std::to_string(t.batteryVolleys), 4) +
               Padded(std::to_string(t.shockCombats), 4) + Padded(kinds, 10) + Padded(std::to_string(t.chargesFromWater), 4) +
               Padded(std::to_string(t.routs), 5) + Padded(std::to_string(t.unitsLost), 5) +
               Padded(std::to_string(t.objectivesTaken), 4) +
               Padded(std::to_string(score.losses) + "+" + std::to_string(score.objectives) + "/" + std::to_string(score.target),
                      12) +
               Padded(std::to_string(t.silentLeaders.size()), 7) + " ";
        again += t.reorderHits;
        orders += t.orders;
        undeclared += t.chargesUndeclared;
    }
    out += "| " + Padded(std::to_string(again) + "/" + std::to_string(orders), 12, false) + " | " + std::to_string(undeclared);
    return out;
}

} // namespace runner
