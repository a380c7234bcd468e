// A saved game whose flag record names a picture the flags' art lacks, in the real program: the
// battle saved at its first activation, one flag's shadow then damaged in its frame number (frame
// 256 and more) and in its section's name ("Shadox"), each typed by name in Load Game. Each is
// refused with one box that names the file and the fault, before any of it is looked for: nothing
// on the error output says art was missing, and the player is back at the main menu. A regiment's
// picture with no facing (0) is refused the same way; turned to another of the eight, it opens. So
// is one in a hex off the map; in none, it opens.
#include "tests/e2e/battle_fixture.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace e2e {
namespace {

// A foot regiment's picture record in the save: its hex, its facing (1 to 8), eight figures, and a
// first figure present whose own record names the same hex. Answers where the facing lies.
std::size_t FootFacingAt(const std::string& whole, std::size_t from) {
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(whole[at]) | (static_cast<unsigned char>(whole[at + 1]) << 8));
    };
    for (std::size_t i = from; i + 20 < whole.size(); ++i) {
        const unsigned facing = static_cast<unsigned char>(whole[i + 2]);
        if (facing < 1 || facing > 8 || whole[i + 3] || whole[i + 4] || whole[i + 5]) continue;
        if (u16(i + 6) != 8 || u16(i + 8) > 1 || u16(i + 12) != 1 || u16(i + 16) != u16(i)) continue;
        return i + 2;
    }
    return std::string::npos;
}

// What the picture log says: every picture made (its view, hex and art), and the figures drawn of
// each (by the picture), from the line `from` on.
struct PictureLog {
    struct Made {
        std::string picture;
        int view = 0, hex = 0;
        std::string art;
        std::size_t line = 0;
    };
    std::vector<Made> made;
    // Per picture, the figures drawn standing (state 0) on the main map since it was made.
    std::map<std::string, std::set<std::string>> drawn;

    static PictureLog Read(const std::string& path, std::size_t from = 0) {
        PictureLog log;
        std::ifstream in(path);
        std::string line;
        for (std::size_t n = 0; std::getline(in, line); ++n) {
            if (n < from) continue;
            std::stringstream ss(line);
            long long ms = 0;
            std::string kind;
            ss >> ms >> kind;
            std::vector<std::string> f;
            for (std::string w; ss >> w;) f.push_back(w);
            // A picture made anew (at a place an earlier one had) has drawn nothing yet.
            if (kind == "make" && f.size() >= 4) {
                log.made.push_back({f[0], std::stoi(f[1]), std::stoi(f[2]), f[3], n});
                log.drawn.erase(f[0]);
            }
            // draw sprite view zoom x y w h shift-x shift-y picture state
            if (kind == "draw" && f.size() >= 11 && f[1] == "0" && f[10] == "0") log.drawn[f[9]].insert(f[0]);
        }
        return log;
    }
    // The lines the log holds.
    static std::size_t Lines(const std::string& path) {
        std::ifstream in(path);
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }
};

class DamagedPictures : public RealProgram {
protected:
    // Saves the battle as "mid": its bytes, and where its units' part begins (the offset the
    // file's second word holds).
    void MakeMid(std::string& whole, std::uint32_t& units) {
        WriteScript(std::string(kBothSidesOpen) + kSaveAsMid + "wait-text 101 \"successfully\" 120000\nquit\n");
        ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
        for (const auto& entry : fs::directory_iterator(File("home/saves")))
            if (Lower(entry.path().filename().string()) == "mid.vh") {
                std::ifstream in(entry.path(), std::ios::binary);
                whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        ASSERT_GT(whole.size(), 1000u);
        units = 0;
        for (int k = 0; k < 4; ++k) units |= static_cast<std::uint32_t>(static_cast<unsigned char>(whole[4 + k])) << (8 * k);
        ASSERT_GT(units, 0u);
    }

    // The battle saved as "mid", and where in it a foot regiment's picture has its facing.
    void MakeMidWithAFootFacing(std::string& whole, std::size_t& facing) {
        std::uint32_t units = 0;
        ASSERT_NO_FATAL_FAILURE(MakeMid(whole, units));
        facing = FootFacingAt(whole, units);
        ASSERT_NE(facing, std::string::npos) << "the save holds a foot regiment's picture";
    }

    static std::string Type(const std::string& word) {
        std::string steps;
        for (char c : word) steps += std::string("key ") + static_cast<char>(std::toupper(static_cast<unsigned char>(c))) + "\n";
        return steps;
    }

    // From the main menu: Load Game, the name typed, OK.
    static std::string LoadByName(const std::string& name) {
        return "click-control 101\nwait-window \"Load Game\"\nclick-control 12\n" + Type(name) +
               "wait-enabled 1\nclick-control 1\nwait-gone \"Load Game\"\n";
    }

    // LoadByName; the box that follows is waited for (its OK: the box draws its lines itself, and
    // nothing else shows an OK once Load Game has gone), pictured, listed and dismissed, and the
    // main menu is waited for and listed.
    static std::string OpenByName(const std::string& name, const std::string& tag) {
        return LoadByName(name) + "wait-control 1 \"OK\" 120000\nscreenshot " + tag + "-box.png\nwindows " + tag +
               "-box.txt\nclick-control 1\nwait-control 106 \"Start &Battle\" 120000\nwindows " + tag + "-menu.txt\n";
    }

    // LoadByName of a save of the battle saved as "mid" (the file `name`, which keeps the
    // description "mid"), its map waited for and drawn whole (a screenshot waits for every window
    // to paint) as `shot`.
    static std::string OpenMid(const std::string& name, const std::string& shot) {
        return LoadByName(name) + "wait-window \"Brandy Station - Turn 1 (mid)\" 180000\nscreenshot " + shot + "\n";
    }

    // Puts bytes among the player's saves as name.Vh.
    void Keep(const std::string& bytes, const std::string& name) {
        std::ofstream(File("home/saves/" + name + ".Vh"), std::ios::binary) << bytes;
    }

    // The refusal of save `name` (opened by OpenByName as `tag`) on the error output, and its box
    // the only one shown (its lines are drawn: tag-box.png shows them).
    void ExpectRefusedWithOneBox(const std::string& err, const std::string& name, const std::string& tag) {
        EXPECT_NE(err.find("varnhold: The saved game could not be opened. " + File("home/saves/") + name +
                           ".Vh: A unit's picture is damaged."),
                  std::string::npos)
            << err;
        int boxes = 0;
        for (const ShownWindow& w : ReadWindows(File(tag + "-box.txt"))) boxes += w.depth == 0 && w.cls == "QuorrenDialog";
        EXPECT_EQ(boxes, 1) << Read(tag + "-box.txt");
    }

    // Keeps the two saves, then from the main menu opens `refused` by name, which is refused with
    // its one box, and `opens`, which shows its battle's map; no art is looked for in vain.
    void ExpectRefusedThenOpened(const std::string& refused, const std::string& refusedBytes, const std::string& opens,
                                 const std::string& opensBytes) {
        Keep(refusedBytes, refused);
        Keep(opensBytes, opens);
        WriteScript("wait-control 106 \"Start &Battle\" 120000\n" + OpenByName(refused, "1") + OpenMid(opens, "2-" + opens + ".png") +
                    "windows 2-" + opens + ".txt\nquit\n");
        ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
        const std::string err = Read("err.txt");
        EXPECT_EQ(err.find("art: "), std::string::npos) << "a picture was looked for in vain: " << err;
        ExpectRefusedWithOneBox(err, refused, "1");
        EXPECT_EQ(err.find(opens + ".Vh"), std::string::npos) << "the save " << opens << " was refused: " << err;
        bool map = false;
        for (const ShownWindow& w : ReadWindows(File("2-" + opens + ".txt"))) map = map || w.text == "Landscape View";
        EXPECT_TRUE(map) << "the save " << opens << " opened its battle's map: " << Read("2-" + opens + ".txt");
    }
};

TEST_F(DamagedPictures, ASaveWhoseFlagShadowNamesAPictureItsArtLacksIsRefusedWithItsBoxAndNothingLookedUp) {
    std::string whole;
    std::uint32_t units = 0;
    ASSERT_NO_FATAL_FAILURE(MakeMid(whole, units));
    // A flag's shadow is a sprite record whose frame is the section's name (u16 length, "Shadow")
    // and an i16.
    const std::size_t shadow = whole.find(std::string("\x06\x00Shadow", 8), units);
    ASSERT_NE(shadow, std::string::npos) << "the save holds a flag";
    std::string frame = whole, name = whole;
    frame[shadow + 8 + 1] = 1;   // the frame's high byte
    name[shadow + 7] = 'x';      // "Shadox"
    Keep(frame, "frame");
    Keep(name, "name");

    WriteScript("wait-control 106 \"Start &Battle\" 120000\n" + OpenByName("frame", "1") + OpenByName("name", "2") + "quit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "", 300), 0) << Read("err.txt");
    const std::string err = Read("err.txt");
    EXPECT_EQ(err.find("art: "), std::string::npos) << "a damaged picture was looked for: " << err;
    EXPECT_EQ(err.find("[message box]"), std::string::npos) << "no other box besides the one: " << err;
    const std::pair<const char*, const char*> runs[] = {{"1", "frame"}, {"2", "name"}};
    for (const auto& [tag, file] : runs) {
        SCOPED_TRACE(file);
        ExpectRefusedWithOneBox(err, file, tag);
        bool startBattle = false;
        for (const ShownWindow& w : ReadWindows(File(std::string(tag) + "-menu.txt"))) {
            EXPECT_NE(w.text, "Landscape View") << "no battle's map";
            EXPECT_EQ(w.text.find("could not be opened"), std::string::npos) << "the box is gone";
            startBattle = startBattle || (w.id == 106 && w.text == "Start &Battle");
        }
        EXPECT_TRUE(startBattle) << "back at the main menu";
    }
}

TEST_F(DamagedPictures, APictureFacingOf0IsRefusedWithItsBoxAndTurnedToAnotherFacingTheSaveOpens) {
    std::string whole;
    std::size_t facing = 0;
    ASSERT_NO_FATAL_FAILURE(MakeMidWithAFootFacing(whole, facing));
    std::string none = whole, turned = whole;
    none[facing] = 0;
    turned[facing] = static_cast<char>(whole[facing] % 8 + 1);
    ExpectRefusedThenOpened("none", none, "turned", turned);
}

// The regiment's picture set in a hex no map has (column 99, row 99) is refused with the same one
// box; set in none (0xFFFF, as a unit sent back to where it had no hex is saved) it opens.
//
// A regiment whose eight figures are drawn on the saved view: one byte of one figure's full-size
// place changed as the review's damage changed it (0xA8 to 0x25) is refused with the same one box;
// the save as the program wrote it opens with all eight drawn again (the picture log says where
// each figure is drawn and for which picture).
TEST_F(DamagedPictures, APictureInAHexOffTheMapIsRefusedWithItsBoxAndInNoHexTheSaveOpens) {
    std::string whole;
    std::size_t facing = 0;
    ASSERT_NO_FATAL_FAILURE(MakeMidWithAFootFacing(whole, facing));
    const std::size_t hex = facing - 2;
    std::string off = whole, away = whole;
    off[hex] = static_cast<char>(9999 & 0xFF);
    off[hex + 1] = static_cast<char>(9999 >> 8);
    away[hex] = away[hex + 1] = static_cast<char>(0xFF);
    ExpectRefusedThenOpened("off", off, "away", away);
}

// The save holds a regiment's picture of `figures` figures in hex `hex` on the main map: where its
// record starts (its hex, facing 1 to 8, its figures, the first present and standing in the same
// hex).
std::size_t RegimentRecordIn(const std::string& whole, std::size_t from, unsigned hex, unsigned figures) {
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(whole[at]) | (static_cast<unsigned char>(whole[at + 1]) << 8));
    };
    for (std::size_t i = from; i + 20 < whole.size(); ++i) {
        if (u16(i) != hex) continue;
        const unsigned facing = static_cast<unsigned char>(whole[i + 2]);
        if (facing < 1 || facing > 8 || whole[i + 3] || whole[i + 4] || whole[i + 5]) continue;
        if (u16(i + 6) != figures || u16(i + 8) > 1 || u16(i + 12) != 1 || u16(i + 16) != hex) continue;
        return i;
    }
    return std::string::npos;
}

TEST_F(DamagedPictures, AFiguresPlaceChangedInOneByteIsRefusedWithItsBoxAndTheSaveAsWrittenDrawsEveryFigure) {
    std::string whole;
    std::uint32_t units = 0;
    ASSERT_NO_FATAL_FAILURE(MakeMid(whole, units));
    // The save opened as written: a regiment of the main map (six riders or eight foot soldiers)
    // every figure of which is drawn on the view it opens with.
    WriteScript(MenuUp() + OpenMid("mid", "mid.png") + "quit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "VARNHOLD_PICTURE_LOG='" + File("mid.log") + "'", 300), 0)
        << Read("err.txt");
    const PictureLog mid = PictureLog::Read(File("mid.log"));
    int hex = -1;
    unsigned figures = 0;
    std::size_t record = std::string::npos;
    for (const PictureLog::Made& m : mid.made) {
        if (m.view != 0 || (m.art.find("Infantry") == std::string::npos && m.art.find("Cavalry") == std::string::npos)) continue;
        const auto d = mid.drawn.find(m.picture);
        if (d == mid.drawn.end() || (d->second.size() != 6 && d->second.size() != 8)) continue;
        figures = static_cast<unsigned>(d->second.size());
        record = RegimentRecordIn(whole, units, static_cast<unsigned>(m.hex), figures);
        if (record == std::string::npos) continue;
        hex = m.hex;
        break;
    }
    ASSERT_GE(hex, 0) << "a regiment of the view is drawn whole";
    // Its first figure's sprite record follows the figure's present word; its full-size place lies
    // 30 bytes in (after its value, hex, position, start point, redraw, draw mode, counter and
    // hidden words).
    const std::size_t place = record + 14 + 30;
    std::string damaged = whole;
    damaged[place] = static_cast<char>(static_cast<unsigned char>(damaged[place]) - 0x83);
    Keep(damaged, "shifted");

    WriteScript(MenuUp() + OpenByName("shifted", "1") + OpenMid("mid", "2-mid.png") + "quit\n");
    ASSERT_EQ(Run("--headless --data data --script script.txt", "VARNHOLD_PICTURE_LOG='" + File("opened.log") + "'", 300), 0)
        << Read("err.txt");
    const std::string err = Read("err.txt");
    EXPECT_EQ(err.find("art: "), std::string::npos) << err;
    ExpectRefusedWithOneBox(err, "shifted", "1");
    EXPECT_EQ(err.find("mid.Vh"), std::string::npos) << "the save as written was refused: " << err;
    // The battle opened from "mid" after the refusal: the regiment's picture made again, and
    // every figure of it drawn standing.
    const PictureLog opened = PictureLog::Read(File("opened.log"));
    std::string regiment;
    for (const PictureLog::Made& m : opened.made)
        if (m.view == 0 && m.hex == hex && (m.art.find("Infantry") != std::string::npos || m.art.find("Cavalry") != std::string::npos))
            regiment = m.picture;
    ASSERT_FALSE(regiment.empty()) << "the regiment's picture was made again";
    const auto d = opened.drawn.find(regiment);
    ASSERT_NE(d, opened.drawn.end()) << "the regiment was drawn";
    EXPECT_EQ(d->second.size(), figures) << "every figure of the regiment is drawn";
}

} // namespace
} // namespace e2e
