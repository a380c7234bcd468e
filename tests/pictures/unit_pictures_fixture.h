#pragma once
// The unit pictures' fixture: the picture classes of the unit types made the way the application
// makes them (the prototype of the type, then an instance per unit) on a physical layer with the
// figure art every class asks for, the answers they post, and the two-hex pictures on the
// generated game's walking data.
#include "game/logic/combat_records.h"
#include "game/logic/game_random.h"
#include "game/logic/referee/referee_records.h"
#include "game/pictures/unit_pictures.h"
#include "game/units/unit_types.h"
#include "game/units/vh_unit.h"
#include "platform/screen.h"
#include "tests/pictures/pictures_fixture.h"
#include "tests/shell/game_shell.h"
#include "tools/runner/battle_runner.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <typeinfo>

namespace pictest {

using Sequences = std::vector<std::pair<std::string, int>>;

inline const char* const kFacings[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};

inline void AddRow(Sequences& s, const std::string& prefix, const std::string& suffix, int frames) {
    for (const char* f : kFacings) s.push_back({prefix + f + suffix, frames});
}

// Every sequence the figure pictures ask for, in the order whose rows the pictures index by facing.
inline Sequences FigureSequences() {
    Sequences s = {{"Standing", 8}};
    AddRow(s, "C", "", 20);
    AddRow(s, "", "", 4);
    AddRow(s, "M", "", 20);
    AddRow(s, "CD", "", 11);
    AddRow(s, "R", "", 5);
    AddRow(s, "AS", "", 4);
    AddRow(s, "Drop", "", 4);
    AddRow(s, "Rout", "", 4);
    AddRow(s, "AS", "WA", 4);
    AddRow(s, "", "WA", 4);
    s.push_back({"StandingWA", 8});
    s.push_back({"StandingR", 8});
    s.push_back({"General", 2});
    return s;
}

inline const char* const kFigureLibraries[] = {"Union Medium Infantry",         "Confederate Medium Infantry",
                                        "Union Cavalry",                 "Confederate Cavalry",
                                        "Union Corp Commander",          "Union Div Commander",
                                        "Confederate Corp Commander",    "Confederate Div Commander",
                                        "Union Supply Wagon",            "Confederate Supply Wagon",
                                        "Horse",                         "Union Iron Limbered Battery",
                                        "Union Iron Unlimbered Battery", "Confederate Iron Limbered Battery",
                                        "Confederate Iron Unlimbered Battery", "Union Brass Limbered Battery",
                                        "Union Brass Unlimbered Battery"};

inline std::string SequenceOf(const std::string& image) {
    const auto space = image.rfind(' ');
    return space == std::string::npos ? image : image.substr(0, space);
}

struct Reply : Component {
    std::map<short, int> answers;
    Reply() : Component("Picture Answers") {}
    static ContainerBase* OnReply(Component* c, BusMessage, ContainerBase* p) {
        if (const short* n = PayloadValue<short>(p)) ++static_cast<Reply*>(c)->answers[*n];
        return nullptr;
    }
    void Connect() override { RegisterNamedHandler("Unit Picture Answer", OnReply); }
};

class UnitPicturesTest : public PictureLayerTest {
protected:
    std::vector<datagen::ArtIndexEntry> ExtraArt() override {
        std::vector<datagen::ArtIndexEntry> entries;
        int k = 0;
        auto write = [&](const std::string& title, const Sequences& seqs) {
            for (int z = 0; z < 3; ++z) {
                const std::string file = "UP" + std::to_string(k) + "_" + std::to_string(z) + ".QIF";
                EXPECT_TRUE(datagen::WriteLibrary(data.Data() + "/" + file, figures::SequencesArt(title, z, seqs)));
                entries.push_back({file, title + figures::Suffix(z)});
            }
            ++k;
        };
        for (const char* name : kFigureLibraries) write(name, FigureSequences());
        return entries;
    }
    void SetUp() override {
        PictureLayerTest::SetUp();
        answers.AttachToBus(layer.get());
    }
    void TearDown() override {
        owned.clear();
        answers.DetachFromBus();
        PictureLayerTest::TearDown();
    }

    // The picture of a unit of the type at hex 1005 facing 1, made from the type's prototype.
    VhPhysicalObject* Unit(const char* typeName, std::uint32_t facing = 1, std::int16_t hex = 1005) {
        const UnitTypeEntry* table = UnitTypeTable();
        for (int i = 0; i < UnitTypeCount(); ++i) {
            if (std::string(table[i].name) != typeName) continue;
            std::unique_ptr<VhPhysicalObject> prototype(
                MakeUnitPicturePrototype(table[i].name, table[i].pictureArt ? table[i].pictureArt : table[i].name));
            if (!prototype) return nullptr;
            VhPhysicalObject* p = prototype->CreatePicture(hex, facing);
            owned.emplace_back(p);
            p->AttachToBus(layer.get());
            DrainTasks();
            return p;
        }
        return nullptr;
    }
public:
    static LogicalCommandInfo Command(BusMessage event, ContainerBase* payload, short answer, std::int16_t value = 0) {
        return LogicalCommandInfo(1, payload, value, event, RegisterMessage("Unit Picture Answer"), new Container<short>(answer));
    }
    static LogicalCommandInfo Named(const char* name, ContainerBase* payload, short answer, std::int16_t value = 0) {
        return Command(RegisterMessage(name), payload, answer, value);
    }
    static ContainerBase* Route(std::initializer_list<short> hexes) {
        List<short> l;
        for (short h : hexes) l.AddTail(h);
        return new Container<List<short>>(l);
    }

protected:

    // Ticks until the picture is idle, noting every sequence figure 0 and ball 0 show.
    int Run(VhPhysicalObject& p, std::vector<std::string>* figureSeen = nullptr, std::vector<std::string>* ballSeen = nullptr,
            const std::function<void(int)>& each = nullptr) {
        for (int k = 0; k < 4000; ++k) {
            // The test walking data takes its steps slowly: after the first 20 seconds, seconds at a time.
            clock += k < 400 ? 50 : 2000;
            const int more = p.Tick(clock, nullptr);
            DrainTasks();
            if (each) each(k);
            auto note = [](std::vector<std::string>* seen, VhSprite* s) {
                if (!seen || !s || s->IsHidden()) return;
                const std::string name = SequenceOf(ImageName(*s));
                if (!name.empty() && (seen->empty() || seen->back() != name)) seen->push_back(name);
            };
            note(figureSeen, p.GetFigureSprite(0));
            note(ballSeen, Ball(p, 0));
            if (!more) return k + 1;
        }
        return -1;
    }
    // The ball count of a firing picture, -1 for a picture that fires none.
    static int Balls(VhPhysicalObject& p) {
        if (auto* m = dynamic_cast<PMissileUnit*>(&p)) return m->GetBallCount();
        if (auto* h = dynamic_cast<PHeavyInfantry*>(&p)) return h->GetBallCount();
        return -1;
    }
    static VhSprite* Ball(VhPhysicalObject& p, std::int16_t i) {
        if (auto* m = dynamic_cast<PMissileUnit*>(&p)) return m->GetBall(i);
        if (auto* h = dynamic_cast<PHeavyInfantry*>(&p)) return h->GetBall(i);
        return nullptr;
    }
    static bool Saw(const std::vector<std::string>& seen, const std::string& sequence) {
        return std::find(seen.begin(), seen.end(), sequence) != seen.end();
    }
    int Heard(const std::string& call) const { return static_cast<int>(std::count(sounds.calls.begin(), sounds.calls.end(), call)); }

    Reply answers;
    std::vector<std::unique_ptr<VhPhysicalObject>> owned;
    std::int32_t clock = 1000;
};

// --- the two-hex pictures: the phalanx's formation and commands, the heavy infantry's own ---

// The heavy infantry picture with the generated game's walking data, whose "Phalanx" records
// rest every figure on its place of the two-hex formation.
class PhalanxTest : public UnitPicturesTest {
protected:
    std::vector<datagen::ArtIndexEntry> ExtraArt() override {
        std::vector<datagen::ArtIndexEntry> entries = UnitPicturesTest::ExtraArt();
        std::error_code ec;
        std::filesystem::copy_file(std::string(VH_GAME_ART_DIR) + "/WALKDATA.QIF", data.Data() + "/WALKDATA.QIF",
                                   std::filesystem::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << ec.message();
        return entries;
    }
    PHeavyInfantry* Heavy(std::uint32_t facing = 1, std::int16_t hex = 1005) {
        auto* p = dynamic_cast<PHeavyInfantry*>(Unit("Union Heavy Infantry", facing, hex));
        EXPECT_NE(p, nullptr);
        return p;
    }
    // Every present figure stands on its place of the formation in its own hex.
    static void ExpectFormation(PPhalanx& p) {
        const std::uint32_t L = p.GetLayoutDirection();
        for (std::int16_t i = 0; i < p.GetFigureCount(); ++i) {
            VhSprite* s = p.IsFigurePresent(i) ? p.GetFigureSprite(i) : nullptr;
            if (!s) continue;
            const std::int16_t place = p.GetPlace(i);
            const std::int16_t hex = PPhalanx::InFirstRegion(place) ? p.FirstRegion() : p.SecondRegion();
            EXPECT_EQ(s->GetHex(), hex) << "figure " << i;
            const Point3D o = PPhalanx::PlaceOffset(place, L);
            EXPECT_EQ(s->GetZoomPosition(0) - Origin(hex, 0), Point(o.x, o.y)) << "figure " << i << " place " << place;
        }
    }
};


} // namespace pictest
