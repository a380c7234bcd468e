#pragma once
// The real program on the generated data, run as a separate process. Each test gets a directory
// of its own in the build tree: a copy of the data directory the build made, a registry home,
// the script, the screenshots and the program's output.
#include "platform/screen.h"
#include "tests/e2e/battle_script.h"
#include "tests/ui/ui_fixture.h"
#include "tools/datagen/control_art.h"
#include "tools/datagen/dialog_art_writer.h"
#include "tools/datagen/front_dialog_art.h"
#include "tools/datagen/qif_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace e2e {

namespace fs = std::filesystem;

inline std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

inline bool HasFile(const std::string& directory, const std::string& name) {
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec))
        if (Lower(it->path().filename().string()) == Lower(name)) return true;
    return false;
}

inline bool HasPalette(const std::string& directory) {
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec))
        if (Lower(it->path().extension().string()) == ".pal") return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// PLACEHOLDER ART. The data directory the build generates has no art yet. Until it does, the copy
// is completed with the placeholder art the other tests write (tools/datagen's writers): only
// files that are missing are written, so that once the generator writes the palette, the art
// index and the data-file list, the real data is used unchanged and none of this runs.
constexpr std::uint8_t kPlaceholderInk = 200;
inline void CompleteWithPlaceholderArt(const std::string& data) {
    if (!HasPalette(data)) {
        ASSERT_TRUE(datagen::WritePaletteFile(data + "/placeholder.pal", uitest::TestPalette()));
    }
    if (!HasFile(data, "Vhqif.map")) {
        using uitest::Solid;
        auto buttons = [](const std::vector<std::string>& sections, bool mirrors) {
            datagen::LibrarySpec library;
            if (mirrors)
                library.sections.push_back({"Bar", {Solid("Mirror #1", 6, 24, 21), Solid("Mirror #2", 6, 24, 22)}});
            for (const std::string& s : sections) library.sections.push_back(datagen::ButtonSection(s));
            return library;
        };
        const std::array<std::string, 10> titles = {"1st Bull Run", "Antietam",  "Brandy Station", "Gettysburg",
                                                    "Wilderness",   "Five Forks", "Cedar Creek",    "Gaines Mill",
                                                    "2nd Bull Run", "Cedar Mountain"};
        const std::vector<std::pair<std::string, datagen::LibrarySpec>> libraries = {
            {"PHBLOCKS.QIF", {"", {{"Blocks", {Solid("Block", 16, 16, 40)}}}}},
            {"PHSTATUS.QIF",
             {"", {{"sbArt", {Solid("left", 10, 30, 20), Solid("right", 12, 30, 30), Solid("center", 8, 30, 40),
                              Solid("separator", 4, 30, 50)}}}}},
            {"PHBUTT1.QIF", buttons({"CloseBattle", "FinishLeader", "CenterOnLeader", "GroupMove", "GroupAttack",
                                     "RotateLeft", "RotateRight", "AboutFace", "BackwardMovement", "MissileVolley"},
                                    true)},
            {"PHBUTT2.QIF", buttons({"RestoreCohesion", "Rally", "ViewDetails", "OpenMap", "HideOverview",
                                     "ShowOverview", "ShowHexGrid", "HideHexGrid"},
                                    false)},
            {"PHBUTT3.QIF", buttons({"ReverseView", "ZoomIn", "Normal", "ZoomOut", "Undo"}, false)},
            {"PHBUTT4.QIF", buttons({"FormLeft", "FormRight", "Mount", "Limber"}, false)},
            {"PHDLGFNT.QIF", datagen::DialogFontLibrary(kPlaceholderInk)},
            {"PHDLGBUT.QIF", datagen::FrontDialogButtonsLibrary()},
            {"PHDLGBMP.QIF", datagen::DialogBitmapsLibrary()},
            {"PHLOGOS.QIF", datagen::CompanyLogosLibrary()},
            {"PHOVERVW.QIF", datagen::OverviewMapsLibrary(titles)},
            {"PHCHISEL.QIF", datagen::FontLibrary(kPlaceholderInk)},
            {"PHEOG.QIF", datagen::EndOfGameBitmapsLibrary()},
        };
        const std::vector<std::string> names = {"Blocks for the background", "Status Bar", "Buttons 1", "Buttons 2",
                                                "Buttons 3", "Buttons 4", "MS Sans Serif 2", "DialogButtons",
                                                "Dialog Bitmaps", "Company Logos", "Overview Maps", "Chiseled Text",
                                                "End Of Game Bitmaps"};
        std::vector<datagen::ArtIndexEntry> index;
        for (std::size_t i = 0; i < libraries.size(); ++i) {
            ASSERT_TRUE(datagen::WriteLibrary(data + "/" + libraries[i].first, libraries[i].second));
            index.push_back({Lower(libraries[i].first), names[i]});
        }
        ASSERT_TRUE(datagen::WriteArtIndex(data + "/Vhqif.map", index));
    }
    if (!HasFile(data, "qifdemo.hed")) {
        const datagen::LibrarySpec flags = {"", {{"Flags", {uitest::Solid("Union", 4, 4, 31), uitest::Solid("Confederate", 4, 4, 32)}}}};
        ASSERT_TRUE(datagen::WriteLibrary(data + "/PHFLAGS.QIF", flags));
        std::vector<std::uint8_t> bytes(64, 0);
        const std::string library = "Unit Flags";
        std::copy(library.begin(), library.end(), bytes.begin());
        const std::vector<std::uint8_t> record = datagen::EncodeDataListRecord("PHFLAGS.QIF", flags);
        bytes.insert(bytes.end(), record.begin(), record.end());
        ASSERT_TRUE(datagen::WriteFile(data + "/qifdemo.hed", bytes));
    }
}
// ---------------------------------------------------------------------------------------------

// One visible window of a "windows" dump.
struct ShownWindow {
    int depth = 0;
    int id = 0;
    std::string cls;
    std::string text;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = true;
};

// The battle toolbar's buttons, in screen pixels of the 1024 x 768 headless screen (the frame's
// toolbar lies at the top, its buttons laid out by their art).
constexpr int kToolbarY = 54;
constexpr int kCloseBattleX = 16;
constexpr int kFinishLeaderX = 45;
constexpr int kReverseViewX = 516;
constexpr int kZoomInX = 545;

// The battle closed from the toolbar and the question answered, up to the main menu.
inline std::string CloseBattle() {
    return "click " + std::to_string(kCloseBattleX) + " " + std::to_string(kToolbarY) +
           "\nwait-window \"Varnhold\"\nclick-control 1\nwait-control 106 \"Start &Battle\" 180000\n";
}
// The same, and the program left from the main menu.
inline std::string CloseBattleAndExit() { return CloseBattle() + "click-control 2\n"; }
// A battle the computer still plays closed as a person closes it: a turn's overview or a combat's
// results that came up meanwhile, which hold the toolbar, are closed first; then Close Battle, its
// question answered, and the program left from the main menu.
inline std::string ClosePlayingBattleAndExit() {
    return "menu-until 211 2 \"Cancel\" 180000 30000 1 \"OK\" 1 \"&Close\"\nclick-control 1\n"
           "wait-control 106 \"Start &Battle\" 180000\nclick-control 2\n";
}

// The map's Preferences with the animations switched off, so that a whole battle plays quickly.
inline const char* const kAnimationsOff = R"(menu 230
wait-window "Preferences"
click-control 101
click-control 102
click-control 20
click-control 1
wait-gone "Preferences"
)";

// The while a script that finishes every leader of its side (`menu-until 224 ...`) waits before it
// chooses Finish Leader again when the item stayed enabled: the next leader was activated before
// the script looked. The ordinary build takes the command within a tick or two; a sanitizer build
// keeps the script runner's half minute, so that a slow program is never given it twice.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VH_E2E_SLOW_PROGRAM 1
#endif
#endif
#ifdef VH_E2E_SLOW_PROGRAM
inline const char* const kFinishAgainMs = "30000";
#else
inline const char* const kFinishAgainMs = "3000";
#endif

// The Preferences a first start writes, into a registry home made for one run, with the movement
// and combat animations as asked: a script that plays whole turns without looking at figures on
// the move starts with them off, instead of waiting for every march and volley to be drawn.
inline void WriteFirstStartPreferences(const std::string& home, bool animations) {
    std::ofstream registry(home + "/registry.txt");
    registry << "[HKEY_CURRENT_USER\\SOFTWARE]\n[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane]\n"
                "[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane\\Varnhold Demo]\n"
                "[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane\\Varnhold Demo\\Preferences]\n";
    for (const char* name : {"Movement Animation", "Combat Animation"})
        registry << name << (animations ? "=4:01000000\n" : "=4:00000000\n");
    for (const char* on : {"Auto Save", "Finish Leader", "Group Move Confirm", "Overall Combat Results", "Sound"})
        registry << on << "=4:01000000\n";
    for (const char* off : {"Ambient Sound", "Last A/I Type", "Music", "Show Intro Video", "Sparse Trees"})
        registry << off << "=4:00000000\n";
    registry << "Music Volume=4:88130000\nVolume=4:88130000\n";
}

// A four-byte registry value as the settings file holds it: its bytes in hex, lowest first.
inline std::string RegistryDword(int v) {
    static const char* const digits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 4; ++i) {
        const unsigned b = (static_cast<unsigned>(v) >> (8 * i)) & 0xFF;
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The settings of a first start (animations on), with the running commentary's place and size
// kept as a person (or a damaged file) left them.
inline void WriteKeptCommentaryPlacement(const std::string& home, int x, int y, int w, int h) {
    WriteFirstStartPreferences(home, true);
    std::ofstream registry(home + "/registry.txt", std::ios::app);
    registry << "[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane\\Varnhold Demo\\Placement]\n"
                "[HKEY_CURRENT_USER\\SOFTWARE\\Tolvane\\Varnhold Demo\\Placement\\Commentary]\n";
    registry << "X=4:" << RegistryDword(x) << "\nY=4:" << RegistryDword(y) << "\nW=4:" << RegistryDword(w)
             << "\nH=4:" << RegistryDword(h) << "\n";
}

// The registry file's lines that name `command` as the program opening ".htm" files, under the
// file type `type`, as the desktop's association would be recorded (strings in hex, with their
// ending zero).
inline std::string HtmOpenerEntries(const std::string& type, const std::string& command) {
    auto hex = [](const std::string& text) {
        static const char* const digits = "0123456789abcdef";
        std::string out;
        for (char c : text + '\0') {
            out += digits[static_cast<unsigned char>(c) >> 4];
            out += digits[static_cast<unsigned char>(c) & 15];
        }
        return out;
    };
    return "[HKEY_CLASSES_ROOT\\.htm]\n=1:" + hex(type) + "\n[HKEY_CLASSES_ROOT\\" + type + "\\shell\\open\\command]\n=1:" +
           hex(command) + "\n";
}

inline std::vector<ShownWindow> ReadWindows(const std::string& path) {
    std::vector<ShownWindow> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        ShownWindow w;
        std::size_t i = 0;
        while (i < line.size() && line[i] == ' ') ++i;
        w.depth = static_cast<int>(i / 2);
        std::vector<std::string> fields;
        std::stringstream ss(line.substr(i));
        std::string f;
        while (std::getline(ss, f, '\t')) fields.push_back(f);
        if (fields.size() < 5) continue;
        w.id = std::atoi(fields[0].c_str());
        w.cls = fields[1];
        w.text = fields[2].size() >= 2 ? fields[2].substr(1, fields[2].size() - 2) : fields[2];
        std::stringstream r(fields[3]);
        r >> w.left >> w.top >> w.right >> w.bottom;
        w.enabled = fields[4] == "1";
        out.push_back(w);
    }
    return out;
}

// The first window of a window list that shows `text`; null when none does.
inline const ShownWindow* Find(const std::vector<ShownWindow>& windows, const std::string& text) {
    for (const ShownWindow& w : windows)
        if (w.text == text) return &w;
    return nullptr;
}
// A list read on the spot would be gone before the window found in it is looked at: keep the list,
// or ask Shows.
const ShownWindow* Find(std::vector<ShownWindow>&& windows, const std::string& text) = delete;

// Whether a window of the list shows `text`.
inline bool Shows(const std::vector<ShownWindow>& windows, const std::string& text) { return Find(windows, text) != nullptr; }

// The frame's caption in a window list.
inline std::string FrameCaption(const std::vector<ShownWindow>& windows) {
    for (const ShownWindow& w : windows)
        if (w.depth == 0 && w.cls == "GenericMDI") return w.text;
    return "";
}

// The text of the "Running Commentary" window's rich edit in a window list.
inline std::string CommentaryText(const std::vector<ShownWindow>& windows) {
    bool framed = false;
    for (const ShownWindow& w : windows) {
        if (w.depth == 0) framed = w.text == "Running Commentary";
        else if (framed && w.cls == "RichEdit") return w.text;
    }
    return "(no commentary shown)";
}

// How many different colours a screen rectangle shows.
inline std::size_t ColoursIn(const platform::ScreenImage& img, int l, int t, int r, int b) {
    std::set<std::uint32_t> seen;
    for (int y = std::max(0, t); y < std::min(img.height, b); ++y)
        for (int x = std::max(0, l); x < std::min(img.width, r); ++x) seen.insert(img.At(x, y));
    return seen.size();
}

// The mean colour of a rectangle: red, green, blue.
inline void MeanColour(const platform::ScreenImage& img, int l, int t, int r, int b, int rgb[3]) {
    long sum[3] = {}, n = 0;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) {
            const std::uint32_t c = img.At(x, y);
            for (int k = 0; k < 3; ++k) sum[k] += static_cast<long>((c >> (16 - 8 * k)) & 0xFF);
            ++n;
        }
    for (int k = 0; k < 3; ++k) rgb[k] = n ? static_cast<int>(sum[k] / n) : 0;
}

// How many pixels of a rectangle lie within a few steps of a colour.
inline std::size_t PixelsNear(const platform::ScreenImage& img, int l, int t, int r, int b, int red, int green, int blue) {
    std::size_t n = 0;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) {
            const std::uint32_t c = img.At(x, y);
            if (std::abs(static_cast<int>((c >> 16) & 0xFF) - red) <= 20 &&
                std::abs(static_cast<int>((c >> 8) & 0xFF) - green) <= 20 && std::abs(static_cast<int>(c & 0xFF) - blue) <= 20)
                ++n;
        }
    return n;
}

// What a sanitizer build of the program writes on its error output when it finds a fault (a bad
// access, a leak at exit, undefined behaviour), from its first line on; "" when there is none.
// The program's exit status cannot tell: a leak report ends it with 1, the status of many a
// refusal.
inline std::string SanitizerReport(const std::string& err) {
    std::size_t first = std::string::npos;
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: AddressSanitizer",
                             "ERROR: UndefinedBehaviorSanitizer", "runtime error: ", "SUMMARY: AddressSanitizer",
                             "SUMMARY: UndefinedBehaviorSanitizer"})
        first = std::min(first, err.find(mark));
    if (first == std::string::npos) return {};
    const std::size_t line = err.rfind('\n', first);
    return err.substr(line == std::string::npos ? 0 : line + 1, 6000);
}

// The leak checker of a sanitizer build, on for every program a test runs, but for what the
// system's display libraries keep to the end (lsan_display.supp). The test's own environment may
// have it off for the tests that drive those libraries in their own process.
inline const char* const kLeakCheckOptions = "detect_leaks=1:suppressions=" VH_E2E_LSAN_SUPPRESSIONS;

// How long a battle may take no step while nobody is asked anything before the program reports
// that it stands still (and ends): a computer leader whose activation never ends, a reply that
// never comes. Far above the longest quiet of a battle that goes on, also in a slow build.
#ifdef VH_E2E_SLOW_PROGRAM
inline const char* const kStandsStillSeconds = "180";
#else
inline const char* const kStandsStillSeconds = "90";
#endif
inline const std::string kProgramEnvironment =
    std::string("LSAN_OPTIONS='") + kLeakCheckOptions + "' VARNHOLD_STALL_CHECK=" + kStandsStillSeconds;

// The program's report of a battle that stood still, from its first line; "" when there is none.
inline std::string StandsStillReport(const std::string& err) {
    const std::size_t first = err.find("varnhold: the battle stands still");
    return first == std::string::npos ? std::string() : err.substr(first, 3000);
}

// How long a program that should end by itself (on a signal, its display gone, its script over)
// is waited for before the test counts it as one that never would. Room for a sanitizer build on
// a busy machine, many times slower than the ordinary one on a quiet machine: it is no measure of
// speed, which belongs in a benchmark.
inline constexpr int kEndingBound = 180;

// How many pixels of a rectangle differ between two pictures.
inline std::size_t Differing(const platform::ScreenImage& a, const platform::ScreenImage& b, int l, int t, int r, int bottom) {
    std::size_t n = 0;
    for (int y = t; y < bottom; ++y)
        for (int x = l; x < r; ++x)
            if (a.At(x, y) != b.At(x, y)) ++n;
    return n;
}

// How many 16 x 16 blocks of a rectangle differ in their mean colour between two pictures. The
// ground's texture varies from one run to the next in its fine grain; a different zoom or place,
// or armies elsewhere, changes the blocks' means.
inline std::size_t DifferingBlocks(const platform::ScreenImage& a, const platform::ScreenImage& b, int l, int t, int r,
                            int bottom, std::size_t& blocks) {
    constexpr int kBlock = 16, kTolerance = 16;
    std::size_t n = 0;
    blocks = 0;
    for (int y0 = t; y0 + kBlock <= bottom; y0 += kBlock)
        for (int x0 = l; x0 + kBlock <= r; x0 += kBlock) {
            int sum[2][3] = {};
            for (int y = y0; y < y0 + kBlock; ++y)
                for (int x = x0; x < x0 + kBlock; ++x)
                    for (int k = 0; k < 3; ++k) {
                        sum[0][k] += static_cast<int>((a.At(x, y) >> (8 * k)) & 0xFF);
                        sum[1][k] += static_cast<int>((b.At(x, y) >> (8 * k)) & 0xFF);
                    }
            ++blocks;
            for (int k = 0; k < 3; ++k)
                if (std::abs(sum[0][k] - sum[1][k]) > kTolerance * kBlock * kBlock) {
                    ++n;
                    break;
                }
        }
    return n;
}

// Whether a pixel shows the yellow outline the map draws round the selected unit's hex. Lit ground
// is dithered with single pixels of the very same palette colour, but the outline is drawn in runs:
// a pixel counts only with a neighbour of its colour on its row.
inline bool IsOutline(const platform::ScreenImage& img, int x, int y) {
    const auto yellow = [&img, y](int px) {
        if (px < 0 || px >= img.width) return false;
        const std::uint32_t c = img.At(px, y);
        const int red = static_cast<int>((c >> 16) & 0xFF), green = static_cast<int>((c >> 8) & 0xFF),
                  blue = static_cast<int>(c & 0xFF);
        return std::abs(red - 252) <= 6 && std::abs(green - 226) <= 8 && std::abs(blue - 120) <= 12;
    };
    return yellow(x) && (yellow(x - 1) || yellow(x + 1));
}

// How many pixels of a rectangle show the outline.
inline std::size_t OutlinePixels(const platform::ScreenImage& img, int l, int t, int r, int b) {
    std::size_t n = 0;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x)
            if (IsOutline(img, x, y)) ++n;
    return n;
}

// The middle of the hex outline in a rectangle of a picture; false when there are too few pixels
// of its colour to be an outline. Not their plain mean, lest a stray run elsewhere pull it away: it
// starts at their densest patch and moves to the mean of those within a hex of it until it stays put.
inline bool OutlineMiddle(const platform::ScreenImage& img, int l, int t, int r, int b, int& x, int& y) {
    std::vector<std::pair<int, int>> points;
    for (int py = t; py < b; ++py)
        for (int px = l; px < r; ++px)
            if (IsOutline(img, px, py)) points.emplace_back(px, py);
    if (points.size() < 150) return false;
    constexpr int kPatch = 40;
    std::map<std::pair<int, int>, int> patches;
    for (const auto& [px, py] : points) ++patches[{px / kPatch, py / kPatch}];
    auto densest = patches.begin();
    for (auto it = patches.begin(); it != patches.end(); ++it)
        if (it->second > densest->second) densest = it;
    int cx = densest->first.first * kPatch + kPatch / 2, cy = densest->first.second * kPatch + kPatch / 2;
    for (int round = 0; round < 10; ++round) {
        long sx = 0, sy = 0, n = 0;
        for (const auto& [px, py] : points)
            if (std::abs(px - cx) <= 70 && std::abs(py - cy) <= 40) {
                sx += px;
                sy += py;
                ++n;
            }
        if (n == 0) break;
        const int nx = static_cast<int>(sx / n), ny = static_cast<int>(sy / n);
        if (nx == cx && ny == cy) break;
        cx = nx;
        cy = ny;
    }
    x = cx;
    y = cy;
    return true;
}

class RealProgram : public ::testing::Test {
protected:
    // A program that ran under this test and wrote a sanitizer report (or told of a dialog with
    // a repeated control id) fails it, whatever it showed or ended with: each error output is
    // looked at as each run ends, and every one left in the test's directory once more at its end
    // (a run that was cut off, a copy whose ending the test did not wait for).
    void TearDown() override {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (it->is_regular_file() && name.find("err") != std::string::npos && it->path().extension() == ".txt")
                ExpectNoSanitizerReport(it->path().string());
        }
        if (!HasFailure()) RemoveDataCopies(root);
    }

    // Each case runs on copies of the generated data, one per machine (about 56 MB each): kept
    // after every case, two builds' worth of them filled the disk of a test run. A case that
    // passed gives its copies back and keeps what a person looks at (screenshots, the programs'
    // output, the home directories); a failed case keeps everything, to be run again by hand.
    static void RemoveDataCopies(const std::string& dir) {
        std::error_code ec;
        std::vector<fs::path> copies;
        for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_symlink(ec) || !it->is_directory(ec)) continue;
            const std::string name = it->path().filename().string();
            if (name == "data" || name == "sources" || name == "made") {
                copies.push_back(it->path());
                it.disable_recursion_pending();
            }
        }
        for (const fs::path& copy : copies) fs::remove_all(copy, ec);
    }

    // Fails the test when the error output at `path` holds a sanitizer report not yet told of, the
    // program's report of a battle that stood still, or the dialog manager's word of a dialog that
    // gave two of its controls one id (the control the id finds is then not always the one meant).
    void ExpectNoSanitizerReport(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string err = ss.str();
        const std::size_t repeated = err.find("two controls have the id");
        if (repeated != std::string::npos) {
            const std::size_t start = err.rfind('\n', repeated);
            const std::string line = err.substr(start == std::string::npos ? 0 : start + 1,
                                                err.find('\n', repeated) - (start == std::string::npos ? 0 : start + 1));
            if (toldReports.insert(path + "\n" + line).second)
                ADD_FAILURE() << "the program's error output " << path << " tells of a repeated control id: " << line;
        }
        const std::string stood = StandsStillReport(err);
        if (!stood.empty() && toldReports.insert(path + "\n" + stood).second)
            ADD_FAILURE() << "the program's error output " << path << " tells that its battle stood still:\n" << stood;
        const std::string report = SanitizerReport(err);
        if (report.empty() || !toldReports.insert(path + "\n" + report).second) return;
        ADD_FAILURE() << "the program's error output " << path << " holds a sanitizer report:\n" << report;
    }

    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // VARNHOLD_E2E_WORK puts the machines elsewhere, so that copies of a case run side by side.
        const char* work = std::getenv("VARNHOLD_E2E_WORK");
        root = std::string(work && *work ? work : VH_E2E_WORK) + "/" + info->test_suite_name() + "." + info->name();
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::create_directories(root + "/home");
        ASSERT_TRUE(fs::is_directory(VH_E2E_DATA)) << "the build has not generated " << VH_E2E_DATA;
        fs::copy(VH_E2E_DATA, root + "/data", fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        CompleteWithPlaceholderArt(root + "/data");
    }

    std::string File(const std::string& name) const { return root + "/" + name; }

    void WriteScript(const std::string& text) const {
        std::ofstream out(File("script.txt"));
        out << text;
    }

    // Runs the program with its own registry home; the output goes to out.txt and err.txt.
    // Returns the exit status (-1 when it did not end normally).
    int Run(const std::string& arguments, const std::string& environment = "", int timeoutSeconds = 180) const {
        const std::string command = "cd '" + root + "' && env -u VARNHOLD_SCRIPT VARNHOLD_HOME='" + root + "/home' " +
                                    kProgramEnvironment + " " + environment + " timeout -k 5 " +
                                    std::to_string(timeoutSeconds) + " '" + VH_E2E_BINARY + "' " + arguments +
                                    " > out.txt 2> err.txt";
        // One copy of the program runs per configuration directory: a copy that this case's
        // previous run left behind for a moment is waited for (up to five minutes), not counted
        // as a failure. Other cases have directories of their own and run side by side.
        for (int attempt = 0;; ++attempt) {
            const int status = std::system(command.c_str());
            ExpectNoSanitizerReport(File("err.txt"));
            if (status == -1 || !WIFEXITED(status)) return -1;
            if (WEXITSTATUS(status) != 1 || attempt >= 300 || Read("err.txt").find("another copy is running") == std::string::npos)
                return WEXITSTATUS(status);
            ::sleep(1);
        }
    }

#ifdef VH_E2E_DATAGEN
    // The text of one of the battles' sources the build generates its data from (battles/NAME).
    static std::string ShippedBattleSource(const std::string& name) {
        std::ifstream in(std::string(VH_E2E_DATA_SOURCES) + "/battles/" + name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // One battle of the test's own: battles/NAME of the sources holds `text`, and the files made
    // from it are those whose names start with `prefix`.
    struct OwnBattle {
        std::string name, text, prefix;
    };

    // Makes battles of the test's own: the data generator runs on a copy of the sources in which
    // each battle's file holds its text, and the files it makes whose names start with a battle's
    // prefix replace those of the test's data directory.
    void RemakeBattles(const std::vector<OwnBattle>& battles) {
        std::error_code ec;
        fs::copy(VH_E2E_DATA_SOURCES, File("sources"), fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        for (const OwnBattle& b : battles) {
            std::ofstream out(File("sources/battles/" + b.name));
            out << b.text;
        }
        const std::string command = "'" + std::string(VH_E2E_DATAGEN) + "' '" + File("sources") + "' '" + File("made") +
                                    "' > '" + File("datagen.txt") + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << Read("datagen.txt");
        for (const OwnBattle& b : battles) {
            int copied = 0;
            for (const auto& made : fs::directory_iterator(File("made"))) {
                const std::string file = made.path().filename().string();
                if (Lower(file).rfind(Lower(b.prefix), 0) != 0) continue;
                for (const auto& old : fs::directory_iterator(File("data")))
                    if (Lower(old.path().filename().string()) == Lower(file)) fs::remove(old.path());
                fs::copy_file(made.path(), File("data/" + file));
                ++copied;
            }
            ASSERT_GE(copied, 1) << b.name;
        }
    }
    void RemakeBattle(const std::string& name, const std::string& text, const std::string& prefix) {
        RemakeBattles({{name, text, prefix}});
    }
#endif

    std::string Read(const std::string& name) const {
        std::ifstream in(File(name));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    platform::ScreenImage Screenshot(const std::string& name) const {
        platform::ScreenImage img;
        EXPECT_TRUE(platform::LoadPNG(File(name), img)) << name;
        return img;
    }

    std::string root;
    // The sanitizer reports already told, each with the file it was found in.
    mutable std::set<std::string> toldReports;
};

} // namespace e2e
