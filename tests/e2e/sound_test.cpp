// What a person hears, and the running commentary they read, in the real program. The program
// runs headless with its audio capture (VARNHOLD_AUDIO_CAPTURE: everything it played, as a WAV
// file whose first frame is the moment of the picture log's "audio" line), so the test listens
// to the same samples a sound card would have been given: music at the main menu exactly when
// the Music preference is on, and in a battle the volleys and melees where the picture log says
// they were fought; the commentary window then tells the story of that fire and melee.
#include "tests/e2e/e2e_fixture.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

namespace e2e {
namespace {

class SoundAndCommentary : public RealProgram {
protected:
    // The preferences of a player who has been here before: sound on, ambient sound off, music
    // as given.
    void WritePreferences(bool music) const {
        std::ofstream registry(File("home/registry.txt"));
        registry << "[HKEY_CURRENT_USER\\SOFTWARE]\n[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane]\n"
                    "[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane\\Varnhold Demo]\n"
                    "[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane\\Varnhold Demo\\Preferences]\n";
        for (const char* on : {"Auto Save", "Combat Animation", "Finish Leader", "Group Move Confirm", "Movement Animation", "Sound"})
            registry << on << "=4:01000000\n";
        for (const char* off : {"Ambient Sound", "Last A/I Type", "Overall Combat Results", "Show Intro Video", "Sparse Trees"})
            registry << off << "=4:00000000\n";
        registry << "Music=4:0" << (music ? 1 : 0) << "000000\n";
        registry << "Music Volume=4:88130000\nVolume=4:88130000\n";
    }

    int RunCapturing(int timeoutSeconds) const {
        return Run("--headless --data data --script script.txt",
                   "VARNHOLD_AUDIO_CAPTURE='" + File("heard.wav") + "' VARNHOLD_PICTURE_LOG='" + File("pictures.log") + "'",
                   timeoutSeconds);
    }
};

// The capture: 16-bit stereo frames at its rate.
struct Heard {
    std::uint32_t rate = 0;
    std::vector<std::int16_t> samples;

    double Seconds() const { return rate ? static_cast<double>(samples.size()) / 2 / rate : 0; }
    // The loudest sample of the stretch from `from` to `to` seconds.
    int Peak(double from, double to) const {
        const std::size_t first = static_cast<std::size_t>(std::max(0.0, from) * rate) * 2;
        const std::size_t last = std::min(samples.size(), static_cast<std::size_t>(std::max(0.0, to) * rate) * 2);
        int peak = 0;
        for (std::size_t i = first; i < last; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        return peak;
    }
};

std::uint32_t Le(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}

Heard ReadCapture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Heard h;
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" || std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
        return h;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at) + 4);
        const std::size_t size = Le(b, at + 4, 4);
        if (at + 8 + size > b.size()) break;
        if (id == "fmt " && size >= 16) {
            EXPECT_EQ(Le(b, at + 8, 2), 1u) << "PCM";
            EXPECT_EQ(Le(b, at + 10, 2), 2u) << "stereo";
            EXPECT_EQ(Le(b, at + 22, 2), 16u) << "16-bit";
            h.rate = Le(b, at + 12, 4);
        } else if (id == "data") {
            for (std::size_t i = 0; i + 1 < size; i += 2) h.samples.push_back(static_cast<std::int16_t>(Le(b, at + 8 + i, 2)));
        }
        at += 8 + size + (size & 1);
    }
    return h;
}

struct LogLine {
    long long ms = 0;
    std::vector<std::string> fields;
};

std::vector<LogLine> ReadLog(const std::string& path) {
    std::vector<LogLine> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        LogLine l;
        ss >> l.ms;
        std::string f;
        while (ss >> f) l.fields.push_back(f);
        if (!l.fields.empty()) out.push_back(l);
    }
    return out;
}

// A peak this far above nothing is a sound a person hears (the effects play at half volume).
constexpr int kAudible = 300;

// Where in a piece (seconds from its start) it is first heard; -1 when never, or unread.
double AudibleFrom(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint32_t rate = 0, channels = 0, bits = 0;
    for (std::size_t at = 12; b.size() >= 12 && at + 8 <= b.size();) {
        const std::string id(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at) + 4);
        const std::size_t size = Le(b, at + 4, 4);
        if (at + 8 + size > b.size()) break;
        if (id == "fmt " && size >= 16) {
            channels = Le(b, at + 10, 2);
            rate = Le(b, at + 12, 4);
            bits = Le(b, at + 22, 2);
        } else if (id == "data" && rate && channels && bits == 16) {
            for (std::size_t i = 0; i + 1 < size; i += 2)
                if (std::abs(static_cast<int>(static_cast<std::int16_t>(Le(b, at + 8 + i, 2)))) >= kAudible)
                    return static_cast<double>(i / 2 / channels) / rate;
        }
        at += 8 + size + (size & 1);
    }
    return -1;
}

// Where in the capture (seconds from its first frame) the script's step on that line was done,
// from the picture log; -1 when the log says nothing of it.
double StepDoneAt(const std::vector<LogLine>& log, int line) {
    long long start = -1;
    for (const LogLine& l : log) {
        if (l.fields[0] == "audio") start = l.ms;
        if (start >= 0 && l.fields.size() >= 2 && l.fields[0] == "script" && l.fields[1] == std::to_string(line))
            return static_cast<double>(l.ms - start) / 1000;
    }
    return -1;
}

TEST_F(SoundAndCommentary, TheMainMenuPlaysItsMusicOnlyWhenTheMusicPreferenceIsOn) {
    for (const bool music : {true, false}) {
        SCOPED_TRACE(music ? "music on" : "music off");
        WritePreferences(music);
        // With music, the menu stays long enough to tell a piece of music from a short call.
        WriteScript(std::string(R"(wait-control 106 "Start &Battle" 120000
pause )") + (music ? "12000" : "4000") + R"(
click-control 2
)");
        ASSERT_EQ(RunCapturing(300), 0) << Read("err.txt");
        EXPECT_EQ(Read("err.txt"), "");
        const Heard heard = ReadCapture(File("heard.wav"));
        ASSERT_GT(heard.rate, 0u);
        // The moments the script saw the menu up (line 1) and pressed Exit (line 3), in the
        // capture's time: however long the program took to start, the menu stood between them.
        const std::vector<LogLine> log = ReadLog(File("pictures.log"));
        const double menuUp = StepDoneAt(log, 1), exitPressed = StepDoneAt(log, 3);
        ASSERT_GE(menuUp, 0) << "the picture log tells when the menu was seen";
        ASSERT_GE(exitPressed, menuUp + 4.0) << "the capture keeps time while the menu waits";
        ASSERT_GE(heard.Seconds(), exitPressed);
        // Until Exit is pressed (the press has its own sound).
        const int peak = heard.Peak(0, exitPressed);
        if (music) {
            EXPECT_GE(peak, kAudible) << "the start music plays with the main menu";
            // It starts as the menu comes up: it is started before the menu is shown, so by the
            // time the script sees the menu it plays, and is heard once the silence the piece
            // opens with is over.
            double start = 0;
            while (start < heard.Seconds() && heard.Peak(start, start + 0.1) < kAudible) start += 0.1;
            const double leadIn = AudibleFrom(File("data/track02.wav"));
            ASSERT_GE(leadIn, 0) << "the start music is the CD's second track";
            EXPECT_LE(start, menuUp + leadIn + 0.3) << "the menu was up at " << menuUp << " s, the piece is heard from " << leadIn << " s";
            // And goes on: heard in every two seconds from its start to the press of Exit (the
            // menu's music used to be a call of two seconds, then silence).
            for (double t = start; t + 2 <= exitPressed; t += 2)
                EXPECT_GE(heard.Peak(t, t + 2), kAudible) << "silence from " << t << " s";
        } else
            EXPECT_EQ(peak, 0) << "no music, and nothing else, at the main menu";
    }
}

// 1st Bull Run with the computer playing the Confederates, who attack at once, and the person
// ending the Union's turns: volleys and melees come within the first turns.
TEST_F(SoundAndCommentary, VolleysAndMeleesAreHeardWhenTheyAreFoughtAndTheCommentaryTellsOfThem) {
    WritePreferences(false);
    // The menu stands quiet for a few seconds before Start Battle is pressed (the press has its own
    // sound).
    std::string script = BattleOpening()
        .AtMenu(MenuUp() + "pause 4000\n")
        .Start(PickedScenario("click-client \"Choose Scenario\" 123 110\n"))
        .Leaders("click-control 104\nclick-control 105\n")
        .Caption("1st Bull Run - Turn 1")
        .Then("pause 2000\n")
        .Script();
    // The clicks are paced by the clock, not by the battle: a sanitizer build on a busy machine
    // plays fewer activations in the same time, so there are enough of them for its first melee.
    for (int i = 0; i < 24; ++i) script += "click " + std::to_string(kFinishLeaderX) + " " + std::to_string(kToolbarY) + "\npause 2500\n";
    // Ctrl+C (the Window menu's "Show Commentary") puts the window away and brings it back.
    script += "windows fought.txt\nscreenshot fought.png\n"
              "key-down CONTROL\nkey C\nkey-up CONTROL\npause 500\nwindows hidden.txt\n"
              "key-down CONTROL\nkey C\nkey-up CONTROL\npause 500\nwindows again.txt\n";
    script += CloseBattleAndExit();
    WriteScript(script);
    ASSERT_EQ(RunCapturing(600), 0) << Read("err.txt");
    EXPECT_EQ(Read("err.txt"), "");

    const Heard heard = ReadCapture(File("heard.wav"));
    ASSERT_GT(heard.rate, 0u);
    const std::vector<LogLine> log = ReadLog(File("pictures.log"));
    long long start = -1;
    std::vector<double> volleys, melees;
    for (const LogLine& l : log) {
        if (l.fields[0] == "audio") start = l.ms;
        // "queue <picture> <view> <reply> <command>" of the main map's pictures.
        if (start < 0 || l.fields[0] != "queue" || l.fields.size() < 5 || l.fields[2] != "0") continue;
        const double at = static_cast<double>(l.ms - start) / 1000;
        if (l.fields[4] == "MissileFire") volleys.push_back(at);
        if (l.fields[4] == "CombatAnimate" || l.fields[4] == "CombatDontAnimate") melees.push_back(at);
    }
    ASSERT_GE(start, 0) << "the picture log marks where the capture begins";
    ASSERT_FALSE(volleys.empty()) << "no volley was fired in this battle";
    ASSERT_FALSE(melees.empty()) << "no melee was fought in this battle";
    // The capture lasts as long as the program ran: it kept time through the loading too.
    EXPECT_GE(heard.Seconds(), melees.back());

    // A picture plays a volley's or a melee's sound while it shows it, within seconds of its
    // command; before the first of them, at the menu and on the quiet map, nothing sounds.
    const auto heardNear = [&](const std::vector<double>& times) {
        int peak = 0;
        for (double t : times) peak = std::max(peak, heard.Peak(t, t + 3));
        return peak;
    };
    EXPECT_GE(heardNear(volleys), kAudible) << "the first volley at " << volleys.front() << " s";
    EXPECT_GE(heardNear(melees), kAudible) << "the first melee at " << melees.front() << " s";
    EXPECT_EQ(heard.Peak(0, 3), 0) << "the main menu without music is silent";

    // The commentary window opened with the battle and tells what was fought.
    const std::vector<ShownWindow> windows = ReadWindows(File("fought.txt"));
    const ShownWindow* text = nullptr;
    bool framed = false;
    for (const ShownWindow& w : windows) {
        if (w.depth == 0 && w.text == "Running Commentary") framed = true;
        if (framed && w.depth == 1 && w.cls == "RichEdit") text = &w;
    }
    ASSERT_TRUE(framed) << "the \"Running Commentary\" window is shown";
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text->text.find("--- 0600 Hours ---"), std::string::npos) << text->text;
    EXPECT_NE(text->text.find(" fires at "), std::string::npos) << "the volley: " << text->text;
    // What a melee leaves behind: a side broken or destroyed, or pursued.
    const bool meleeTold = text->text.find(" is routing!") != std::string::npos ||
                           text->text.find(" was eliminated!") != std::string::npos ||
                           text->text.find(" is in pursuit of ") != std::string::npos;
    EXPECT_TRUE(meleeTold) << "the melee: " << text->text;

    const auto commentaryShown = [&](const std::string& file) {
        for (const ShownWindow& w : ReadWindows(File(file)))
            if (w.depth == 0 && w.text == "Running Commentary") return true;
        return false;
    };
    EXPECT_FALSE(commentaryShown("hidden.txt"));
    EXPECT_TRUE(commentaryShown("again.txt"));
}

} // namespace
} // namespace e2e
