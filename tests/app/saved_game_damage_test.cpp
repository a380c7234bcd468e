// A saved game that fails any check is refused whole with one box naming the file and the fault,
// before anything of it reaches a battle, and the player stays at the main menu; a save that fails
// half-way leaves the previous save as it was.
#include "tests/app/battle_app_fixture.h"

#include "game/app/load_save_dlg.h"
#include "comms/net/net_game_block.h"
#include "game/app/saved_game_check.h"
#include "game/pictures/vh_physical_object.h"
#include "game/pictures/vh_sprite.h"
#include "game/logic/referee/referee_records.h"
#include "landscape/landscape_sprite.h"
#include "landscape/vh_landscape.h"
#include "ui/art_misses.h"

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <random>

namespace {

using namespace apptest;
using Layout = saved_game_check::Layout;

void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void PutU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.at(at + k) = static_cast<std::uint8_t>(v >> (8 * k));
}

std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}

// Puts the bytes in at `at` and moves every block start behind it (the header's slots and the
// entries of the map part's and the units' part's tables) along, so the file stays in step.
void InsertShifting(std::vector<std::uint8_t>& b, std::size_t at, const std::vector<std::uint8_t>& more) {
    const auto shift = [&](std::size_t where) {
        const std::uint32_t v = U32(b, where);
        if (v >= at) PutU32(b, where, static_cast<std::uint32_t>(v + more.size()));
    };
    for (std::uint32_t table : {U32(b, 0), U32(b, 4)})
        if (table)
            for (int k = 0; k < 2; ++k) shift(table + 4 * k);
    for (std::size_t slot = 0; slot < 20; slot += 4) shift(slot);
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
}

class SavedGameDamageTest : public BattleOnTheMapTest {
protected:
    // Saves the running battle under the name; its bytes and where its blocks lie.
    void SaveBattle(const std::string& name) {
        StartCustomBattle();
        ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
        app->SetSavePath(SavedGame(name));
        app->SetSaveName("Whole");
        ASSERT_TRUE(app->SaveGame());
        app->DrainTasks();
        whole = ReadAll(data.File(name));
        std::string error;
        ASSERT_TRUE(saved_game_check::CheckFile(whole, app->SavedGameHash(), layout, error)) << error;
        ASSERT_NE(layout.landscapeTable.start, 0u);
        ASSERT_NE(layout.physicalBlocks[0].start, 0u);
        ASSERT_NE(layout.logical.start, 0u);
        ASSERT_NE(layout.commentary.start, 0u);
    }

    // A fresh application at the main menu opens the file, which is refused as a whole.
    void ExpectRefusedWhole(const std::string& name) {
        FreshAppRecordingBoxes();
        const std::size_t misses = ArtLookUpMissCount(), skipped = VhSprite::SkippedFigureCount();
        app->OpenSavedGame(SavedGame(name), "");
        app->DrainTasks();
        app->DrainTasks();
        platform::ClearDialogScripts();
        EXPECT_EQ(ArtLookUpMissCount(), misses) << "nothing of the refused file was looked for";
        EXPECT_EQ(VhSprite::SkippedFigureCount(), skipped) << "no figure of it was made blank";
        EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "no box of a component besides the one";
        ASSERT_EQ(boxesShown.size(), 1u) << ::testing::PrintToString(boxesShown);
        EXPECT_EQ(boxesShown[0].rfind("The saved game could not be opened.|", 0), 0u) << boxesShown[0];
        EXPECT_EQ(boxesShown[0].rfind("The saved game could not be opened.|" + name + "|", 0), 0u)
            << "the box names the file, then the fault: " << boxesShown[0];
        EXPECT_GT(boxesShown[0].size(), std::string("The saved game could not be opened.||").size() + name.size());
        EXPECT_EQ(recorder->Count("InitializeScenario"), 0) << "no battle was started from the file";
        EXPECT_EQ(recorder->Count("ShowMainDlg"), 1) << "the player is back at the main menu";
        EXPECT_EQ(app->GetLogicalLayer()->GetGameControl(), nullptr);
        EXPECT_EQ(app->GetPhysicalLayer(0)->Objects().Count(), 0);
        EXPECT_EQ(app->GetPhysicalLayer(0)->Viewports().Count(), 0);
        EXPECT_EQ(app->GetSavePath(), "");
    }

    std::vector<std::uint8_t> whole;
    Layout layout;
};

TEST_F(SavedGameDamageTest, EveryDamagedSaveIsRefusedWholeWithOneBoxAndTheWholeSaveStillOpens) {
    SaveBattle("whole.Vh");
    struct Case {
        std::string what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    std::vector<Case> cases = {
        {"empty", [](auto& b) { b.clear(); }},
        {"cut inside the header", [](auto& b) { b.resize(30); }},
        {"cut after the header", [this](auto& b) { b.resize(layout.headerEnd); }},
        {"cut inside the map windows", [this](auto& b) { b.resize(layout.windowsEnd - 5); }},
        {"cut at half", [](auto& b) { b.resize(b.size() / 2); }},
        {"cut by three bytes", [](auto& b) { b.resize(b.size() - 3); }},
        {"another version", [](auto& b) { b[saved_game_header::kHashOffset] ^= 0x55; }},
        {"map windows past the file", [this](auto& b) { PutU16(b, layout.headerEnd, 0x7FFF); }},
        {"the commentary's count past the file", [this](auto& b) { PutU16(b, layout.commentary.start, 0x7FFF); }},
        {"the commentary's count into the next block", [this](auto& b) {
             PutU16(b, layout.commentary.start, static_cast<std::uint16_t>(layout.commentary.end - layout.commentary.start));
         }},
        {"a negative commentary count", [this](auto& b) { PutU16(b, layout.commentary.start, 0xFFFE); }},
        {"the logical block past the end", [](auto& b) { PutU32(b, 8, static_cast<std::uint32_t>(b.size() + 100)); }},
        {"the logical block inside the header", [](auto& b) { PutU32(b, 8, 12); }},
        {"two blocks at one place", [this](auto& b) { PutU32(b, 8, layout.physicalTable.start); }},
        {"no logical block", [](auto& b) { PutU32(b, 8, 0); }},
        {"scars past the map part", [this](auto& b) { PutU16(b, layout.landscapeTable.start + 8, 0xFFFF); }},
        {"a scar off the map", [this](auto& b) {
             // One scar more, on a hex the 12 x 10 map does not have; the blocks behind it move.
             const std::size_t at = layout.landscapeTable.start + 8;
             PutU16(b, at, static_cast<std::uint16_t>(U16(b, at) + 1));
             InsertShifting(b, at + 2, {0x30, 0x75});
         }},
        {"arrows past the map part", [this](auto& b) { PutU16(b, layout.landscapeBlocks[0].start, 0xFFFF); }},
        {"the units' part with unknown colours", [this](auto& b) { PutU16(b, layout.physicalBlocks[0].start + 4, 9); }},
        {"a unit's retreat edge no compass has", [this](auto& b) { PutU32(b, layout.logical.start + 4, 0xFFFFFFFFu); }},
        {"a unit's movement points past any allowance", [this](auto& b) { PutU16(b, layout.logical.start + 8, 0xFFFF); }},
        {"a unit in a group the battle lacks", [this](auto& b) { PutU16(b, layout.logical.start + 2, 0x7FF0); }},
        // The first map window's view, behind its placement: no window is zoomed both ways, has a
        // mode bit beside the zooms and the turn, or an overview shown other than on or off.
        {"a map window zoomed both ways", [this](auto& b) { PutU16(b, layout.headerEnd + 2 + 44, 3); }},
        {"a map window's mode of an unknown bit", [this](auto& b) { PutU16(b, layout.headerEnd + 2 + 44, 0x10); }},
        {"a map window's overview neither shown nor hidden", [this](auto& b) { PutU16(b, layout.headerEnd + 2 + 46, 2); }},
    };
    ASSERT_GE(whole.at(layout.headerEnd), 1) << "the main map has a window";
    // Cut three bytes into each block: every block is checked, not only the last.
    const std::pair<const char*, const Layout::Extent*> blocks[] = {
        {"map part table", &layout.landscapeTable},   {"map part block", &layout.landscapeBlocks[0]},
        {"units' part table", &layout.physicalTable}, {"units' part block", &layout.physicalBlocks[0]},
        {"units' part second block", &layout.physicalBlocks[1]}, {"logical block", &layout.logical}};
    for (const auto& [name, extent] : blocks) {
        if (!extent->start) continue;
        const std::size_t cut = extent->start + 3;
        cases.push_back({std::string("cut inside the ") + name, [cut](auto& b) { b.resize(cut); }});
    }
    // Random bytes throughout, and random bytes behind an intact header.
    for (unsigned seed : {1u, 2u, 3u}) {
        cases.push_back({"random bytes " + std::to_string(seed), [seed](auto& b) {
                             std::mt19937 random(seed);
                             for (std::uint8_t& x : b) x = static_cast<std::uint8_t>(random());
                         }});
        cases.push_back({"random bytes behind the header " + std::to_string(seed), [seed, this](auto& b) {
                             std::mt19937 random(seed);
                             for (std::size_t i = layout.windowsEnd; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(random());
                             for (std::size_t i = 0; i < 20; ++i) b[i] = static_cast<std::uint8_t>(random());
                         }});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = whole;
        c.damage(bytes);
        WriteAll(data.File("damaged.Vh"), bytes);
        ExpectRefusedWhole("damaged.Vh");
    }

    // The file the cases were made from opens, every figure drawn from its art.
    DropApp();
    MakeApp();
    platform::ClearShownMessageBoxes();
    const std::size_t misses = ArtLookUpMissCount(), skipped = VhSprite::SkippedFigureCount();
    ASSERT_TRUE(app->OpenSavedGame(SavedGame("whole.Vh"), ""));
    app->DrainTasks();
    EXPECT_EQ(ArtLookUpMissCount(), misses);
    EXPECT_EQ(VhSprite::SkippedFigureCount(), skipped);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
    EXPECT_EQ(recorder->Count("InitializeScenario"), 1);
}

// A network part is judged by what it names besides its shape: a battle none of the game's, or
// another than the one the header names, is the network part's fault and told as such; a block
// naming the header's battle passes.
TEST_F(SavedGameDamageTest, ANetworkPartNamingNoBattleOrAnotherIsToldAsTheNetworksFault) {
    SaveBattle("whole.Vh");
    ASSERT_EQ(layout.header.scenarioIndex, 10);
    const struct {
        const char* what;
        std::uint32_t index;
        const char* file;
        const char* error;  // empty: the file passes
    } cases[] = {
        {"the header's battle", 10, "TEST.SCN", ""},
        {"an index past the battles", 11, "TEST.SCN", "The network part names no battle of the game."},
        {"the players' own battle without its file", 10, "", "The network part names no scenario file for the players' own battle."},
        {"another battle of the game", 3, "TEST.SCN", "The network part names another battle than the saved game's."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NetGameBlock block;
        block.scenarioIndex = c.index;
        block.scenarioFile = c.file;
        block.playerCount = 2;
        block.connectionName = "Ada";
        std::string encoded;
        ASSERT_TRUE(block.Encode(encoded));
        std::vector<std::uint8_t> bytes = whole;
        PutU32(bytes, NetGameBlock::kOffsetField, static_cast<std::uint32_t>(bytes.size()));
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        Layout seen;
        std::string error;
        EXPECT_EQ(saved_game_check::CheckFile(bytes, app->SavedGameHash(), seen, error), *c.error == '\0');
        EXPECT_EQ(error, c.error);
    }
}

// A save that cannot be written whole (here the process may write no file past a size, as on a
// full disk) leaves the previous save as it was, leaves nothing beside it, and says so once.
TEST_F(SavedGameDamageTest, ASaveThatFailsHalfWayKeepsThePreviousSave) {
    SaveBattle("keep.Vh");
    app->SetSaveName("A longer name than the first save had, so that the bytes differ");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = whole.size() / 2;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    platform::ClearShownMessageBoxes();
    RecordBoxes();
    const bool saved = app->SaveGame();
    app->DrainTasks();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadAll(data.File("keep.Vh")), whole) << "the previous save is untouched";
    EXPECT_FALSE(std::filesystem::exists(data.File("keep.Vh.new")));
    platform::ClearDialogScripts();
    ASSERT_FALSE(boxesShown.empty());
    EXPECT_NE(boxesShown.back().find("could not be saved"), std::string::npos) << boxesShown.back();
    EXPECT_NE(boxesShown.back().find("|keep.Vh|"), std::string::npos) << boxesShown.back();

    // With room again the same save goes through and replaces the old one whole.
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();
    const std::vector<std::uint8_t> second = ReadAll(data.File("keep.Vh"));
    EXPECT_NE(second, whole);
    Layout again;
    std::string error;
    EXPECT_TRUE(saved_game_check::CheckFile(second, app->SavedGameHash(), again, error)) << error;
    EXPECT_EQ(again.header.saveName, "A longer name than the first save had, so that the bytes differ");
}

// A picture, and a map sprite, whose record cannot be written: the part that holds it fails
// before anything of it reaches the file, which the read-back alone would not notice (a save
// may lack either part).
class UnwritablePicture : public VhPhysicalObject {
public:
    UnwritablePicture(const char* artFile, std::int16_t hex, std::uint32_t startFacing) : VhPhysicalObject(artFile, hex, startFacing) {}
    VhPhysicalObject* CreatePicture(std::int16_t hex, std::uint32_t startFacing) override {
        return new UnwritablePicture(GetName().c_str(), hex, startFacing);
    }
    void Save(SuperString& s) override { s.SetFailed(); }
};

class UnwritableSprite : public LandscapeSprite {
public:
    void Save(SuperString& s) const override { s.SetFailed(); }
};

TEST_F(SavedGameDamageTest, APartThatFailsBeforeWritingAnythingKeepsThePreviousSave) {
    SaveBattle("keep.Vh");
    VhPhysicalLayer* layer = app->GetPhysicalLayer(0);
    ASSERT_FALSE(layer->Objects().IsEmpty());
    const std::uint16_t hex = app->GetLogicalLayer()->GetFirstNationCombatUnits().Head()->value->GetLocation();
    // Each fault is put in, and the function it gives takes it out again.
    struct Case {
        const char* reason;
        std::function<std::function<void()>()> inject;
    } cases[] = {
        {"The units' part could not be written.",
         [&] {
             constexpr short kCode = 900;
             const std::string art = layer->Objects().Head()->value->GetName();
             PhysicalLayer::RegisterCreator(kCode, new UnwritablePicture(art.c_str(), 0, 1));
             layer->CreatePicture(LogicalCommandInfo(
                 static_cast<std::uint16_t>(layer->Objects().Count() + 100),
                 new Container<LOCreateInfo>(LOCreateInfo(kCode, 1, 0, 0, 0, 0)), static_cast<std::int16_t>(hex)));
             PhysicalObject* picture = layer->Objects().Tail()->value;
             EXPECT_NE(dynamic_cast<UnwritablePicture*>(picture), nullptr);
             return std::function<void()>([picture] { delete picture; });
         }},
        {"The map part could not be written.",
         [&] {
             VhLandscape* map = layer->GetGameLandscape(0);
             EXPECT_TRUE(map && map->IsFullSize());
             auto* sprite = new UnwritableSprite();
             map->AddSprite(sprite);
             return std::function<void()>([map, sprite] { map->DestroySprite(sprite); });
         }},
    };
    for (const Case& c : cases) {
        app->SetSaveName(std::string("Not kept: ") + c.reason);
        const std::function<void()> takeOut = c.inject();
        boxesShown.clear();
        RecordBoxes();
        const bool saved = app->SaveGame();
        app->DrainTasks();
        platform::ClearDialogScripts();
        takeOut();

        EXPECT_FALSE(saved) << c.reason;
        EXPECT_EQ(ReadAll(data.File("keep.Vh")), whole) << c.reason;
        EXPECT_FALSE(std::filesystem::exists(data.File("keep.Vh.new"))) << c.reason;
        ASSERT_EQ(boxesShown.size(), 1u) << c.reason << ": " << ::testing::PrintToString(boxesShown);
        EXPECT_EQ(boxesShown[0], std::string("The game could not be saved.|keep.Vh|") + c.reason);
    }
    // With the faults gone the same save goes through.
    app->SetSaveName("Kept");
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();
    Layout again;
    std::string error;
    EXPECT_TRUE(saved_game_check::CheckFile(ReadAll(data.File("keep.Vh")), app->SavedGameHash(), again, error)) << error;
    EXPECT_EQ(again.header.saveName, "Kept");
}

TEST(SaveAsName, GetsTheExtensionTheLoadListShows) {
    const std::pair<const char*, const char*> names[] = {
        {"PlayT2", "PlayT2.Vh"}, {"PlayT2.Vh", "PlayT2.Vh"}, {"PlayT2.VH", "PlayT2.VH"}, {"a.b", "a.b.Vh"}, {"Vh", "Vh.Vh"}};
    for (const auto& [typed, saved] : names) EXPECT_EQ(LoadSaveDlg::WithExtension(typed), saved) << typed;
}

} // namespace

namespace {

using namespace apptest;

// Every figure of every picture, as drawn: where it stands and which frame it shows, with its
// picture's facing and formation.
std::vector<std::string> FiguresAsDrawn(VhApp& app) {
    std::vector<std::string> out;
    for (int view = 0; view < 2; ++view)
        for (Item<PhysicalObject*>* i = app.GetPhysicalLayer(view)->Objects().Head(); i; i = i->next) {
            auto* picture = dynamic_cast<VhPhysicalObject*>(i->value);
            if (!picture) continue;
            std::string line = std::to_string(view) + " facing " + std::to_string(picture->GetFacing()) + " formation " +
                               std::to_string(picture->GetRecordFlag()) + ":";
            for (std::int16_t f = 0; f < picture->GetSpriteCount(); ++f) {
                const VhSprite* s = picture->GetFigureSprite(f);
                if (!s || !picture->IsFigurePresent(f)) continue;
                const Point3D at = s->GetPosition();
                line += " " + std::to_string(f) + "@" + std::to_string(picture->GetFigureSlot(f)) + "(" + std::to_string(at.x) +
                        "," + std::to_string(at.y) + "," + std::to_string(at.z) + ")#" + std::to_string(s->GetHex());
            }
            out.push_back(line);
        }
    return out;
}

TEST_F(BattleOnTheMapTest, EveryUnitIsDrawnAfterALoadAsItWasWhenSaved) {
    StartCustomBattle();
    ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
    app->SetSavePath(SavedGame("drawn.Vh"));
    app->SetSaveName("Drawn");
    ASSERT_TRUE(app->SaveGame());
    app->DrainTasks();
    const std::vector<std::string> before = FiguresAsDrawn(*app);
    ASSERT_FALSE(before.empty());

    DropApp();
    MakeApp();
    ASSERT_TRUE(app->OpenSavedGame(SavedGame("drawn.Vh"), ""));
    app->DrainTasks();
    ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
    EXPECT_EQ(FiguresAsDrawn(*app), before);
}

} // namespace
