/*
 * Plays single logical commands on foot and leader pictures and checks what is left: figure
 * states, slots, hex, facing, flag and queued sprite events. The fixture's builders wrap a payload
 * in a command record, and Play queues it, drains the tasks, ticks the picture and drains again.
 * With play set to false it stops after the starting tick, so Describe can still read the events
 * that the command queued. The tests share one fixture clock that only moves forward, and commands
 * left unfinished by one Play are carried on by the next.
 */
#include "game/logic/combat_records.h"
#include "game/pictures/hex_directions.h"
#include "tests/pictures/pictures_fixture.h"

#include <algorithm>
#include <set>

namespace pictest {
namespace {

// A sprite's queued events, one line each: "step" (type 5), "hide", "show", "cue N",
// "region H", or "<type> H x,y t <first frame> v<value>" for moves and frame runs.
std::vector<std::string> Describe(const Sprite& s) {
    std::vector<std::string> out;
    // The cast is needed only to build the iterator, which takes a pointer to a non-const queue;
    // each event is copied into e.
    auto& events = const_cast<Queue<SpriteEvent>&>(s.Events());
    ListIterator<SpriteEvent> it(&events);
    SpriteEvent e;
    while (it.Next(e)) {
        // The payload may be absent or of another type, in which case v is null. That is why the
        // cue test also asks for v, and why a Notify without such a payload falls through to the
        // generic line.
        const VhSpriteEvent* v = PayloadValue<VhSpriteEvent>(e.payload);
        if (e.type == 5) out.push_back("step");
        else if (e.type == SpriteEvent::HideSprite) out.push_back("hide");
        else if (e.type == SpriteEvent::ShowSprite) out.push_back("show");
        else if (e.type == SpriteEvent::Notify && v) out.push_back("cue " + std::to_string(v->sound.code));
        else if (e.type == VhSprite::ChangeRegionType()) out.push_back("region " + std::to_string(e.value));
        else {
            // Stays default-constructed when there is no payload or no frames, so the null check
            // on the name below prints an empty name instead of building a string from null.
            FrameInfo first;
            if (v) v->frames.PeekHead(first);
            out.push_back(std::to_string(e.type) + " " + std::to_string(e.value) + " " + std::to_string(e.target.x) + "," +
                          std::to_string(e.target.y) + " " + std::to_string(e.target.fourth) + " " + (first.GetName() ? first.GetName() : "") + ":" +
                          std::to_string(first.GetFrame()) + " v" + std::to_string(static_cast<std::int16_t>(e.layer)));
        }
    }
    return out;
}

class BaseCommandsTest : public PictureLayerTest {
protected:
    // Builds a command from unit number 0 with an empty reply message, so these tests look at the
    // picture's state and not at answers. The payload is allocated by the caller and handed over
    // with the record.
    static LogicalCommandInfo Named(const char* name, ContainerBase* payload = nullptr, std::int16_t value = 0) {
        return LogicalCommandInfo(0, payload, value, RegisterMessage(name), BusMessage());
    }
    static LogicalCommandInfo Hit(std::uint16_t percent, std::uint32_t method) {
        return Named("CohesionHit", new Container<MethodOfDeathStruct>(MethodOfDeathStruct(percent, method, 0xFFFF)));
    }
    // The route lists the hexes in order, starting hex first. The value matters when the route is
    // empty, as it is then the hex the picture ends in.
    static LogicalCommandInfo Move(std::initializer_list<short> route, std::int16_t value = 0) {
        List<short> l;
        for (short h : route) l.AddTail(h);
        return LogicalCommandInfo(0, new Container<List<short>>(l), value, LOGICAL_OBJECT_MOVED, BusMessage());
    }
    static LogicalCommandInfo Turn(DIRECTION d) {
        return LogicalCommandInfo(0, new Container<DIRECTION>(d), 0, CHANGE_UNIT_FACING, BusMessage());
    }
    // Plays a command alone: queued, started by one tick; the picture's sprites are left with
    // what the command queued, unless play is set, when every tick until the picture is idle runs.
    void Play(TestPicture& p, LogicalCommandInfo c, bool play = true) {
        p.QueueMessage(c);
        // Draining comes before the tick so that tasks posted by the queueing are delivered before
        // the command starts; the drain after each tick does the same for what that tick posted.
        DrainTasks();
        clock += 50;
        int more = p.Tick(clock, nullptr);
        DrainTasks();
        // The bound of 1000 further ticks, 50000 clock units, ends the loop even if the picture
        // never reports that it is idle.
        for (int k = 0; play && more && k < 1000; ++k) {
            clock += 50;
            more = p.Tick(clock, nullptr);
            DrainTasks();
        }
    }
    // State 0 is a standing figure; falling (1) and fallen (2) are both left out of the count.
    static int Standing(const TestPicture& p) {
        int n = 0;
        for (int i = 0; i < p.GetFigureCount(); ++i) n += p.GetFigureState(static_cast<std::int16_t>(i)) == 0;
        return n;
    }
    // Advanced by 50 before each tick and kept between calls, so several commands on one picture
    // see time run on. Each test gets a new fixture and starts again at 1000.
    std::int32_t clock = 1000;
};

struct HitCase {
    std::uint16_t percent;
    std::uint32_t method;
    std::int16_t loss;      // lossPercent afterwards (starts at 20)
    int standing;           // figures still standing of 8
};

// At least three of the eight figures stay up, so a loss of L percent fells (8 - 3) * L / 100 of
// them.
TEST_F(BaseCommandsTest, CohesionHitsSetTheLossAndFellFiguresDownToTheMinimum) {
    const HitCase cases[] = {
        {60, 0xFFFFFFFFu, 20, 8},  // method -1: nothing changes
        {60, 1, 60, 8},            // method 1: the loss only
        {100, 3, 100, 3},          // five of eight fall, three remain
        {150, 3, 100, 3},          // capped at 100
        {40, 3, 40, 6},            // (8 - 3) * 40 / 100 = 2
    };
    for (const HitCase& c : cases) {
        TestPicture* p = Place(new TestPicture(TestPicture::Foot, 1005, 1));
        // Sets the number alone and fells nobody. The 40 percent case therefore still fells two
        // figures, counted from the whole loss and not from the rise from 20 to 40.
        p->SetLoss(20);
        Play(*p, Hit(c.percent, c.method));
        EXPECT_EQ(p->GetLossPercent(), c.loss) << c.percent << "/" << c.method;
        EXPECT_EQ(Standing(*p), c.standing) << c.percent << "/" << c.method;
        // Fallen figures ended as bodies (state 2), none is left falling.
        for (int i = 0; i < p->GetFigureCount(); ++i) EXPECT_NE(p->GetFigureState(static_cast<std::int16_t>(i)), 1);
        // Falling bodies play as loose sprites, so an empty list shows that every fall has played
        // to its end.
        EXPECT_TRUE(p->LooseSprites().IsEmpty());
    }
}

TEST_F(BaseCommandsTest, BothPicturesOfAUnitChooseTheSameCasualties) {
    TestPicture* a = Place(new TestPicture(TestPicture::Foot, 1005, 1));
    TestPicture* b = Place(new TestPicture(TestPicture::Foot, 1005, 1));
    // The pictures now differ only in the view they belong to, which must not influence who falls.
    b->SetViewIndex(1);
    Play(*a, Hit(60, 3));
    Play(*b, Hit(60, 3));
    std::vector<int> fa, fb;
    for (int i = 0; i < 8; ++i) {
        fa.push_back(a->GetFigureState(static_cast<std::int16_t>(i)));
        fb.push_back(b->GetFigureState(static_cast<std::int16_t>(i)));
    }
    // Compares state by figure index, so equal counts with different figures down would fail. At
    // 60 percent, 5 * 60 / 100 = 3 fall and five stand.
    EXPECT_EQ(fa, fb);
    EXPECT_EQ(Standing(*a), 5);
    // A later, smaller hit fells no one more.
    Play(*a, Hit(40, 3));
    // A loss of 40 percent asks for two down and three already are, so the hit adds none.
    EXPECT_EQ(Standing(*a), 5);
}

TEST_F(BaseCommandsTest, ATurnMovesEveryFigureToItsSlotForTheNewFacing) {
    TestPicture* p = Place(new TestPicture(TestPicture::Foot, 1005, 1));
    // Only the starting tick runs, which leaves the figure's events in its queue to be read below.
    Play(*p, Turn(East), false);
    EXPECT_EQ(p->GetFacing(), 3u);
    VhSprite* f = p->GetFigureSprite(0);
    const std::int16_t slot = p->GetFigureSlot(0);
    // The expected target is looked up by the figure's own slot and the layout direction for
    // facing 3 (east), so the test holds no coordinates of its own.
    const Point3D to = p->GetSlotOffsets(slot)[p->LayoutDirectionFor(3)];
    const auto events = Describe(*f);
    // Turning from north to any facing but north-east passes through north-west: 20000 / 83.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(std::count(events.begin(), events.end(), "cue 10"), 1);
    EXPECT_EQ(events.back(), "cue 11");
    // The queue ends with the turning run, the standing frame and cue 11, so the run is third from
    // last. The size assertion above keeps this index from wrapping below zero.
    const std::string turn = events[events.size() - 3];
    // The nested finds locate the third space, which cuts the line after "type hex x,y" and leaves
    // time and frames to the next check.
    EXPECT_EQ(turn.substr(0, turn.find(' ', turn.find(' ', turn.find(' ') + 1) + 1)),
              "0 1005 " + std::to_string(to.x) + "," + std::to_string(to.y));
    EXPECT_NE(turn.find(" 240 NW:0"), std::string::npos) << turn;
    // The standing frame is the facing less one: east is facing 3, hence frame 2.
    EXPECT_NE(events[events.size() - 2].find("Standing:2"), std::string::npos);
    // Played out, the figure stands where the new facing puts it.
    Play(*p, Named("HideAllSprites"));
    // The turn was still at the head of the queue when the hide was added, so the previous call
    // played both, in that order, before this show is queued.
    Play(*p, Named("ShowAllSprites"));
    EXPECT_EQ(f->GetCurrentFrame(), FrameInfo("Standing", 2));
    EXPECT_FALSE(f->IsHidden());
}

TEST_F(BaseCommandsTest, ATurnToTheSameFacingPlaysNothing) {
    TestPicture* p = Place(new TestPicture(TestPicture::Foot, 1005, 3));
    Play(*p, Turn(East), false);
    // A command with nothing to animate is finished in the tick that starts it, so the queue is
    // empty even though only one tick ran.
    EXPECT_TRUE(p->Commands().IsEmpty());
    EXPECT_TRUE(Describe(*p->GetFigureSprite(0)).empty());
}

// Each hold makes the picture pass over one move. Two holds use up the first two moves, after
// which the counter is back at 0 and the picture still stands in 1005, where the third route
// begins.
TEST_F(BaseCommandsTest, HeldMovesWaitAndTheThirdIsPlayed) {
    TestPicture* p = Place(new TestPicture(TestPicture::Foot, 1005, 1));
    p->HoldNextMove();
    p->HoldNextMove();
    Play(*p, Move({1005, 1004}));
    Play(*p, Move({1004, 1003}));
    EXPECT_EQ(p->GetHex(), 1005);
    EXPECT_EQ(p->MovesToSkip(), 0);
    Play(*p, Move({1005, 1006}));
    EXPECT_EQ(p->GetHex(), 1006);
}

TEST_F(BaseCommandsTest, AnEmptyRouteStaysInTheCommandsHex) {
    TestPicture* p = Place(new TestPicture(TestPicture::Foot, 1005, 1));
    Play(*p, Move({}, 1007));
    EXPECT_EQ(p->GetHex(), 1007);
}

TEST_F(BaseCommandsTest, EliminationWithoutDeathsHidesEveryFigureAndTakesTheFlag) {
    TestPicture* p = Place(new TestPicture(TestPicture::Foot, 1005, 1));
    // Kept to compare addresses with the listener's record of destroyed sprites; it must not be
    // dereferenced once the command has played.
    Sprite* theFlag = p->GetFlag();
    ASSERT_NE(theFlag, nullptr);
    Play(*p, Named("UnitEliminated", new Container<short>(0)));
    EXPECT_EQ(p->GetFlag(), nullptr);
    EXPECT_NE(std::find(listener.destroyed.begin(), listener.destroyed.end(), theFlag), listener.destroyed.end());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p->GetFigureState(static_cast<std::int16_t>(i)), 2) << i;
        // An eliminated figure may have no sprite left, which is accepted; one that is still there
        // must be hidden.
        if (VhSprite* s = p->GetFigureSprite(static_cast<std::int16_t>(i))) {
            EXPECT_TRUE(s->IsHidden()) << i;
        }
    }
    EXPECT_EQ(p->GetLossPercent(), 0);
    // Later commands find nothing to play and are still finished.
    Play(*p, Turn(South));
    EXPECT_TRUE(p->Commands().IsEmpty());
}

TEST_F(BaseCommandsTest, FlagCommands) {
    TestPicture* p = Place(new TestPicture(TestPicture::Foot, 1005, 1));
    VhSprite* f = p->GetFlag();
    ASSERT_NE(f, nullptr);
    Play(*p, Named("DropFlags"));
    EXPECT_TRUE(f->IsHidden());
    Play(*p, Named("RaiseFlags"), false);
    // Raising may show up either as the flag being among the animating sprites or as events still
    // waiting in its queue, so one of the two is enough.
    EXPECT_TRUE(p->AnimatingSprites().Contains(f) || !Describe(*f).empty());
}

TEST_F(BaseCommandsTest, HideAndShowAllSprites) {
    TestPicture* p = Place(new TestPicture(TestPicture::Foot, 1005, 1));
    Play(*p, Named("HideAllSprites"));
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(p->GetFigureSprite(static_cast<std::int16_t>(i))->IsHidden());
    EXPECT_TRUE(p->GetFlag()->IsHidden());
    Play(*p, Named("ShowAllSprites"));
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(p->GetFigureSprite(static_cast<std::int16_t>(i))->IsHidden());
}

TEST_F(BaseCommandsTest, UnitRemovedHidesFiguresAndFlag) {
    TestPicture* p = Place(new TestPicture(TestPicture::Foot, 1005, 1));
    Play(*p, Named("UnitRemoved"));
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(p->GetFigureSprite(static_cast<std::int16_t>(i))->IsHidden());
    EXPECT_TRUE(p->GetFlag()->IsHidden());
}

} // namespace
} // namespace pictest

namespace pictest {
namespace {

// Gives the tests a way to call CombatDirections with a plain list of enemy hexes. The picture is
// fixed in hex 1005 facing north, so directions relative to it equal map directions.
class CombatPicture : public TestPicture {
public:
    CombatPicture() : TestPicture(TestPicture::Foot, 1005, 1) {}
    std::vector<std::int16_t> Directions(std::initializer_list<short> enemies) {
        List<short> l;
        for (short h : enemies) l.AddTail(h);
        return CombatDirections(&l);
    }
};

TEST_F(BaseCommandsTest, EngagedDirectionsFollowTheFiguresPreferences) {
    // Held by its own type because Directions is declared in this class and not in TestPicture.
    auto* p = new CombatPicture();
    Place(p);
    // An enemy to the front right: relative direction 2 for every figure whose row ranks it.
    auto d = p->Directions({HexNeighbour(1005, 2), 1305});
    // The result has one entry per figure. The distant enemy in 1305 changes nothing, as only
    // adjacent hexes engage.
    EXPECT_EQ(d, (std::vector<std::int16_t>{2, 2, 2, 2, 2, 2, 2, 2}));
    // Front left and front right together count as the front.
    d = p->Directions({HexNeighbour(1005, 2), HexNeighbour(1005, 8)});
    EXPECT_EQ(d, (std::vector<std::int16_t>{1, 1, 1, 1, 1, 1, 1, 1}));
    // An enemy behind (south), which only the rear ranks may face.
    d = p->Directions({HexNeighbour(1005, 6)});
    // Figures 4 and 5 turn to direction 6; a 0 means that the figure is not engaged.
    EXPECT_EQ(d, (std::vector<std::int16_t>{0, 0, 0, 0, 6, 6, 0, 0}));
    // No enemy adjacent: no figure is engaged.
    EXPECT_EQ(p->Directions({1305}), std::vector<std::int16_t>(8, 0));
}

TEST_F(BaseCommandsTest, CombatWithoutAnimationFellsTheLossesAndStepUpsCloseTheRanks) {
    for (bool engaged : {true, false}) {
        TestPicture* p = Place(new TestPicture(TestPicture::Foot, 1005, 1));
        // The combat command carries only enemy hexes, so the losses come from this value: 100
        // percent fells five and leaves three.
        p->SetLoss(100);
        List<short> enemies;
        enemies.AddTail(engaged ? HexNeighbour(1005, 2) : static_cast<short>(1305));
        Play(*p, LogicalCommandInfo(0, new Container<List<short>>(enemies), 0, RegisterMessage("CombatDontAnimate"), BusMessage()));
        EXPECT_EQ(Standing(*p), 3) << engaged;
        std::set<int> slots;
        for (int i = 0; i < 8; ++i) {
            if (p->GetFigureState(static_cast<std::int16_t>(i)) != 0) continue;
            const int slot = p->GetFigureSlot(static_cast<std::int16_t>(i));
            EXPECT_GE(slot, 0) << i;
            // insert reports false in second for a slot already taken, so this fails when closing
            // the ranks puts two standing figures in one place.
            EXPECT_TRUE(slots.insert(slot).second) << "two figures in slot " << slot;
        }
        EXPECT_TRUE(p->LooseSprites().IsEmpty());
    }
}

TEST_F(BaseCommandsTest, ARoutWithoutRoutArtOnlyLowersTheFlag) {
    TestPicture* p = Place(new TestPicture(TestPicture::Foot, 1005, 1));
    List<short> route;
    route.AddTail(1005);
    route.AddTail(1004);
    Play(*p, LogicalCommandInfo(0, new Container<List<short>>(route), 0, RegisterMessage("TerminalRout"), BusMessage()));
    // The route leads to 1004, yet the picture must not move along it.
    EXPECT_EQ(p->GetHex(), 1005);
    EXPECT_TRUE(p->GetFlag()->IsHidden());
    // Not routed: the flag can still be raised.
    Play(*p, Named("RaiseFlags"), false);
    // Only one tick has run, so any one sign of activity is enough: a command still queued, a
    // sprite animating or events waiting on the flag.
    EXPECT_FALSE(p->Commands().IsEmpty() && p->AnimatingSprites().IsEmpty() && Describe(*p->GetFlag()).empty());
}

} // namespace
} // namespace pictest

namespace pictest {
namespace {

// The hex both places the picture and seeds the draws; fallen lists the expected figure indices in
// ascending order.
struct CasualtyCase {
    short hex;
    std::uint16_t percent;
    std::vector<int> fallen;
};

// The figures chosen are those of the draws seeded with the hex (x -> x * 16807 mod 2^32 mod
// 1195914823), so both pictures of a unit, and a replay, lose the same men.
TEST_F(BaseCommandsTest, CasualtiesAreChosenByDrawsSeededWithTheHex) {
    // The list lengths follow the loss rule: 40 percent gives 2, 100 gives 5 and 60 gives 3. For
    // hex 1005 the two figures lost at 40 percent are also among the five lost at 100.
    const CasualtyCase cases[] = {{1005, 40, {0, 5}}, {1005, 100, {0, 3, 4, 5, 7}}, {2211, 60, {0, 1, 3}}};
    for (const CasualtyCase& c : cases) {
        TestPicture* p = Place(new TestPicture(TestPicture::Foot, c.hex, 1));
        Play(*p, Hit(c.percent, 3));
        std::vector<int> fallen;
        for (int i = 0; i < 8; ++i)
            if (p->GetFigureState(static_cast<std::int16_t>(i)) != 0) fallen.push_back(i);
        EXPECT_EQ(fallen, c.fallen) << c.hex << " " << c.percent;
    }
}

} // namespace
} // namespace pictest

namespace pictest {
namespace {

TEST_F(BaseCommandsTest, RestoredCohesionBringsFiguresBackIntoFreeSlots) {
    TestPicture* p = Place(new TestPicture(TestPicture::Foot, 1005, 1));
    Play(*p, Hit(100, 3));
    ASSERT_EQ(Standing(*p), 3);
    // Taken after the hit, so that only sprites made by the restoring command are counted below.
    const std::size_t created = listener.created.size();
    Play(*p, Named("RestoreCohesion", new Container<short>(40)));
    // (8 - 3) * 40 / 100 = 2 stay down.
    EXPECT_EQ(Standing(*p), 6);
    EXPECT_EQ(p->GetLossPercent(), 40);
    // Five were down and two stay down, so three figures return, each with one newly created
    // sprite.
    EXPECT_EQ(listener.created.size(), created + 3);
    std::set<int> slots;
    for (int i = 0; i < 8; ++i) {
        if (p->GetFigureState(static_cast<std::int16_t>(i)) != 0) continue;
        VhSprite* s = p->GetFigureSprite(static_cast<std::int16_t>(i));
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->IsHidden());
        // Returning figures must take slots that no standing figure holds; a repeated slot makes
        // the insertion report false.
        EXPECT_TRUE(slots.insert(p->GetFigureSlot(static_cast<std::int16_t>(i))).second) << i;
    }
    // A second hit of the same loss fells no one: the fallen count follows the restored loss.
    Play(*p, Hit(40, 3));
    EXPECT_EQ(Standing(*p), 6);
}

TEST_F(BaseCommandsTest, AnInsertedUnitStandsInItsNewHexAndFacing) {
    TestPicture* p = Place(new TestPicture(TestPicture::Foot, 1005, 1));
    // Hiding everything first makes the visibility checks below prove that the insertion itself
    // shows the figures and the flag.
    Play(*p, Named("HideAllSprites"));
    Play(*p, Named("UnitInserted", new Container<DIRECTION>(South), 1207));
    EXPECT_EQ(p->GetHex(), 1207);
    EXPECT_EQ(p->GetFacing(), 5u);
    for (int i = 0; i < 8; ++i) {
        VhSprite* s = p->GetFigureSprite(static_cast<std::int16_t>(i));
        EXPECT_EQ(s->GetHex(), 1207) << i;
        EXPECT_FALSE(s->IsHidden()) << i;
        // South is facing 5, so the standing frame is 4, one less than the facing.
        EXPECT_EQ(s->GetCurrentFrame(), FrameInfo("Standing", 4)) << i;
    }
    EXPECT_FALSE(p->GetFlag()->IsHidden());
}

} // namespace
} // namespace pictest

namespace pictest {
namespace {

TEST_F(BaseCommandsTest, ALeaderWithRaisedColoursCarriesThemIntoHisNewFacing) {
    TestPicture* p = new TestPicture(TestPicture::Leader, 1005, 1);
    p->SetKind(4);
    Place(p);
    ASSERT_EQ(p->GetFlag(), nullptr);
    Play(*p, Named("RaiseFlags"), false);
    // A turn clears the colours while the figure turns; finishing it gives them back to him.
    Play(*p, Turn(South), false);
    int ticks = 0;
    // Ticks by hand and stops as soon as the queue is empty, instead of running until the picture
    // is idle as Play does. The bound of 100 ticks ends the loop if the turn never finishes, and
    // the next check then fails.
    while (!p->Commands().IsEmpty() && ticks++ < 100) {
        clock += 50;
        p->Tick(clock, nullptr);
        DrainTasks();
    }
    EXPECT_TRUE(p->Commands().IsEmpty());
    // A leader has no separate flag sprite: while he carries the colours, the flag is his own
    // figure's sprite.
    EXPECT_EQ(p->GetFlag(), p->GetFigureSprite(0));
    // Without raised colours a turn leaves him without.
    Play(*p, Named("LowerFlags"), false);
    // The lowering was only started by the call before, so this one plays whatever remains of it
    // ahead of the turn.
    Play(*p, Turn(North));
    EXPECT_EQ(p->GetFlag(), nullptr);
}

} // namespace
} // namespace pictest
