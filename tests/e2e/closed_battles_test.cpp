// The real program, headless, opens 1st Bull Run with the computer moving first and closes it
// while the computer's figures march, battle after battle in one run. A closed battle leaves
// nothing behind: no sound group of its figures, rivers or splashes is still held after the
// close, and the memory in use grows by no more than a few kilobytes a battle. The program's
// picture log tells both at each close ("closing" and "closed" lines, picture_log.h).
#include "tests/e2e/e2e_fixture.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

namespace e2e {
namespace {

class ClosedBattles : public RealProgram {};

// Battles opened and closed in the run: enough that a group kept now and then by a closed battle's
// figures (each some 137 KB with its buffer and its wave) shows in the memory's growth.
constexpr int kBattles = 12;
// From the map shown to the close: the computer's first leader is under way, his figures marching.
constexpr const char* kIntoTheMarchMs = "7000";
// The growth of the memory in use allowed a battle, from the second close to the last: the
// program's own bookkeeping (the commentary's lines, the names it has met) grows a little; a
// figure's loop kept now and then is tens of kilobytes a battle.
constexpr double kGrowthPerBattle = 12 * 1024;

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

bool MarchWave(const std::string& wave) {
    return BattleWave(wave) && wave.find("lup") != std::string::npos && wave.rfind("shok", 0) != 0 && wave.rfind("sord", 0) != 0;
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

TEST_F(ClosedBattles, BattlesClosedWhileTheirFiguresMarchLeaveNoSoundAndNoMemoryBehind) {
    WriteFirstStartPreferences(File("home"), true);
    std::string script = MenuUp();
    for (int k = 0; k < kBattles; ++k) {
        script += "click-control 106\nwait-window \"Choose Scenario\"\nclick-control 11\n"
                  "wait-window \"Choose Custom Scenario\"\nclick-list 101 \"1st Bull Run\"\nclick-control 1\n"
                  "wait-window \"Leader Control\"\nclick-control 103\nclick-control 1\n"
                  "wait-window \"Game Options\"\nwait-enabled 1\nclick-control 1\nwait-gone \"Game Options\" 120000\n"
                  "wait-menu-enabled 218 120000\npause " +
                  std::string(kIntoTheMarchMs) +
                  "\nmenu-until 211 2 \"Cancel\" 60000 30000 1 \"OK\" 1 \"&Close\"\nclick-control 1\n" + MenuUp(60000);
    }
    WriteScript(script + "quit\n");
    const int status = Run("--headless --data data --script script.txt", "VARNHOLD_PICTURE_LOG='" + File("pictures.log") + "'", 600);
    ASSERT_EQ(status, 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");

    const std::vector<Close> closes = ReadCloses(Read("pictures.log"));
    ASSERT_EQ(closes.size(), static_cast<std::size_t>(kBattles));
    int marching = 0;
    for (std::size_t k = 0; k < closes.size(); ++k) {
        const Close& c = closes[k];
        marching += std::any_of(c.held.begin(), c.held.end(), MarchWave) ? 1 : 0;
        for (const std::string& w : c.left) EXPECT_FALSE(BattleWave(w)) << "battle " << k + 1 << " left " << w << " behind";
        EXPECT_EQ(c.left, closes[0].left) << "battle " << k + 1;
        ASSERT_GE(c.bytes, 0) << "battle " << k + 1 << ": the memory could not be walked";
    }
    // The closes came while the figures marched: their loops were there to be left behind.
    EXPECT_GE(marching, kBattles * 2 / 3) << marching << " of " << kBattles << " battles closed with a march sounding";

    // From the second close on (the first one also holds what the program keeps once it has shown a
    // battle), by the least-squares line through the closes: a single close's noise counts little.
    const std::size_t first = 1;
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
