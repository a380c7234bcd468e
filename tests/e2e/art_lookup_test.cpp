// The real program, headless, on the data directory the build made: every dialog the front end
// and the map window's menus reach, and a battle drawn at each of the three zooms. Any look-up
// of art, sound or data that finds nothing fails the run: a "Can't find", "damaged" or
// missing-section box, or one of the "art:" lines the look-ups print when they fall back to
// drawing without a picture, a section or a cursor.
#include "tests/e2e/e2e_fixture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <iterator>
#include <set>

namespace e2e {
namespace {

class ArtLookUps : public RealProgram {
protected:
    // Every line of the program's error output that tells of a look-up that failed.
    static std::vector<std::string> Misses(const std::string& err) {
        static const char* const kSigns[] = {"[message box]", "art: ",    "Can't find",     "damaged",
                                             "Missing",       "missing",  "does not exist", "input script"};
        std::vector<std::string> out;
        std::istringstream lines(err);
        std::string line;
        while (std::getline(lines, line))
            for (const char* sign : kSigns)
                if (line.find(sign) != std::string::npos) {
                    out.push_back(line);
                    break;
                }
        return out;
    }

    // Runs the script to its `quit` and fails on every miss it reports.
    void RunScript(const std::string& script) {
        WriteScript(script);
        const int status = Run("--headless --data data --script script.txt", "", 420);
        const std::string err = Read("err.txt");
        EXPECT_EQ(status, 0) << err;
        for (const std::string& line : Misses(err)) ADD_FAILURE() << line;
    }

    static std::vector<char> Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
    // Writes the first `size` bytes (all when none is given) over the file.
    static void WriteBytes(const std::string& path, const std::vector<char>& bytes, std::size_t size = SIZE_MAX) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(std::min(size, bytes.size())));
    }

    // The caption of the front top-level window of a "windows" dump.
    std::string FrontCaption(const std::string& dump) const {
        for (const ShownWindow& w : ReadWindows(File(dump)))
            if (w.depth == 0) return w.text;
        return "";
    }
};

TEST_F(ArtLookUps, FrontEndDialogsFindAllTheirArt) {
    RunScript(R"(wait-control 106 "Start &Battle" 180000
screenshot 1-main.png
click-control 103
wait-window "Enter Your Name"
screenshot 2-name.png
key A
click-control 1
wait-window "Choose Connection Type"
screenshot 3-connection.png
windows 3-connection.txt
click-control 2
wait-gone "Choose Connection Type"
wait-control 106 "Start &Battle"
click-control 101
wait-window "Load Game"
screenshot 4-load.png
click-control 2
wait-gone "Load Game"
wait-control 106 "Start &Battle"
click-control 106
wait-window "Choose Scenario"
screenshot 5-scenario.png
click-control 11
wait-window "Choose Custom Scenario"
screenshot 6-custom.png
windows 6-custom.txt
click-list 101 "Antietam"
pause 500
screenshot 6-custom-antietam.png
click-control 2
wait-gone "Choose Custom Scenario"
wait-control 106 "Start &Battle"
click-control 106
wait-window "Choose Scenario"
click-control 1
wait-window "Choose Variant"
screenshot 7-variant.png
click-control 2
wait-gone "Choose Variant"
click-control 2
wait-gone "Choose Scenario"
wait-control 106 "Start &Battle"
quit
)");
    EXPECT_EQ(FrontCaption("3-connection.txt"), "Choose Connection Type");
    // Each dialog shows its art: a picture of one flat colour is a dialog drawn without it.
    for (const char* shot : {"1-main.png", "2-name.png", "4-load.png", "5-scenario.png", "6-custom.png", "7-variant.png"}) {
        const platform::ScreenImage img = Screenshot(shot);
        EXPECT_GT(ColoursIn(img, 0, 0, img.width, img.height), 16u) << shot;
    }
    // The custom list's texts under the list follow the row chosen, and stand one below the other:
    // the first band of dark rows (the title) is one line high, not lines drawn over each other.
    const ShownWindow* list = nullptr;
    const std::vector<ShownWindow> custom = ReadWindows(File("6-custom.txt"));
    for (const ShownWindow& w : custom)
        if (w.cls == "ListBox") list = &w;
    ASSERT_NE(list, nullptr);
    const int l = list->left, t = list->bottom + 20, r = list->right, b = list->bottom + 180;
    const platform::ScreenImage first = Screenshot("6-custom.png"), other = Screenshot("6-custom-antietam.png");
    ASSERT_EQ(first.width, other.width);
    std::size_t changed = 0;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) changed += first.At(x, y) != other.At(x, y);
    EXPECT_GT(changed, 200u) << "the texts follow the chosen row";
    for (const platform::ScreenImage* img : {&first, &other}) {
        std::vector<std::pair<int, int>> bands;
        for (int y = t; y < b; ++y) {
            bool dark = false;
            for (int x = l; x < r && !dark; ++x) {
                const std::uint32_t c = img->At(x, y);
                dark = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 270;
            }
            if (!dark) continue;
            if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
            else bands.emplace_back(y, y);
        }
        ASSERT_GE(bands.size(), 3u);
        EXPECT_LE(bands[0].second - bands[0].first, 13) << "the title is drawn over the next line";
    }
}

// The map window's zoom commands go through its menu, as a person would choose them; each zoom
// draws the ground and the figures from that zoom's libraries. Then every dialog its menus open
// with nothing chosen on the map.
TEST_F(ArtLookUps, BattleAtEveryZoomAndTheMenusDialogsFindAllTheirArt) {
    RunScript(R"(wait-control 106 "Start &Battle" 180000
)" + std::string(kStartDefaultBattle) + R"(wait-control 3000 "Landscape View" 300000
pause 1000
menu 218
pause 1000
screenshot zoom-0.png
menu 217
pause 1000
screenshot zoom-1.png
menu 216
pause 1000
screenshot zoom-2.png
menu 218
pause 500
menu 230
wait-window "Preferences"
screenshot preferences.png
windows preferences.txt
click-control 2
wait-gone "Preferences"
menu 229
wait-window "Game Overview"
screenshot overview.png
windows overview.txt
click-control 102
wait-window "Army Details"
windows army-details.txt
screenshot army-details.png
key ESCAPE
wait-gone "Army Details"
click-control 1
wait-gone "Game Overview"
menu 102
wait-window "About"
screenshot about.png
click-control 1
wait-gone "About"
quit
)");
    // The three zooms draw three different pictures of the field, each with many colours.
    std::vector<platform::ScreenImage> zooms;
    for (const char* shot : {"zoom-0.png", "zoom-1.png", "zoom-2.png"}) {
        zooms.push_back(Screenshot(shot));
        const platform::ScreenImage& img = zooms.back();
        EXPECT_GT(ColoursIn(img, 0, 80, img.width, img.height - 40), 32u) << shot;
    }
    ASSERT_EQ(zooms.size(), 3u);
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t b = a + 1; b < 3; ++b) {
            std::size_t differ = 0;
            for (int y = 80; y < std::min(zooms[a].height, zooms[b].height) - 40; ++y)
                for (int x = 0; x < std::min(zooms[a].width, zooms[b].width); ++x)
                    differ += zooms[a].At(x, y) != zooms[b].At(x, y);
            EXPECT_GT(differ, 10000u) << "zoom " << a << " and zoom " << b << " look the same";
        }
    // The Preferences dialog shows its labels, check boxes and buttons.
    EXPECT_EQ(FrontCaption("preferences.txt"), "Preferences");
    // The overview's two Army Details buttons wear the big button's picture, which spans almost
    // the whole button (the standard button's picture is little more than half as wide): along a
    // row near their top edge nearly every pixel shows a colour that the dialog's background, in
    // a band just above the buttons, does not have.
    const platform::ScreenImage overview = Screenshot("overview.png");
    const std::vector<ShownWindow> overviewWindows = ReadWindows(File("overview.txt"));
    const ShownWindow* dialog = Find(overviewWindows, "Game Overview");
    ASSERT_NE(dialog, nullptr);
    for (int id : {101, 102}) {
        // The overview's own control (the commentary's text has an id 101 too).
        const ShownWindow* button = nullptr;
        for (const ShownWindow* w = dialog + 1; w != overviewWindows.data() + overviewWindows.size() && w->depth > 0; ++w)
            if (w->id == id) button = w;
        ASSERT_NE(button, nullptr) << id;
        std::set<std::uint32_t> background;
        for (int y = button->top - 10; y < button->top - 2; ++y)
            for (int x = dialog->left + 8; x < dialog->right - 8; ++x) background.insert(overview.At(x, y));
        const int y = button->top + 3;
        int covered = 0;
        for (int x = button->left; x < button->right; ++x) covered += background.count(overview.At(x, y)) == 0;
        EXPECT_GE(covered, (button->right - button->left) * 9 / 10) << "button " << id;
    }
}

// The battle's other menu commands: the objectives list and one objective on the map, the army
// details of both sides from the game overview, a second map window, and the battle's own article
// handed to the program the registry associates with ".htm" files. A click on the overview map at
// full size first leaves the map window with a scrolling cursor.
TEST_F(ArtLookUps, BattleMenusOpenObjectivesArmyDetailsAMapAndTheArticle) {
    {
        // "htmlfile" opened by a viewer of our own naming; the program only records the request.
        std::ofstream registry(File("home/registry.txt"));
        registry << HtmOpenerEntries("htmlfile", "\"/opt/viewer/view\" \"%1\"");
    }
    RunScript(R"(wait-control 106 "Start &Battle" 180000
)" + std::string(kStartDefaultBattle) + R"(wait-control 3000 "Landscape View" 300000
pause 1000
menu 218
pause 500
click 948 90
pause 1000
menu 197
wait-window "Battle Objectives"
windows objectives.txt
click 90 63
pause 1000
screenshot objective.png
click-control 1
wait-gone "Battle Objectives"
menu 229
wait-window "Game Overview"
click-control 102
wait-window "Army Details"
windows army-1.txt
screenshot army-1.png
click-control 1
wait-gone "Army Details"
click-control 101
wait-window "Army Details"
windows army-0.txt
click-control 1
wait-gone "Army Details"
click-control 1
wait-gone "Game Overview"
click-caption "Brandy Station - Turn 1" restore
pause 1000
menu 229
wait-window "Game Overview"
click-control 102
wait-window "Army Details"
windows army-restored.txt
screenshot army-restored.png
click-control 1
wait-gone "Army Details"
click-control 1
wait-gone "Game Overview"
menu 254
wait-control 3001 "Landscape View"
pause 1500
windows maps.txt
menu 236
pause 500
quit
)");
    // The list holds the battle's objectives and "All Objectives"; choosing one shows its worth.
    const std::vector<ShownWindow> objectives = ReadWindows(File("objectives.txt"));
    ASSERT_FALSE(objectives.empty());
    EXPECT_EQ(objectives[0].text, "Battle Objectives");
    const platform::ScreenImage objective = Screenshot("objective.png");
    EXPECT_GT(ColoursIn(objective, objectives[0].left, objectives[0].top + 24, objectives[0].right, objectives[0].bottom), 4u);
    // Each side's details, its units listed, drawn on the dialog's art.
    std::string names[2];
    for (int side = 0; side < 2; ++side) {
        const std::vector<ShownWindow> shown = ReadWindows(File("army-" + std::to_string(side) + ".txt"));
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0].text, "Army Details");
        // The dialog's own list: the running commentary beside the map is a rich edit too.
        for (const ShownWindow& w : shown)
            if (w.cls == "RichEdit" && names[side].empty() && w.left >= shown[0].left && w.right <= shown[0].right &&
                w.top >= shown[0].top && w.bottom <= shown[0].bottom)
                names[side] = w.text;
        EXPECT_GT(names[side].size(), 40u) << "side " << side;
    }
    EXPECT_NE(names[0], names[1]);
    const std::vector<ShownWindow> army = ReadWindows(File("army-1.txt"));
    const platform::ScreenImage details = Screenshot("army-1.png");
    EXPECT_GT(ColoursIn(details, army[0].left, army[0].top + 24, army[0].right, army[0].top + 200), 4u);
    // Army Details stands centred on the frame, maximised and restored (within the pixel that
    // halving an odd size leaves).
    for (const char* list : {"army-1.txt", "army-restored.txt"}) {
        SCOPED_TRACE(list);
        const std::vector<ShownWindow> shown = ReadWindows(File(list));
        const ShownWindow* frame = nullptr;
        for (const ShownWindow& w : shown)
            if (w.depth == 0 && w.cls == "GenericMDI") frame = &w;
        ASSERT_NE(frame, nullptr);
        ASSERT_FALSE(shown.empty());
        ASSERT_EQ(shown[0].text, "Army Details");
        EXPECT_LE(std::abs((shown[0].left + shown[0].right) - (frame->left + frame->right)), 2);
        EXPECT_LE(std::abs((shown[0].top + shown[0].bottom) - (frame->top + frame->bottom)), 2);
        if (std::string(list) == "army-restored.txt") EXPECT_LT(frame->right, 1000) << "the premise: the frame restored";
    }
    // Open Map adds a second map window on the battle.
    int maps = 0;
    for (const ShownWindow& w : ReadWindows(File("maps.txt"))) maps += w.text == "Landscape View";
    EXPECT_EQ(maps, 2);
    // The article is the battle's own, one the build wrote.
    EXPECT_NE(Read("err.txt").find("shell: /opt/viewer/view " + File("data") + "\\V&U\\V&U BRANDY STATION.htm"),
              std::string::npos)
        << Read("err.txt");
    EXPECT_NE(Read("data/V&U/V&U BRANDY STATION.htm").find("<h1>Brandy Station</h1>"), std::string::npos);
}

// A damaged art index, as a player may find one in a damaged install: 40 random bytes, or the
// index cut in half. The program tells of it in one box that names the file, and then ends by
// itself, at once and with a failure: no assertion box, no look-up of a file named by the damaged
// bytes, no box for each library, no intact library blamed.
TEST_F(ArtLookUps, ADamagedArtIndexIsNamedInOneBoxAndTheProgramEnds) {
    const std::string index = File("data/Vhqif.map");
    const std::vector<char> intact = Bytes(index);
    ASSERT_GT(intact.size(), 1000u);
    std::vector<char> random(40);
    std::uint32_t x = 88172645u;
    for (char& b : random) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<char>(x);
    }
    const struct {
        const char* what;
        std::vector<char> bytes;
        const char* damage;
    } cases[] = {
        {"random", random, nullptr},
        {"half", std::vector<char>(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(intact.size() / 2)),
         "fewer records than its count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(index, c.bytes);
        WriteScript(R"(wait-window "Damaged art" 180000
screenshot )" + std::string(c.what) + R"(-box.png
windows )" + std::string(c.what) + R"(-box.txt
key RETURN
)");
        const int status = Run("--headless --data data --script script.txt", "", 300);
        const std::string err = Read("err.txt");
        EXPECT_EQ(status, 1) << err;
        // The one box names the index.
        const std::string box = "[message box] Damaged art: The art file " + index + " is damaged (";
        const std::size_t at = err.find(box);
        ASSERT_NE(at, std::string::npos) << err;
        EXPECT_EQ(err.find("[message box]", at + 1), std::string::npos) << err;
        if (c.damage) {
            EXPECT_NE(err.find(box + c.damage + ")."), std::string::npos) << err;
        }
        EXPECT_EQ(err.find("Failure in"), std::string::npos) << err;
        EXPECT_EQ(err.find("Can't find"), std::string::npos) << err;
        EXPECT_EQ(err.find("does not exist"), std::string::npos) << err;
        EXPECT_EQ(err.find("input script"), std::string::npos) << err;
        EXPECT_NE(err.find("varnhold: stopped: The art index"), std::string::npos) << err;
        int boxes = 0;
        for (const ShownWindow& w : ReadWindows(File(std::string(c.what) + "-box.txt"))) boxes += w.depth == 0 && w.text == "Damaged art";
        EXPECT_EQ(boxes, 1);
        const platform::ScreenImage shot = Screenshot(std::string(c.what) + "-box.png");
        EXPECT_GT(shot.width, 0);
    }
}

// The boxes the program showed, as noted on its error output: those captioned `caption`, or all.
std::vector<std::string> BoxesCaptioned(const std::string& err, const std::string& caption = "") {
    const std::string start = "[message box] " + (caption.empty() ? "" : caption + ":");
    std::vector<std::string> out;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(start, 0) == 0) out.push_back(line);
    return out;
}

// Two art libraries of the dialogs cut in half, as a broken copy leaves them: the buttons' and the
// backgrounds'. Each is read again whenever a dialog opens after the last that used it closed;
// each file is named in one box in the whole run, whatever opens after.
TEST_F(ArtLookUps, EachDamagedArtFileIsNamedInOneBoxInARun) {
    const char* const damaged[] = {"DLGBUTT.QIF", "DLGBMPS.QIF"};
    for (const char* name : damaged) {
        const std::string path = File(std::string("data/") + name);
        const std::vector<char> bytes = Bytes(path);
        ASSERT_GT(bytes.size(), 1000u) << name;
        WriteBytes(path, bytes, bytes.size() / 2);
    }
    // Both boxes come as the main menu opens, each dismissed; then the scenario choice, Load Game
    // and the scenario choice again, each closed with Cancel. A box more would stop the script.
    WriteScript(R"(wait-window "Damaged art" 180000
key RETURN
wait-window "Damaged art" 180000
key RETURN
wait-control 106 "Start &Battle" 180000
click-control 106
wait-window "Choose Scenario"
screenshot scenario.png
click-control 2
wait-gone "Choose Scenario"
wait-control 106 "Start &Battle"
click-control 101
wait-window "Load Game"
click-control 2
wait-gone "Load Game"
wait-control 106 "Start &Battle"
click-control 106
wait-window "Choose Scenario"
click-control 2
wait-gone "Choose Scenario"
wait-control 106 "Start &Battle"
pause 2000
quit
)");
    EXPECT_EQ(Run("--headless --data data --script script.txt", "", 420), 0) << Read("err.txt");
    const std::string err = Read("err.txt");
    const std::vector<std::string> boxes = BoxesCaptioned(err, "Damaged art");
    EXPECT_EQ(boxes.size(), std::size(damaged)) << err;
    for (const char* name : damaged) {
        int naming = 0;
        for (const std::string& box : boxes) naming += box.find(File(std::string("data/") + name) + " is damaged") != std::string::npos;
        EXPECT_EQ(naming, 1) << name << "\n" << err;
    }
    // The dialogs open all the same, drawn without the refused art.
    EXPECT_GT(Screenshot("scenario.png").width, 0);
}

// An art index whose record count is 0 or negative holds no records: the first library looked for
// is not in it, and the box says so (its Yes stops the program). It is not called damaged.
TEST_F(ArtLookUps, AnArtIndexOfNoRecordsSaysTheFirstLibraryIsNotInIt) {
    const std::string index = File("data/Vhqif.map");
    for (const std::int16_t count : {std::int16_t{0}, std::int16_t{-5}}) {
        SCOPED_TRACE(count);
        const auto u = static_cast<std::uint16_t>(count);
        WriteBytes(index, {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)});
        // Once the script is over nobody can answer: the box gives up with its Yes.
        WriteScript("pause 2000\n");
        EXPECT_EQ(Run("--headless --data data --script script.txt", "", 420), 1) << Read("err.txt");
        const std::string err = Read("err.txt");
        const std::vector<std::string> boxes = BoxesCaptioned(err);
        ASSERT_EQ(boxes.size(), 1u) << err;
        EXPECT_EQ(boxes[0].rfind("[message box] Failure in WINAPP at line ", 0), 0u) << err;
        EXPECT_NE(boxes[0].find(" does not exist in the map file.  Abort? -> 6"), std::string::npos) << err;
        EXPECT_EQ(err.find("Damaged art"), std::string::npos) << err;
        EXPECT_EQ(err.find("Can't find"), std::string::npos) << err;
        EXPECT_NE(err.find("varnhold: stopped: "), std::string::npos) << err;
    }
}

// A data file whose name holds a blank is found through the index like any other: the dialogs'
// buttons moved to "DLG BUTT.QIF", with the index's record saying so, draw as before.
TEST_F(ArtLookUps, ADataFileNamedWithABlankIsFound) {
    const std::string index = File("data/Vhqif.map");
    std::vector<char> bytes = Bytes(index);
    ASSERT_GE(bytes.size(), 2u);
    const int count = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8));
    std::string moved;
    for (int i = 0; i < count && 2 + (i + 1) * 141 <= static_cast<int>(bytes.size()); ++i) {
        char* record = bytes.data() + 2 + i * 141;
        if (std::string(record + 13) != "DialogButtons") continue;
        moved = record;
        std::fill(record, record + 13, '\0');
        std::memcpy(record, "DLG BUTT.QIF", 12);
    }
    ASSERT_FALSE(moved.empty()) << "no record of DialogButtons";
    bool renamed = false;
    for (const auto& f : fs::directory_iterator(File("data")))
        if (Lower(f.path().filename().string()) == Lower(moved)) {
            fs::rename(f.path(), File("data/DLG BUTT.QIF"));
            renamed = true;
        }
    ASSERT_TRUE(renamed) << moved;
    WriteBytes(index, bytes);
    RunScript(R"(wait-control 106 "Start &Battle" 180000
click-control 106
wait-window "Choose Scenario"
click-control 2
wait-gone "Choose Scenario"
wait-control 106 "Start &Battle"
quit
)");
}

} // namespace
} // namespace e2e
