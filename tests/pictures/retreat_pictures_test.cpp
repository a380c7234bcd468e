// Shock combats and the retreats and advances after them, played without animation as the display
// hands them to the pictures while nothing is watched (the plain forms: "CombatDontAnimate",
// "AboutFaceNA", "ChangeFacingNA", "UnitTeleport", "CavalryMountNA" ...), on the real picture
// classes of a two-hex regiment and of one-hex foot, horse and guns, in the main map's view and
// the turned close-up's, from every facing a unit can take. After every command the picture
// stands where the game's unit stands (its hexes and its facing as the game keeps them), every
// figure on its place in its own hex, and its saved record is one the reader takes and brings
// back as it was; so is the record of every tick on the way.
#include "game/logic/hex_geometry.h"
#include "game/units/facing.h"
#include "tests/pictures/unit_pictures_fixture.h"

namespace pictest {
namespace {

// The unit as the game keeps it: its hex, the hex on its right hand (a two-hex unit) and its
// facing (a vertex code: 2, 3, 4, 6, 7 or 8).
struct GameUnit {
    std::int16_t first = 0;
    std::int16_t second = -1;
    int facing = 2;
};

// One step of the game's unit and the command its picture is handed for it.
enum class Step {
    Combat, WatchedCombat, AboutFace, TurnClockwise, TurnAnticlockwise, TurnTwoSides, Retreat, Advance, Rally, Dismount, Mount,
    Unlimber, Limber, Rout
};

const char* Name(Step s) {
    switch (s) {
    case Step::Combat: return "combat";
    case Step::WatchedCombat: return "watched combat";
    case Step::AboutFace: return "about-face";
    case Step::TurnClockwise: return "turn clockwise";
    case Step::TurnAnticlockwise: return "turn anticlockwise";
    case Step::TurnTwoSides: return "turn of two sides at once";
    case Step::Retreat: return "retreat";
    case Step::Advance: return "advance";
    case Step::Rally: return "rally";
    case Step::Dismount: return "dismount";
    case Step::Mount: return "mount";
    case Step::Unlimber: return "unlimber";
    case Step::Limber: return "limber";
    case Step::Rout: return "rout off the field";
    }
    return "?";
}

// The close-up's layer: as the game's does, it moves every sprite announced to it into the
// close-up's map.
class CloseUpLayer : public PhysicalLayer {
public:
    ContainerBase* AddSprite(Sprite* sprite) override {
        if (auto* figure = dynamic_cast<VhSprite*>(sprite)) figure->MoveToCombatView();
        return PhysicalLayer::AddSprite(sprite);
    }
};

class RetreatPicturesTest : public PhalanxTest {
protected:
    void SetUp() override {
        PhalanxTest::SetUp();
        closeUp = std::make_unique<CloseUpLayer>();
        closeUp->AttachToBus(app.get());
    }
    void TearDown() override {
        owned.clear();
        closeUp.reset();
        PhalanxTest::TearDown();
    }
    std::unique_ptr<CloseUpLayer> closeUp;

    // A unit's picture in a view (0 main map, 1 close-up), made as the game's layer makes it: the
    // facing turned two steps clockwise into the main map, two the other way into the close-up.
    VhPhysicalObject* Picture(const char* type, const GameUnit& u, std::uint16_t view, std::uint16_t line = 1, std::uint16_t mounted = 0) {
        const UnitTypeEntry* table = UnitTypeTable();
        for (int i = 0; i < UnitTypeCount(); ++i) {
            if (std::string(table[i].name) != type) continue;
            std::unique_ptr<VhPhysicalObject> prototype(
                MakeUnitPicturePrototype(table[i].name, table[i].pictureArt ? table[i].pictureArt : table[i].name));
            if (!prototype) return nullptr;
            VhPhysicalObject* p = prototype->CreatePicture(u.first, InView(u.facing, view));
            p->SetViewIndex(view);
            // The words the game gives a unit's picture as it arrives: in line, mounted.
            p->SetRecordFlag(line);
            p->SetRecordFlag2(mounted);
            owned.emplace_back(p);
            p->AttachToBus(view == 0 ? layer.get() : closeUp.get());
            DrainTasks();
            return p;
        }
        return nullptr;
    }
    static std::uint32_t InView(int facing, std::uint16_t view) {
        return static_cast<std::uint32_t>(facing::Plain(facing, view == 0 ? 2 : -2));
    }

    // The game's unit after the step, and the commands its picture is handed (in the view's terms).
    std::vector<LogicalCommandInfo> Play(Step step, GameUnit& u, const char* type, bool twoHex, std::uint16_t view, short& answer) {
        std::vector<LogicalCommandInfo> out;
        const std::string kind = type;
        const bool horse = kind.find("Cavalry") != std::string::npos, gun = kind.find("Battery") != std::string::npos;
        const auto turn = [&](int facingTo, std::int16_t pivot) {
            out.push_back(Named("ChangeFacingNA", new Container<DIRECTION>(static_cast<DIRECTION>(InView(facingTo, view))), ++answer,
                                pivot));
        };
        switch (step) {
        case Step::Combat:
        case Step::WatchedCombat: {
            // Enemies on every side: whichever figures the draw chooses, some fall, some step up.
            // (A combat the player watches between the unwatched ones steps its figures up too.)
            out.push_back(Named("CohesionHit", new Container<MethodOfDeathStruct>(MethodOfDeathStruct(45, 1, 0)), ++answer));
            List<short> enemies;
            for (int d : {1, 2, 4, 5, 6, 8}) enemies.AddTail(static_cast<short>(hex::Step(static_cast<unsigned short>(u.first), d)));
            out.push_back(Named(step == Step::Combat ? "CombatDontAnimate" : "CombatAnimate", new Container<List<short>>(enemies),
                                ++answer, 1));
            break;
        }
        case Step::Rally:
            out.push_back(Named("RestoreCohesion", new Container<short>(10), ++answer));
            break;
        // The stances a rider or a battery takes, in their plain forms.
        case Step::Dismount:
            if (horse) out.push_back(Named("CavalryDismountNA", nullptr, ++answer));
            break;
        case Step::Mount:
            if (horse) out.push_back(Named("CavalryMountNA", nullptr, ++answer));
            break;
        case Step::Unlimber:
            if (gun) out.push_back(Named("UnlimberArtilleryNA", nullptr, ++answer));
            break;
        case Step::Limber:
            if (gun) out.push_back(Named("LimberArtilleryNA", nullptr, ++answer));
            break;
        case Step::AboutFace: {
            const int to = facing::Turned(u.facing, true, 3);
            if (twoHex) {
                out.push_back(Named("AboutFaceNA", new Container<char>(0), ++answer));
                std::swap(u.first, u.second);
            } else {
                turn(to, u.first);
            }
            u.facing = to;
            break;
        }
        case Step::TurnClockwise:
        case Step::TurnAnticlockwise: {
            const bool clockwise = step == Step::TurnClockwise;
            const int next = facing::TurnFacing(u.facing, clockwise);
            if (!twoHex) {
                turn(next, u.first);
            } else if (clockwise) {
                // The unit wheels on its second hex; its first hex moves to the left of it.
                turn(next, u.second);
                u.first = static_cast<std::int16_t>(LeftHandHex(static_cast<std::uint16_t>(u.second), static_cast<std::uint32_t>(next)));
            } else {
                turn(next, u.first);
                u.second = static_cast<std::int16_t>(RightHandHex(static_cast<std::uint16_t>(u.first), static_cast<std::uint32_t>(next)));
            }
            u.facing = next;
            break;
        }
        case Step::TurnTwoSides: {
            // An undo turns the unit back at once, however many sides it had turned, about its
            // first hex.
            const int to = facing::Turned(u.facing, false, 2);
            turn(to, u.first);
            if (twoHex) u.second = static_cast<std::int16_t>(RightHandHex(static_cast<std::uint16_t>(u.first), static_cast<std::uint32_t>(to)));
            u.facing = to;
            break;
        }
        case Step::Rout:
            // A terminal rout, unwatched, is the unit's elimination: every figure falls where it stands.
            out.push_back(Named("UnitEliminated", new Container<short>(1), ++answer));
            break;
        case Step::Retreat:
        case Step::Advance: {
            // A retreat of two hexes down the map, an advance of one up it: the teleport's route is
            // the unit's first hex and the hexes it passes.
            const int side = step == Step::Advance ? 1 : 5;
            const int hexes = step == Step::Advance ? 1 : 2;
            List<short> route;
            route.AddTail(u.first);
            short at = u.first;
            for (int k = 0; k < hexes; ++k) route.AddTail(at = static_cast<short>(hex::Step(static_cast<unsigned short>(at), side)));
            out.push_back(Named("UnitTeleport", new Container<List<short>>(route), ++answer, at));
            u.first = at;
            if (twoHex) u.second = static_cast<std::int16_t>(RightHandHex(static_cast<std::uint16_t>(u.first), static_cast<std::uint32_t>(u.facing)));
            break;
        }
        }
        return out;
    }

    // Whether the reader takes the record the picture writes now, in a picture of the same view.
    bool ReaderTakes(VhPhysicalObject& p, const char* type, std::uint16_t view) {
        if (!reader[view]) reader[view] = Picture(type, GameUnit{2330, -1, 2}, view);
        SuperString saved;
        p.Save(saved);
        return reader[view] && reader[view]->CheckSaved(saved);
    }
    VhPhysicalObject* reader[2] = {nullptr, nullptr};

    // Where the picture stands agrees with the game's unit, every figure stands on its place in its
    // own hex, and the record it writes is taken by the reader and brings the same picture back.
    void ExpectAsTheUnit(VhPhysicalObject& p, const char* type, const GameUnit& u, bool twoHex, std::uint16_t view) {
        EXPECT_EQ(p.GetFacing(), InView(u.facing, view));
        const std::uint32_t L = p.GetLayoutDirection();
        auto* phalanx = dynamic_cast<PPhalanx*>(&p);
        if (twoHex) {
            ASSERT_NE(phalanx, nullptr);
            EXPECT_EQ(phalanx->FirstRegion(), u.first);
            EXPECT_EQ(phalanx->SecondRegion(), u.second);
        } else {
            EXPECT_EQ(p.GetHex(), u.first);
        }
        for (std::int16_t i = 0; i < static_cast<std::int16_t>(p.GetFigureCount()); ++i) {
            VhSprite* s = p.IsFigurePresent(i) ? p.GetFigureSprite(i) : nullptr;
            if (!s) continue;
            const std::int16_t place = p.GetFigureSlot(i);
            const std::int16_t hex = !twoHex ? u.first : (PPhalanx::InFirstRegion(place) ? u.first : u.second);
            EXPECT_EQ(s->GetHex(), hex) << "figure " << i << " place " << place;
            const Point3D* offsets = p.GetSlotOffsets(place);
            ASSERT_NE(offsets, nullptr) << "figure " << i << " place " << place;
            for (int z = 0; z < 3; ++z) {
                const int d = 1 << z;
                const Point want = Origin(hex, z, view) + Point(static_cast<std::int16_t>(offsets[L].x / d), static_cast<std::int16_t>(offsets[L].y / d));
                // An about-face turns the figures where they stand: the places mirrored across a
                // north or south facing lie up to two pixels from those of the facing turned about.
                const Point at = s->GetZoomPosition(static_cast<std::int16_t>(z));
                EXPECT_LE(std::abs(at.x - want.x), 2) << "figure " << i << " place " << place << " zoom " << z;
                EXPECT_LE(std::abs(at.y - want.y), 2) << "figure " << i << " place " << place << " zoom " << z;
            }
        }
        SuperString saved;
        p.Save(saved);
        const std::string record = saved.Contents();
        VhPhysicalObject* again = Picture(type, GameUnit{static_cast<std::int16_t>(u.first + 300), -1, 2}, view);
        ASSERT_NE(again, nullptr);
        SuperString check;
        check.Write(record.data(), static_cast<std::int32_t>(record.size()));
        EXPECT_TRUE(again->CheckSaved(check)) << "the reader refuses the record the picture wrote";
        SuperString load;
        load.Write(record.data(), static_cast<std::int32_t>(record.size()));
        again->Load(load);
        ASSERT_FALSE(load.Failed());
        EXPECT_EQ(again->GetFacing(), p.GetFacing());
        EXPECT_EQ(again->GetHex(), p.GetHex());
        if (auto* back = dynamic_cast<PPhalanx*>(again)) {
            EXPECT_EQ(back->FirstRegion(), u.first);
            EXPECT_EQ(back->SecondRegion(), u.second);
        }
        for (std::int16_t i = 0; i < static_cast<std::int16_t>(p.GetFigureCount()); ++i) {
            VhSprite* s = p.IsFigurePresent(i) ? p.GetFigureSprite(i) : nullptr;
            VhSprite* b = again->IsFigurePresent(i) ? again->GetFigureSprite(i) : nullptr;
            ASSERT_EQ(s != nullptr, b != nullptr) << "figure " << i;
            if (!s) continue;
            EXPECT_EQ(b->GetHex(), s->GetHex()) << "figure " << i;
            for (std::int16_t z = 0; z < 3; ++z) EXPECT_EQ(b->GetZoomPosition(z), s->GetZoomPosition(z)) << "figure " << i;
        }
    }
};

// Every step of a table, in turn, from every facing, for a two-hex unit and the one-hex foot, horse
// and guns, in both views: the combat (figures fall, rear ones step up), the about-face, turns each
// way and an undo's turn of two sides at once, the retreat of two hexes, the advance of one, a
// rider's or a battery's change of stance, rallies that bring figures back between combats (so
// that a figure's rear-rank partner may stand in the other hex), and last the rout off the field.
TEST_F(RetreatPicturesTest, UnwatchedCombatsRetreatsAndTurnsLeaveEveryFigureWithItsUnitAndTheSaveIsTakenBack) {
    const std::vector<Step> steps = {Step::Combat,        Step::AboutFace, Step::TurnClockwise, Step::Retreat,
                                     Step::Rally,         Step::Dismount,  Step::Unlimber,      Step::Combat,
                                     Step::TurnAnticlockwise, Step::Advance, Step::Mount,       Step::Limber,
                                     Step::Rally,         Step::Combat,    Step::AboutFace,     Step::TurnAnticlockwise,
                                     Step::Retreat,       Step::Rally,     Step::Unlimber,      Step::Dismount,
                                     Step::Combat,        Step::TurnClockwise, Step::Advance,   Step::TurnTwoSides,
                                     Step::Combat,        Step::AboutFace, Step::TurnTwoSides,  Step::Retreat,
                                     Step::Rally,         Step::WatchedCombat, Step::Rally,     Step::WatchedCombat,
                                     Step::Rout};
    struct Kind {
        const char* type;
        bool twoHex;
        std::uint16_t line, mounted;
    };
    const Kind kinds[] = {{"Union Heavy Infantry", true, 1, 0},
                          {"Union Medium Infantry", false, 1, 0},
                          {"Union Cavalry", false, 1, 1},
                          {"Union Iron Battery", false, 0, 0}};
    for (const Kind& k : kinds) {
        for (std::uint16_t view : {0, 1}) {
            for (int start : {2, 3, 4, 6, 7, 8}) {
                SCOPED_TRACE(std::string(k.type) + (view ? " in the close-up" : " on the main map") + ", facing " +
                             std::to_string(start));
                GameUnit u;
                u.first = 2030;
                u.facing = start;
                if (k.twoHex) u.second = static_cast<std::int16_t>(RightHandHex(static_cast<std::uint16_t>(u.first), static_cast<std::uint32_t>(start)));
                VhPhysicalObject* p = Picture(k.type, u, view, k.line, k.mounted);
                ASSERT_NE(p, nullptr);
                short answer = 0;
                for (Step step : steps) {
                    SCOPED_TRACE(Name(step));
                    for (LogicalCommandInfo& c : Play(step, u, k.type, k.twoHex, view, answer)) p->QueueMessage(c);
                    // An autosave may come while a picture still plays: every state on the way is
                    // one the reader takes.
                    int refused = 0;
                    ASSERT_GT(Run(*p, nullptr, nullptr, [&](int) { refused += ReaderTakes(*p, k.type, view) ? 0 : 1; }), 0);
                    EXPECT_EQ(refused, 0) << "ticks whose record the reader refuses";
                    ExpectAsTheUnit(*p, k.type, u, k.twoHex, view);
                    if (HasFatalFailure()) return;
                }
                // The main map is shown: its pictures answer, the close-up's do not.
                for (short n = 1; n <= answer; ++n) EXPECT_EQ(answers.answers[n], view == 0 ? 1 : 0) << n;
                answers.answers.clear();
                owned.clear();
                reader[0] = reader[1] = nullptr;
            }
        }
    }
}

} // namespace
} // namespace pictest
