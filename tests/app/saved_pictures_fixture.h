#pragma once
// A saved game of the pictured test battle (its regiments, a leader, its reinforcements, a
// regiment of heavy infantry whose balls are saved), the picture records it holds found through
// the pictures that wrote them, and opening a save in a fresh application as Load Game does: taken
// and drawn from its art, or refused whole with its one box.
#include "tests/app/battle_app_fixture.h"

#include "game/app/saved_game_check.h"
#include "game/logic/combat_records.h"
#include "core/events.h"
#include "game/pictures/unit_pictures.h"
#include "game/pictures/vh_physical_object.h"
#include "game/pictures/vh_sprite.h"
#include "landscape/landscape_sprite.h"
#include "landscape/vh_landscape.h"
#include "ui/art_misses.h"

#include <cstring>
#include <functional>
#include <random>

namespace savedpictures {

using namespace apptest;
using Layout = saved_game_check::Layout;

inline void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

inline std::vector<std::uint8_t> BytesOf(SuperString& s) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(s.Length()));
    if (!bytes.empty()) s.Read(bytes.data(), s.Length());
    return bytes;
}

// Where `part` first lies in bytes[from, to); npos when it does not.
inline std::size_t Find(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& part, std::size_t from,
                 std::size_t to) {
    if (part.empty() || from >= to || to > bytes.size()) return std::string::npos;
    const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(to);
    const auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), end, part.begin(), part.end());
    return at == end ? std::string::npos : static_cast<std::size_t>(at - bytes.begin());
}

// How a record names its art, at the u16 length of a name: a section followed by its frame, a
// section alone (a leader's standing sequence), a library; or at a u32 that picks a frame: a
// unit picture's facing (its figures' standing frame) or a map arrow's direction.
enum class Field { Section, SectionAlone, Library, Facing, Direction };

// One picture record of the save: what it is, where its named field lies, and its field's kind.
struct Record {
    std::string what;
    std::size_t at = std::string::npos;
    Field field = Field::Section;
};

// The two damages of the table: a name whose last letter changed ("Shadow" -> "Shadox"), and a
// frame number whose high byte is 1 (frame 256 and more; a facing of 256 and more); an arrow's
// direction 9 (past the eight compass directions).
enum class Damage { Name, Frame };

inline bool Applies(const Record& r, Damage d) {
    if (d == Damage::Name) return r.field == Field::Section || r.field == Field::SectionAlone || r.field == Field::Library;
    return r.field == Field::Section || r.field == Field::Facing || r.field == Field::Direction;
}

inline void Apply(std::vector<std::uint8_t>& bytes, const Record& r, Damage d) {
    if (r.field == Field::Direction) {
        bytes.at(r.at) = 9;
        return;
    }
    if (r.field == Field::Facing) {
        bytes.at(r.at + 1) = 1;
        return;
    }
    const std::size_t n = U16(bytes, r.at);
    ASSERT_GT(n, 0u) << r.what;
    if (d == Damage::Name) {
        std::uint8_t& last = bytes.at(r.at + 1 + n);
        last = last == 'x' ? 'y' : 'x';
    } else {
        bytes.at(r.at + 2 + n + 1) = 1;
    }
}

class SavedPicturesTest : public BattleOnTheMapTest {
protected:
    void SetUp() override {
        BattleOnTheMapTest::SetUp();
        // One regiment of heavy infantry gives the battle balls that are saved.
        datagen::ScenarioDraft draft = datagen::MakeSampleScenario("CROSSING.MAP");
        draft.units[3].artIndex = 5; // Union Heavy Infantry
        ASSERT_TRUE(datagen::WriteScenarioFile(data.File("TEST.SCN"), draft));
    }

    // Starts the battle, shows an arrow and a picture of its own on every map that saves them,
    // and saves it as "whole.Vh". (The game's maps save pictures of their own beside the arrows,
    // though none of the game's parts hands them one yet.)
    void SaveBattle() {
        StartCustomBattle();
        ASSERT_NE(app->GetLogicalLayer()->GetGameControl(), nullptr);
        int maps = 0;
        for (int view = 0; view < 2; ++view)
            for (int zoom = 0; zoom < 3; ++zoom) {
                VhLandscape* map = app->GetPhysicalLayer(view)->GetGameLandscape(zoom);
                if (!map || !map->IsFullSize()) continue;
                ++maps;
                map->AddBattleArrow(BattleArrowStruct(404, 405, static_cast<DIRECTION>(5)));
                QIF<Bitmap>* art = map->ArrowArt(0);
                ASSERT_TRUE(art && art->SectionCount() > 0);
                map->AddSprite(new LandscapeSprite(404, Point3D(10, 20, 0), SpriteFrame{art->SectionName(0), 1},
                                                   Sprite::kNoLayer, nullptr, 1, art, map->ArrowArt(1), map->ArrowArt(2), 0));
            }
        ASSERT_EQ(maps, 2);
        app->SetSavePath(SavedGame("whole.Vh"));
        app->SetSaveName("Whole");
        ASSERT_TRUE(app->SaveGame());
        app->DrainTasks();
        whole = ReadAll(data.File("whole.Vh"));
        std::string error;
        ASSERT_TRUE(saved_game_check::CheckFile(whole, app->SavedGameHash(), layout, error)) << error;
    }

    // Every kind of picture record the save holds, found through the pictures that wrote them.
    std::vector<Record> Records() {
        std::vector<Record> records;
        for (int view = 0; view < 2; ++view) UnitRecords(view, records);
        for (int k = 0; k < 2; ++k) MapRecords(k, records);
        return records;
    }

    void UnitRecords(int view, std::vector<Record>& records) {
        const Layout::Extent& block = layout.physicalBlocks[app->GetPhysicalLayer(view)->IsCombatView() ? 1 : 0];
        ASSERT_NE(block.start, 0u);
        const std::string on = view == 0 ? " (main map)" : " (close-up)";
        Record figure{"a unit's figure" + on}, facing{"a unit's facing" + on, std::string::npos, Field::Facing}, leader{"a leader's standing sequence" + on, std::string::npos, Field::SectionAlone}, stem{"a flag's stem" + on},
            cloth{"a flag's cloth" + on}, shadow{"a flag's shadow" + on}, ball{"a heavy infantry's ball" + on};
        std::size_t from = block.start;
        for (Item<PhysicalObject*>* i = app->GetPhysicalLayer(view)->Objects().Head(); i; i = i->next) {
            auto* picture = dynamic_cast<VhPhysicalObject*>(i->value);
            ASSERT_NE(picture, nullptr);
            SuperString s(1 << 20);
            picture->Save(s);
            const std::size_t at = Find(whole, BytesOf(s), from, block.end);
            ASSERT_NE(at, std::string::npos) << "a picture's record is where the layer wrote it";
            const std::size_t end = at + static_cast<std::size_t>(s.Length());
            from = end;
            // A sprite's record ends with its frame and four words.
            const auto frameOf = [&](const VhSprite* sprite, Record& r) {
                if (!sprite || r.at != std::string::npos) return;
                SuperString one(4096);
                sprite->VhSprite::Save(one);
                const std::size_t found = Find(whole, BytesOf(one), at, end);
                if (found == std::string::npos) return;
                const auto frame = sprite->GetCurrentFrame();
                const char* name = frame.GetName();
                r.at = found + static_cast<std::size_t>(one.Length()) - 8 - 4 - (name ? std::strlen(name) : 0);
            };
            if (dynamic_cast<PLeader*>(picture)) {
                if (leader.at == std::string::npos) leader.at = at;
            } else {
                frameOf(picture->GetFigureSprite(0), figure);
                // The base record leads a musket's: its hex, then its facing.
                if (dynamic_cast<PMusket*>(picture) && facing.at == std::string::npos) facing.at = at + 2;
            }
            if (auto* flag = dynamic_cast<Flag*>(picture->GetFlag())) {
                frameOf(flag, stem);
                frameOf(flag->GetCloth(), cloth);
                frameOf(flag->GetShadow(), shadow);
            }
            if (auto* heavy = dynamic_cast<PHeavyInfantry*>(picture)) frameOf(heavy->GetBall(0), ball);
        }
        for (Record* r : {&figure, &facing, &leader, &stem, &cloth, &shadow, &ball}) {
            EXPECT_NE(r->at, std::string::npos) << "the save holds " << r->what;
            records.push_back(*r);
        }
    }

    // The map part's block of landscape k: its arrows, then its pictures (three art names, then
    // the record, whose section follows 14 bytes of place and kind).
    void MapRecords(int k, std::vector<Record>& records) {
        const std::size_t block = layout.landscapeBlocks[k].start;
        ASSERT_NE(block, 0u);
        const std::string on = k == 0 ? " (upright map)" : " (turned map)";
        const std::size_t arrows = U16(whole, block);
        Record arrow{"a map arrow's direction" + on, arrows ? block + 2 + 4 : std::string::npos, Field::Direction};
        std::size_t at = block + 2 + 8 * arrows;
        Record library{"a map picture's library" + on, std::string::npos, Field::Library};
        Record section{"a map picture's section" + on};
        if (U16(whole, at) > 0) {
            at += 2;
            library.at = at;
            for (int z = 0; z < 3; ++z) at += 2 + U16(whole, at);
            section.at = at + 14;
        }
        for (Record* r : {&library, &section, &arrow}) {
            EXPECT_NE(r->at, std::string::npos) << "the save holds " << r->what;
            records.push_back(*r);
        }
    }

    // Opens the file in a fresh application at the main menu: whether the battle was taken, and
    // how many art look-ups found nothing meanwhile.
    struct Opened {
        bool taken = false;
        std::size_t misses = 0;
        // Figures given no picture at all (a frame below 0), which no look-up reports.
        std::size_t skipped = 0;
        std::string said;
    };
    Opened Open(const std::string& name) {
        FreshAppRecordingBoxes();
        const std::size_t before = ArtLookUpMissCount(), skippedBefore = VhSprite::SkippedFigureCount();
        ::testing::internal::CaptureStderr();
        app->OpenSavedGame(SavedGame(name), "");
        app->DrainTasks();
        app->DrainTasks();
        Opened opened;
        opened.said = ::testing::internal::GetCapturedStderr();
        platform::ClearDialogScripts();
        opened.misses = ArtLookUpMissCount() - before;
        opened.skipped = VhSprite::SkippedFigureCount() - skippedBefore;
        opened.taken = app->GetLogicalLayer()->GetGameControl() != nullptr;
        return opened;
    }

    // The file is taken, and every picture of it drawn from its art.
    void ExpectTaken(const std::string& name) {
        const Opened opened = Open(name);
        ASSERT_TRUE(opened.taken) << ::testing::PrintToString(boxesShown);
        EXPECT_EQ(opened.misses, 0u) << opened.said;
        EXPECT_EQ(opened.skipped, 0u);
    }

    // A unit picture as the save holds it: its place in its view's list (the unit it shows) and
    // where its base record begins (last in its record: the hex, then the facing).
    struct Placed {
        std::size_t index = 0;
        VhPhysicalObject* picture = nullptr;
        std::size_t base = std::string::npos;
    };
    // Every unit picture of both views, found through the records they write.
    std::vector<Placed> PlacedPictures() {
        std::vector<Placed> out;
        for (int view = 0; view < 2; ++view) {
            const Layout::Extent& block = layout.physicalBlocks[app->GetPhysicalLayer(view)->IsCombatView() ? 1 : 0];
            std::size_t from = block.start, index = 0;
            for (Item<PhysicalObject*>* i = app->GetPhysicalLayer(view)->Objects().Head(); i; i = i->next, ++index) {
                auto* picture = dynamic_cast<VhPhysicalObject*>(i->value);
                EXPECT_NE(picture, nullptr);
                if (!picture) return {};
                SuperString record(1 << 20), base(1 << 20);
                picture->Save(record);
                picture->VhPhysicalObject::Save(base);
                const std::size_t at = Find(whole, BytesOf(record), from, block.end);
                EXPECT_NE(at, std::string::npos) << "a picture's record is where the layer wrote it";
                if (at == std::string::npos) return {};
                from = at + static_cast<std::size_t>(record.Length());
                out.push_back({index, picture, at + static_cast<std::size_t>(record.Length() - base.Length())});
            }
        }
        return out;
    }

    // The file is refused whole: its one box, the main menu, no battle, nothing looked for.
    void ExpectRefusedWhole(const std::string& name) {
        const Opened opened = Open(name);
        EXPECT_FALSE(opened.taken);
        EXPECT_EQ(opened.misses, 0u) << opened.said;
        EXPECT_EQ(opened.skipped, 0u);
        EXPECT_EQ(opened.said.find("art: no "), std::string::npos) << opened.said;
        EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "no box of a component besides the one";
        ASSERT_EQ(boxesShown.size(), 1u) << ::testing::PrintToString(boxesShown);
        EXPECT_EQ(boxesShown[0].rfind("The saved game could not be opened.|" + name + "|", 0), 0u) << boxesShown[0];
        EXPECT_EQ(recorder->Count("InitializeScenario"), 0);
        EXPECT_EQ(recorder->Count("ShowMainDlg"), 1);
        EXPECT_EQ(app->GetPhysicalLayer(0)->Objects().Count(), 0);
        EXPECT_EQ(app->GetPhysicalLayer(0)->Viewports().Count(), 0);
    }

    std::vector<std::uint8_t> whole;
    Layout layout;
};

} // namespace savedpictures
