// Every demo battle played by the computer on both sides in the battle runner: it reaches its
// end within its turn limit, each side's player answers exactly its own side's activations, both
// sides fire, no tally goes below nothing, the score counts the objectives for the units that
// stand on them at the end, and nothing goes wrong on the way (no message box). Each battle is
// bounded by game time, so a hang fails as the runner's report instead of stalling the suite.
#include "tools/runner/battle_runner.h"
#include "tests/runner/demo_battle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

class Battle : public ::testing::TestWithParam<int> {};

TEST_P(Battle, ComputerAgainstComputerReachesItsEnd) {
    runner::BattleOptions options = runner_tests::Options(GetParam());
    int lines = 0;
    const runner::BattleResult result = runner::PlayBattle(options, [&](const std::string&) { ++lines; });
    ASSERT_TRUE(result.Ended()) << result.problem;
    EXPECT_TRUE(result.messages.empty()) << result.messages.front();
    EXPECT_GT(lines, 0);

    // Over by the turn limit at the latest, and with a winner.
    EXPECT_GT(result.lastTurn, 0);
    EXPECT_LE(result.turnsPlayed, result.lastTurn + 1);
    const EndOfGameResults& r = result.results;
    EXPECT_TRUE(r.winner == r.home || r.winner == r.visiting) << r.winner;
    EXPECT_NE(runner::DescribeResult(result).find("Winner: "), std::string::npos);

    // Both players played, and every activation went to one player only: what one relay let
    // through, the other held back.
    EXPECT_GT(result.activations[0], 0);
    EXPECT_GT(result.activations[1], 0);
    EXPECT_EQ(result.heldBack[0], result.activations[1]);
    EXPECT_EQ(result.heldBack[1], result.activations[0]);

    // Both sides fought, and the tallies stayed whole.
    EXPECT_GT(result.tally[0].volleys, 0);
    EXPECT_GT(result.tally[1].volleys, 0);
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        EXPECT_GE(r.routedCount[s], 0);
        EXPECT_GE(r.routedPoints[s], 0);
        EXPECT_GE(r.lostPoints[s], 0);
        EXPECT_GE(r.eliminatedCount[s], 0);
    }

    // Wagons and batteries never charge: they cannot fight hand to hand.
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(result.tally[s].charges[2], 0) << "battery charges";
        EXPECT_EQ(result.tally[s].charges[3], 0) << "wagon charges";
    }

    // The objectives were scored for their holders as the field stood at the end.
    int held[2] = {0, 0};
    for (const runner::ObjectiveOutcome& o : result.objectives) {
        EXPECT_EQ(o.atEnd, o.onField);
        if (o.atEnd == r.home) held[0] += o.points;
        if (o.atEnd == r.visiting) held[1] += o.points;
    }
    EXPECT_EQ(r.objectivePoints[0], held[0]);
    EXPECT_EQ(r.objectivePoints[1], held[1]);
}

// At Five Forks the Union's attack reaches the Confederate crossroads: in some battle of a dozen, an
// objective changes hands, and the score counts it for its new holder and no longer for its old one.
TEST(BattleObjectives, AnObjectiveTakenCountsForItsNewHolder) {
    runner::BattleOptions options = runner_tests::Options(5);
    bool seen = false;
    for (std::uint16_t seed = 1; seed <= 12 && !seen; ++seed) {
        options.seed = seed;
        const runner::BattleResult result = runner::PlayBattle(options);
        ASSERT_TRUE(result.Ended()) << result.problem;
        const EndOfGameResults& r = result.results;
        int startPoints[2] = {0, 0}, endPoints[2] = {0, 0};
        for (const runner::ObjectiveOutcome& o : result.objectives) {
            for (int s = 0; s < 2; ++s) {
                const std::int32_t nation = s == 0 ? r.home : r.visiting;
                if (o.atStart == nation) startPoints[s] += o.points;
                if (o.atEnd == nation) endPoints[s] += o.points;
            }
            if (o.atEnd == -1 || o.atEnd == o.atStart) continue;
            seen = true;
            const int taker = o.atEnd == r.home ? 0 : 1;
            EXPECT_GE(result.tally[taker].objectivesTaken, 1);
        }
        if (!seen) continue;
        EXPECT_EQ(r.objectivePoints[0], endPoints[0]);
        EXPECT_EQ(r.objectivePoints[1], endPoints[1]);
        EXPECT_NE(endPoints[0], startPoints[0]);
    }
    EXPECT_TRUE(seen) << "no objective changed hands in twelve battles";
}

// At Cedar Creek the flanking column opens the day: each of its three divisions' leaders gives
// orders in the first turns, and its brigades fight (a volley of their own or a charge). A division
// that stood on the steep bank above the river's deep water, where every step toward its target
// went down into the river, never moved again and gave no order; one whose brigades the column
// commander's hand-overs had already sent into the enemy before its leader's turn came gave none
// either, and the division between the North Fork and the camps stood from dawn until seven.
TEST(BattleCommands, EveryDivisionOfTheFlankingColumnOrdersInTheOpeningAssault) {
    struct Division {
        const char* leader;
        std::vector<const char*> units;
    };
    const std::vector<Division> divisions = {
        {"Gen. Clinton Evansford", {"Evansford's 1st Brigade", "Evansford's 2nd Brigade", "Evansford's 3rd Brigade"}},
        {"Gen. Dorrance Pickering", {"Pickering's 1st Brigade", "North Carolina Brigade", "Pickering's 3rd Brigade"}},
        {"Gen. Hale Winterbourne", {"Winterbourne's 1st Brigade", "Winterbourne's 2nd Brigade"}},
    };
    runner::BattleOptions options = runner_tests::Options(6);
    options.turnLimit = 3;
    for (std::uint16_t seed : {301, 302, 303}) {
        SCOPED_TRACE(seed);
        options.seed = seed;
        std::vector<bool> fought(divisions.size(), false);
        // A volley of its own (the commentary line starts with the unit), or a charge in which it
        // is among the attackers (named in the story before "against").
        auto note = [&](const std::string& line, bool story) {
            const std::size_t against = line.find(" against ");
            for (std::size_t d = 0; d < divisions.size(); ++d)
                for (const char* unit : divisions[d].units) {
                    const std::size_t at = line.find(unit);
                    if (at == std::string::npos) continue;
                    if (story ? line.find(": shock: ") != std::string::npos && against != std::string::npos && at < against
                              : at == 0 && line.find(" fires at ") != std::string::npos)
                        fought[d] = true;
                }
        };
        const runner::BattleResult result = runner::PlayBattle(
            options, [&](const std::string& line) { note(line, false); }, [&](const std::string& line) { note(line, true); });
        ASSERT_TRUE(result.Ended()) << result.problem;
        for (std::size_t d = 0; d < divisions.size(); ++d) {
            bool silent = false;
            for (const runner::SideTally& side : result.tally)
                for (const std::string& name : side.silentLeaders) silent = silent || name == divisions[d].leader;
            EXPECT_FALSE(silent) << divisions[d].leader << " gave no order";
            EXPECT_TRUE(fought[d]) << "none of " << divisions[d].leader << "'s brigades fought";
        }
    }
}

// At Brandy Station the Confederate brigade at Beverly's Ford holds St. James Church: in the first
// turn no Confederate regiment rides into the Rappahannock toward the Union horsemen beyond it
// (the division commander's hand-overs sent it there while it stood in his reach). A regiment that
// has just broken a Union regiment come over the ford follows it into the hex it left, as the winner
// of every charge may (the commentary tells of the rout first): that is no ride into the river.
TEST(BattleCommands, BrandyStationsDefendersStayOutOfTheRiverInTheFirstTurn) {
    runner::BattleOptions options = runner_tests::Options(2);
    options.turnLimit = 1;
    for (std::uint16_t seed : {301, 303, 305, 307, 308}) {
        SCOPED_TRACE(seed);
        options.seed = seed;
        bool confederatesActive = false, afterRout = false;
        std::vector<std::string> wades;
        const runner::BattleResult result = runner::PlayBattle(options, [&](const std::string& line) {
            if (line.find("Confederates are now active.") != std::string::npos) confederatesActive = true;
            if (line.find("Union is now active.") != std::string::npos) confederatesActive = false;
            if (confederatesActive && !afterRout && line.find("moved into a major river") != std::string::npos) wades.push_back(line);
            afterRout = line.find(" rout") != std::string::npos;
        });
        ASSERT_TRUE(result.Ended()) << result.problem;
        EXPECT_TRUE(wades.empty()) << wades.front();
    }
}

// Whether a line of the story has the unit fire, or charge among the attackers of a shock.
bool Fought(const std::string& line, const std::string& unit) {
    if (line.rfind(unit, 0) == 0 && line.find(" fires at ") != std::string::npos) return true;
    const std::size_t shock = line.find(": shock: ");
    const std::size_t against = line.find(" against ", shock == std::string::npos ? 0 : shock);
    if (shock == std::string::npos || against == std::string::npos) return false;
    const std::size_t at = line.find(unit, shock);
    return at != std::string::npos && at < against;
}

// A test name for a battle: its scenario file's name without the extension.
std::string ScenarioName(int scenario) {
    const std::string file = runner::ScenarioFileOf(scenario);
    return file.substr(0, file.find('.'));
}

// Commands that stood silent through most battles: a battery listed behind as many brigades as
// its leader has commands, which the advancing brigades took every time (Antietam's Light
// Division, Hollins's battalion on Benner's Hill); the Artillery Reserve at Gettysburg, named last
// in the army commander's round and first handed orders at six in the evening; the Laurel Brigade
// at Five Forks, which came up in the hour the day was decided and was never handed an order; at
// 1st Bull Run the reserve, held behind Henry House Hill, and the last Valley brigade, come on at the
// Junction fourteen hexes from the fight in the last three hours; at 2nd Bull Run the Ninth Corps,
// two miles back on the road to the Stone Bridge, Keswick's division behind Henry House Hill and
// the Confederate horse, handed orders only from three o'clock; at
// the Wilderness the Sixth Corps' right-hand division, sent at a hex out of range of the enemy's
// works, and the flank brigade, sent at a hex of the map at dusk and still marching at dark; at
// Gettysburg the Fifth Corps' first division, held on the Round Top through the assault; at Five
// Forks the Fifth Corps' division formed at its tail and sent past the return to the forks, and the
// cavalry at the western end, named last in the detachment's round and told to stand.
// Foot and horse that never fought: the Confederate cavalry at Antietam, out of carbine range on
// Nicodemus Heights all day; the Sixth Corps there, come on at the map's edge and named tenth of
// fifteen; at Brandy Station the brigade that only stood and fired at Fleetwood, the division and
// the brigade that came up at one and at noon; at Cedar Mountain the late division, come on at the
// map's corner in the last hour; at Cedar Creek the Sixth Corps' Vermont division and the cavalry
// on the Back road, whose brigades were marched on by the corps commanders' hand-overs and left
// beyond their own leaders' reach, and stood on the ridge or by the creek through the counterattack;
// the Nineteenth Corps' second division and its batteries, camped where the flanking column fell
// on them and broken before the Union's first turn; the hill division, charged at first light from
// the hexes beside it by brigades half again as steady; the provisional division, facing the river
// while the column formed behind it; the army commander's escort, left at the map's edge; and the
// cavalry division, held on the far right of the line until the counterattack had gone in;
// at 2nd Bull Run the provost brigade on the depot, the Union horse beside the Confederate horse
// all afternoon, mounted and unable to fire, and Osgood's division, whose leader sat hexes behind the
// brigades the morning's hand-overs had moved on, handed the activation once the attack began.
// At Five Forks the reserve cavalry and the Fifth Corps' right-hand division, which met nobody
// ordered against them while the detachment's commander had three hand-overs an hour for his five
// commands; the Laurel Brigade, which came up at three to five and stood behind the brigades
// holding the return, and the picket east of the return, told only to stand while the Union horse
// rode up beside it.
// At Gaines Mill the Union horse, held in the marsh at the swamp's end; the Second Corps brigades,
// come on by the Grapevine bridge in the last hour; the division come over the river, sent across
// the plateau to the far end of the line; the Confederate left wing's late division, an hour behind
// the others and sent in behind them, Harkness's on other seeds, and Garroway's, turned away at the
// swamp's stream; and the horse battery, left beyond its leader's reach when the troopers rode for
// the bridges at once, and later a hex beyond the reach of the Union regulars at the stream, firing
// only when its leader rode back to it at dusk (held to three in four). The left wing's brigades,
// come on in column, halted at the stream in column and could not fire. Harkness's and Garroway's,
// handed the activation more often and gone in as a body once near the enemy, are held to three in
// four.
// At Gettysburg the Pennsylvania Reserves, hemmed in behind the regulars with no hex to move to, and
// the Sixth Corps' two divisions, come on at five and handed the activation out of the enemy's reach.
// Each fights (a unit named gives a volley or goes in with a charge), or its leader orders, in at
// least half of a dozen battles.
struct SilentCommand {
    int scenario;
    const char* leader;
    std::vector<const char*> units; // one of them is to fire or charge; empty: the leader is to give orders
    // In how many of the dozen at least; 0: half. A command at half of a dozen falls under half on
    // another dozen one time in four, so the commands brought in last are held to three in four.
    std::size_t inBattles = 0;
};

const std::vector<SilentCommand>& SilentCommands() {
    static const std::vector<SilentCommand> commands = {
        {1, "Gen. Felix Delacroix", {"Light Division Batteries"}},
        {3, "Gen. Zebedee Hollins", {"Benner's Hill Battalion"}},
        {3, "Gen. Crispin Holmwood", {"1st Volunteer Brigade", "1st Regular Artillery Brigade", "2nd Volunteer Brigade", "4th Volunteer Brigade"}},
        {5, "Gen. Sterling Haverfield", {}},
        {4, "Gen. Amos Keswick", {"Keswick's 1st Brigade", "Keswick's 2nd Brigade"}},
        {4, "Gen. Barton Whitlock", {"Whitlock's Georgians"}},
        {3, "Gen. Elijah Dunmore", {"Dunmore's 1st Brigade", "Dunmore's 2nd Brigade", "Maine and Michigan Brigade"}},
        {5, "Gen. Ewan Pellow", {"Pellow's 1st Brigade", "Pellow's 2nd Brigade", "Pellow's 3rd Brigade"}, 7},
        {5, "Gen. Preston Lyall", {"Lyall's 1st Brigade", "Lyall's 2nd Brigade"}, 7},
        {8, "Gen. Waldo Lindqvist", {}},
        // 1st Bull Run's reserve, marched at Matthews Hill and then Chinn Ridge, came up after the
        // fight had moved on (it fought in 6 of the dozen).
        {0, "Col. Amos Teague", {"Teague's Brigade", "North Carolina Brigade", "30th Virginia Cavalry"}, 9},
        {0, "Gen. Edmund Sarrat", {"Sarrat's Brigade", "South Carolina Legion"}},
        {8, "Gen. Waldo Lindqvist", {"Lindqvist's 1st Brigade", "Lindqvist's 2nd Brigade", "Highland Brigade"}},
        {8, "Gen. Amos Keswick", {"Keswick's 1st Brigade", "Keswick's 2nd Brigade", "Keswick's 3rd Brigade"}},
        {8, "Gen. Lucas Kilbride", {"Kilbride's 1st Brigade", "Kilbride's 2nd Brigade"}, 9},
        {1, "Gen. Lucas Kilbride", {"Kilbride's 1st Brigade", "Kilbride's 2nd Brigade"}},
        {1, "Gen. Loring Halvorsen", {"New Jersey Brigade", "Vermont Brigade", "Halvorsen's 3rd Brigade"}},
        {2, "Gen. Wallace Jolliffe", {"1st North Carolina Cavalry", "1st South Carolina Cavalry", "2nd South Carolina Cavalry", "Georgia Legion", "Mississippi Legion"}},
        {2, "Col. Gaspard Ivey", {"1st Rhode Island Cavalry", "6th Ohio Cavalry", "3rd Pennsylvania Cavalry", "4th and 16th Pennsylvania Cavalry"}, 9},
        {2, "Col. Tristram Ogilvie", {"1st Virginia Cavalry", "2nd Virginia Cavalry", "3rd Virginia Cavalry", "4th Virginia Cavalry"}},
        {9, "Gen. Amos Keswick", {"Keswick's 1st Brigade", "Keswick's 2nd Brigade"}},
        {6, "Gen. Reuben Trask", {"Vermont Brigade", "Trask's 2nd Brigade", "Trask's 3rd Brigade"}},
        {6, "Gen. Jerome Tarrant", {"Tarrant's 1st Brigade", "Tarrant's 2nd Brigade"}},
        {8, "Col. Ulric Vosper", {"Provost Brigade"}},
        {8, "Gen. Ezra Tindall", {"Tindall's Brigade", "New Jersey Cavalry"}},
        {8, "Gen. Wade Osgood", {"Osgood's 1st Brigade", "Osgood's 2nd Brigade", "Osgood's 3rd Brigade"}},
        {5, "Gen. Oakes Penfold", {"Penfold's 1st Brigade", "Penfold's 2nd Brigade"}, 7},
        {5, "Gen. Samuel Ketteridge", {"Ketteridge's 1st Brigade", "Ketteridge's 2nd Brigade", "Ketteridge's 3rd Brigade"}, 7},
        // The picket and the Laurel Brigade, whose carbines reach only the next hex, fight only by
        // charging: waiting for the Fifth Corps to come up to them, they were shot at from two
        // hexes and gave ground, and the picket charged in half the battles.
        {5, "Gen. Sterling Haverfield", {"Laurel Brigade", "Haverfield's 2nd Brigade"}, 9},
        {5, "Col. Tristram Ogilvie", {"Ogilvie's Brigade"}, 9},
        {7, "Gen. Philip Ambrose", {"Ambrose's Regulars"}},
        {7, "Gen. Thaddeus Vane", {"Irish Brigade", "Vane's 2nd Brigade"}},
        {7, "Gen. Loring Halvorsen", {"New Jersey Brigade", "Halvorsen's 2nd Brigade", "Halvorsen's 3rd Brigade"}},
        {7, "Gen. Roland Ferrand", {"Louisiana Tigers", "Ferrand's 2nd Brigade", "Ferrand's 3rd Brigade"}},
        {7, "Gen. Calvin Harkness", {"Texas Brigade", "Harkness's 2nd Brigade"}, 9},
        {7, "Gen. Ira Garroway", {"1st Virginia Brigade", "Garroway's 2nd Brigade", "Louisiana Brigade", "Garroway's 4th Brigade"}, 9},
        {7, "Gen. Lucas Kilbride", {"Horse Battery"}, 9},
        {6, "Gen. Cassius Molyneux", {"Nineteenth Corps Batteries"}},
        {6, "Gen. Cassius Molyneux", {"Molyneux's 1st Brigade", "Molyneux's 2nd Brigade", "Molyneux's 3rd Brigade"}},
        {6, "Col. Angus Fairlie", {"Fairlie's 1st Brigade", "Fairlie's 2nd Brigade", "Fairlie's 3rd Brigade"}},
        {6, "Col. Henry Vosburgh", {"Provisional Brigade", "Heavy Artillery Battalion"}},
        {6, "Gen. Corwin Halstead", {"Army Escort"}},
        {6, "Gen. Wesley Marchant", {"Marchant's 1st Brigade", "Reserve Brigade", "Michigan Brigade"}},
        {3, "Gen. Samuel Ketteridge", {"Pennsylvania Reserve Brigade", "Ketteridge's 3rd Brigade"}},
        {3, "Gen. Jonah Weatherall", {"Weatherall's 1st Brigade", "Weatherall's 2nd Brigade", "Weatherall's 3rd Brigade"}},
        {3, "Gen. Lemuel Castleford", {"Castleford's 1st Brigade", "Castleford's 2nd Brigade", "Castleford's 3rd Brigade"}},
        // The Wilderness: the Ninth Corps' second division, formed south of the tavern, went after
        // whichever enemy was nearest across the thickets and often never reached one.
        {4, "Gen. Merton Farrow", {"Farrow's 1st Brigade", "Farrow's 2nd Brigade"}},
        // Gettysburg: the Confederate horse, which came on too late for the army commander's dusk
        // round and left its battery silent.
        {3, "Gen. Silas Brennard", {"Brennard's Horse Battery"}},
        // The Wilderness: the Fifth Corps' reserve, sent behind the turnpike line its first
        // division held; the Second Corps' left, which met the railroad column an hour late; the
        // Third Corps' last division, which came up the Plank Road after the fighting.
        {4, "Gen. Amos Trelawny", {"Maryland Brigade", "Trelawny's 2nd Brigade"}},
        {4, "Gen. Francis Lorimer", {"Irish Brigade", "Lorimer's 2nd Brigade", "Lorimer's 3rd Brigade", "Lorimer's 4th Brigade"}},
        {4, "Gen. Rowan Latimer", {"Latimer's 1st Brigade", "Latimer's 2nd Brigade"}},
        // The Ninth Corps' leading division, which marched for the gap all morning.
        {4, "Gen. Hosea Blenkinsop", {"Blenkinsop's 1st Brigade", "Blenkinsop's 2nd Brigade"}},
        // Cedar Creek: the Confederate cavalry screen, whose weaker brigades stand off fresh Union
        // horse better than themselves until noon rather than charge it alone, still fights it
        // (standing a hex further back from the creek, neither the screen nor the Union division
        // on the Back road fought at all; standing off all day, it was charged where it stood and
        // fought in a fifth of the battles).
        {6, "Gen. Sterling Haverfield", {"Laurel Brigade", "Haverfield's 2nd Brigade", "Haverfield's 3rd Brigade"}, 7},
        // 1st Bull Run: the second column, come on north of the run with no way over nearer than
        // Sudley Springs (only its battery fired), and the Confederate right wing, facing the Union
        // across the run at the lower fords all day. Brandy Station: the left wing's second brigade
        // and its guns, handed an activation at random among the wing's three, and the brigade on
        // the Kelly's Ford road, standing at the station while the Union column went by. 2nd Bull
        // Run: the Light Division's guns, listed after its five brigades, which took their leader's
        // commands. Each fought in 7 or 8 of the dozen before.
        {0, "Col. Samuel Orrick", {"Lyle's Brigade", "Thorne's Brigade", "Marsh's Brigade", "Battery I, 1st U.S."}, 9},
        {0, "Gen. Hollis Fenn", {"Jaskell's Brigade", "Fenn's Brigade", "Caddock's Brigade"}, 9},
        {2, "Col. Percival Haddon", {"6th New York Battery"}, 9},
        {2, "Gen. Castor Neville", {"4th North Carolina Cavalry", "5th North Carolina Cavalry"}, 9},
        {8, "Gen. Felix Delacroix", {"Light Division Artillery"}, 9},
        // Gaines Mill: the batteries of the Light Division, drawn back with it when it gave ground,
        // and of Tillman's division, on the open ground by the swamp's lower end.
        {7, "Gen. Felix Delacroix", {"Light Division Batteries"}},
        {7, "Gen. Ezekiel Tillman", {"Tillman's Batteries"}, 7},
        // Five Forks, each command in seven of the dozen: the commands not named above, which fought
        // in every battle, and the three batteries. Once the script's volleys went home the line
        // broke within the hour of the attack, and the Fifth Corps' right-hand division, named last
        // in the army commander's round at three, came up after the day was decided in half the
        // battles; the picket, posted beside the reserve horse and in that division's way, was
        // shot and ridden down before it charged once in two battles of three.
        {5, "Gen. Rufus Tregothnan", {"Tregothnan's 1st Brigade", "Tregothnan's 2nd Brigade", "Maryland Brigade"}, 7},
        {5, "Gen. Royce Ainsley", {"Ainsley's 1st Brigade", "Ainsley's 2nd Brigade", "Reserve Brigade"}, 7},
        {5, "Gen. Jerome Tarrant", {"Michigan Brigade", "Tarrant's 2nd Brigade", "Tarrant's 3rd Brigade"}, 7},
        {5, "Gen. Jerome Tarrant", {"Horse Battery A"}, 7},
        {5, "Gen. Mercer Talbot", {"Talbot's 1st Brigade", "Talbot's 2nd Brigade", "Talbot's 3rd Brigade", "Talbot's 4th Brigade"}, 7},
        {5, "Gen. Mercer Talbot", {"Forks Battery"}, 7},
        {5, "Gen. Aubrey Cullen", {"Cullen's 1st Brigade", "Cullen's 2nd Brigade", "North Carolina Brigade", "The Return"}, 7},
        {5, "Gen. Aubrey Cullen", {"Return Section"}, 7},
        // Cedar Mountain: the Light Division, come up the road at five in column, in which its
        // brigades could neither fire nor charge until an order deployed them: once the wing
        // commander's hand-overs no longer reached it, it fought in a third of the battles.
        {9, "Gen. Felix Delacroix", {"Delacroix's 1st Brigade", "Delacroix's 2nd Brigade", "Delacroix's 3rd Brigade", "Delacroix's 4th Brigade"}, 9},
        // 2nd Bull Run: Nettleship's battery, listed behind the division's three brigades, which
        // took their leader's three commands whenever they could fire or move; it fired in 6 of
        // the dozen, and in 3 or 4 of 12 on other seeds.
        {8, "Gen. Bertram Nettleship", {"Battery C, 1st Rhode Island"}, 9},
        // Gettysburg: the Third Corps' reserve division, camped further back and drawn to the
        // headquarters until dusk, still marching for the ridge at dark (it fought in 4 of the dozen).
        {3, "Gen. Edmund Sayle", {"Sayle's 1st Brigade", "Sayle's 2nd Brigade"}, 7},
        // Once the hand-overs' automatic orders left alone the units ordered earlier in the turn:
        // at Cedar Mountain the Union horse, posted by the farm road on the left, rode for the
        // wheatfield across the front of the mountain's guns and was shot to pieces before it
        // charged (4 of the dozen); at 2nd Bull Run Merriman's division, moved through the woods
        // behind Matthews Hill by two or three hand-overs a day (7), and the Regulars on Henry
        // House Hill, named tenth in the army commander's round and handed the activation once,
        // late in the afternoon (7).
        {9, "Gen. Otto Lindgren", {"Lindgren's Brigade"}},
        {8, "Gen. Royal Merriman", {"Merriman's 1st Brigade", "Merriman's 2nd Brigade", "Merriman's 3rd Brigade"}, 9},
        {8, "Gen. Garrett Penrose", {"1st Regular Brigade", "2nd Regular Brigade", "New York Brigade", "Battery K, 5th U.S."}, 9},
    };
    return commands;
}

// One entry per battle, so that each battle of a dozen seeds is played once for all of its
// commands, and the battles run side by side.
class SilentCommandsFight : public ::testing::TestWithParam<int> {};

TEST_P(SilentCommandsFight, InMostBattles) {
    std::vector<const SilentCommand*> commands;
    for (const SilentCommand& c : SilentCommands())
        if (c.scenario == GetParam()) commands.push_back(&c);
    ASSERT_FALSE(commands.empty());
    std::vector<std::size_t> fought(commands.size(), 0);
    std::vector<bool> named(commands.size(), false);
    const std::vector<std::uint16_t> seeds = {601, 602, 603, 604, 605, 606, 607, 608, 609, 610, 611, 612};
    for (std::uint16_t seed : seeds) {
        SCOPED_TRACE(seed);
        std::vector<bool> fired(commands.size(), false);
        // Volleys come in the commentary, shocks in the story.
        const auto heard = [&](const std::string& line) {
            for (std::size_t i = 0; i < commands.size(); ++i) {
                if (!named[i] && line.find(commands[i]->leader) != std::string::npos) named[i] = true;
                for (const char* unit : commands[i]->units)
                    if (Fought(line, unit)) fired[i] = true;
            }
        };
        const runner::BattleResult result = runner::PlayBattle(runner_tests::Options(GetParam(), seed), heard, heard);
        ASSERT_TRUE(result.Ended()) << result.problem;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            if (commands[i]->units.empty()) {
                bool silent = false;
                for (const runner::SideTally& side : result.tally)
                    for (const std::string& name : side.silentLeaders) silent = silent || name == commands[i]->leader;
                fired[i] = !silent;
            }
            if (fired[i]) ++fought[i];
        }
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i]->leader);
        // A name the commentary never shows would pass as "not silent" without a word said.
        EXPECT_TRUE(named[i]) << "never named in the commentary";
        if (commands[i]->inBattles == 0)
            EXPECT_GE(2 * fought[i], seeds.size()) << "in " << fought[i] << " of " << seeds.size() << " battles";
        else
            EXPECT_GE(fought[i], commands[i]->inBattles) << "in " << fought[i] << " of " << seeds.size() << " battles";
    }
}

INSTANTIATE_TEST_SUITE_P(Demo, SilentCommandsFight, ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9), [](const auto& p) {
    return ScenarioName(p.param);
});

// The side that won the day wins most of a dozen battles. At Gaines Mill the Confederates carried
// the plateau at dusk and the Union corps fell back over the river in the night; with the Union as
// the winner at the turn limit, and its target met by keeping the bridges after Confederate
// losses no heavier than the day's, the Union won eight to ten battles in twelve. In the
// Wilderness neither side reached a target set from the losses of battles in which a script's
// fire order did nothing for foot and horse, and the Union, the winner at the turn limit, won
// half of this dozen (and more of others). At Antietam the Union, whose army commander hands his
// activations to fifteen divisions by name, won half of this dozen when six a turn left each of
// them an order every two or three turns and its assaults went in hours late.
// One case a scenario: a dozen battles, as long as the other cases of one scenario.
struct DaysWinner {
    int scenario;
    NATION winner;
    std::uint16_t firstSeed; // of the dozen played
};

class BattleOutcomeByScenario : public ::testing::TestWithParam<DaysWinner> {};

TEST_P(BattleOutcomeByScenario, TheDaysWinnerWinsMostBattles) {
    const DaysWinner& c = GetParam();
    std::vector<std::uint16_t> seeds;
    for (std::uint16_t s = c.firstSeed; s < c.firstSeed + 12; ++s) seeds.push_back(s);
    std::size_t won = 0;
    for (std::uint16_t seed : seeds) {
        SCOPED_TRACE(seed);
        const runner::BattleResult result = runner::PlayBattle(runner_tests::Options(c.scenario, seed), [](const std::string&) {});
        ASSERT_TRUE(result.Ended()) << result.problem;
        if (result.results.winner == c.winner) ++won;
    }
    EXPECT_GT(2 * won, seeds.size()) << "won " << won << " of " << seeds.size();
}

INSTANTIATE_TEST_SUITE_P(Demo, BattleOutcomeByScenario,
                         ::testing::Values(DaysWinner{7, ConfederateNation, 601}, DaysWinner{4, ConfederateNation, 1601},
                                           DaysWinner{1, UnionNation, 601}),
                         [](const auto& p) { return ScenarioName(p.param.scenario); });

// Each side's median loss over a dozen battles is under half its units (the lower median, as the
// runner's report gives it). At Five Forks the detachment was broken at the forks and gave ground
// toward Ford's road; on this dozen it lost half its sixteen units in the median battle, while the
// army commander's hand-overs, reaching every trooper before the works, charged them in at three
// o'clock when they were to skirmish, and the Fifth Corps went in with the day half decided.
TEST(BattleOutcome, EachSidesMedianLossIsUnderHalf) {
    const std::vector<int> scenarios = {5};
    const std::vector<std::uint16_t> seeds = {1601, 1602, 1603, 1604, 1605, 1606, 1607, 1608, 1609, 1610, 1611, 1612};
    for (int scenario : scenarios) {
        SCOPED_TRACE(scenario);
        std::vector<int> lost[2];
        int units[2] = {0, 0};
        for (std::uint16_t seed : seeds) {
            const runner::BattleResult result = runner::PlayBattle(runner_tests::Options(scenario, seed), [](const std::string&) {});
            ASSERT_TRUE(result.Ended()) << seed << ": " << result.problem;
            for (int s = 0; s < 2; ++s) {
                lost[s].push_back(result.tally[s].unitsLost);
                units[s] = result.results.unitCount[s];
            }
        }
        for (int s = 0; s < 2; ++s) {
            std::sort(lost[s].begin(), lost[s].end());
            const int median = lost[s][(lost[s].size() - 1) / 2];
            ASSERT_GT(units[s], 0);
            EXPECT_LT(2 * median, units[s]) << "side " << s << " lost " << median << " of " << units[s] << " in the median battle";
        }
    }
}

// An army's trains stay out of the morning's fight. A commander's hand-over gives automatic orders
// to the units in his reach that nobody has ordered in the turn, a wagon's being to move toward the
// nearest enemy; trains listed under the army commander were the first unit those orders reached,
// and at 1st Bull Run they were marched into the enemy's fire and lost in the first five hours in
// every battle of this dozen.
TEST(BattleWagons, ArmyTrainsOutliveTheMorning) {
    struct Case {
        int scenario;
        const char* lost; // the story's line for the trains' loss, after "Turn N"
    };
    const std::vector<Case> cases = {{0, ": Union lost Union Army Trains"}};
    const int lastMorningTurn = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        std::size_t early = 0;
        for (std::uint16_t seed = 601; seed <= 612; ++seed) {
            bool lostEarly = false;
            const auto heard = [&](const std::string& line) {
                const std::size_t at = line.find(c.lost);
                if (line.rfind("Turn ", 0) != 0 || at == std::string::npos) return;
                if (std::stoi(line.substr(5, at - 5)) <= lastMorningTurn) lostEarly = true;
            };
            const runner::BattleResult result = runner::PlayBattle(runner_tests::Options(c.scenario, seed), heard, heard);
            ASSERT_TRUE(result.Ended()) << seed << ": " << result.problem;
            if (lostEarly) ++early;
        }
        EXPECT_LE(early, 2u) << "the trains were lost in the morning in " << early << " of 12 battles";
    }
}

// Battles fought across Plum Run and Rock Creek, the North Fork and Meadow Brook, and Boatswain's
// Swamp, which once charged out of the water (from a river or ford hex, or across a stream) four
// to eight times each:
// the scripts now hold a unit standing so, lead none to halt in the water near the enemy, and
// make no such charge themselves, so none goes in. The Rappahannock at Brandy Station and Bull Run
// (a commander's hand-over, which orders every unit in his reach before any script runs, charged
// Union horse out of the river and Confederate horse out of Bull Run): a unit left standing in the
// river near the enemy now wades out onto dry ground at the next order of its group, or of a
// commander before he hands over. Antietam Creek and the Rappahannock at Beverly's Ford, where a
// corps or wing commander's hand-overs, given before any script runs, charged brigades standing
// in the creek, on the lower bridge and in the river: his reach now stops short of the water.
// Boatswain's Swamp again (7, 1503): the wing commander handed the same division three
// activations in one hour, and a brigade held back from the stream in the first was left out of
// the second as though already seen to, so the charge at its end took it across the stream.
TEST(BattleWater, NoChargeGoesInOutOfTheWater) {
    struct Case {
        int scenario;
        std::uint16_t seed;
    };
    const Case cases[] = {{3, 607}, {6, 605}, {7, 604}, {2, 605}, {2, 1209}, {0, 612}, {1, 605}, {1, 607}, {1, 1412}, {2, 608}, {2, 1403}, {7, 1503}};
    for (const Case& c : cases) {
        runner::BattleOptions options = runner_tests::Options(c.scenario, c.seed);
        SCOPED_TRACE(options.scenarioFile + " seed " + std::to_string(c.seed));
        const runner::BattleResult result = runner::PlayBattle(options);
        ASSERT_TRUE(result.Ended()) << result.problem;
        EXPECT_GT(result.tally[0].shockCombats + result.tally[1].shockCombats, 0);
        for (int s = 0; s < 2; ++s) EXPECT_EQ(result.tally[s].chargesFromWater, 0) << "side " << s;
    }
}

// At Antietam a Confederate division falls back as a group while a step of its commander's
// script is still under way; the game waits for the retreat to be shown, and the computer player's
// next order step was handed to it in that wait. It tried to run the script a second time inside
// the first run, and the player saw "Interpretor Error" boxes. The step now waits for the run.
TEST(BattleMessages, AGroupRetreatInsideAScriptStepShowsNoInterpreterBox) {
    runner::BattleOptions options = runner_tests::Options(1);
    options.seed = 413;
    bool haverillCommanded = false;
    const runner::BattleResult result = runner::PlayBattle(options, [&](const std::string& line) {
        if (line.find("Gen. Dorset Haverill is now giving commands.") != std::string::npos) haverillCommanded = true;
    });
    ASSERT_TRUE(result.Ended()) << result.problem;
    EXPECT_TRUE(haverillCommanded);
    EXPECT_TRUE(result.messages.empty()) << result.messages.front();
}

INSTANTIATE_TEST_SUITE_P(Demo, Battle, ::testing::Range(0, runner::ScenarioCount), [](const auto& p) {
    return ScenarioName(p.param);
});

} // namespace
