// A shock taken by the musket-armed pictures of the unit types (medium infantry, and cavalry on
// horseback and on foot): every figure with an enemy beside it backs away from him, fires, and
// its ball flies in an arc into the enemy's hex; the casualties fire too and then fall, and a
// rear figure steps into the place of a front comrade who fell.
#include "tests/pictures/unit_pictures_fixture.h"

namespace pictest {
namespace {

struct MusketShock {
    const char* what;
    const char* type;
    bool mounted;
    std::uint32_t facing;
    std::vector<short> enemies;
    // Figures lost to the 60 percent loss the unit takes before the shock.
    int casualties;
    // The rear figure that closes up behind front figure i is figure i + rank.
    int rank;
};

void PrintTo(const MusketShock& c, std::ostream* os) { *os << c.what; }

// The compass step of a facing name ("N" ... "NW"), screen y growing downwards.
Point CompassStep(const std::string& name) {
    static const std::map<std::string, Point> steps = {{"N", {0, -1}}, {"NE", {1, -1}}, {"E", {1, 0}},   {"SE", {1, 1}},
                                                       {"S", {0, 1}},  {"SW", {-1, 1}}, {"W", {-1, 0}}, {"NW", {-1, -1}}};
    const auto it = steps.find(name);
    return it == steps.end() ? Point(0, 0) : it->second;
}

int Sign(int v) { return (v > 0) - (v < 0); }

bool IsFireRow(const std::string& sequence) { return sequence.size() >= 2 && sequence[0] == 'M' && CompassStep(sequence.substr(1)) != Point(0, 0); }
bool IsMeleeRow(const std::string& sequence) { return sequence.size() >= 2 && sequence[0] == 'C' && CompassStep(sequence.substr(1)) != Point(0, 0); }

class MusketShockTest : public UnitPicturesTest, public ::testing::WithParamInterface<MusketShock> {};

TEST_P(MusketShockTest, FiguresStepBackFireIntoTheEnemyHexAndTheirCasualtiesFall) {
    const MusketShock& c = GetParam();
    VhPhysicalObject* p = Unit(c.type, c.facing);
    ASSERT_NE(p, nullptr);
    auto* musket = dynamic_cast<PMusket*>(p);
    ASSERT_NE(musket, nullptr);
    if (c.mounted) {
        p->QueueMessage(Named("CavalryMountNA", nullptr, 1));
        ASSERT_GT(Run(*p), 0);
        ASSERT_TRUE(dynamic_cast<PMountedMusket*>(p)->Mounted());
    }
    p->QueueMessage(Named("CohesionHit", new Container<MethodOfDeathStruct>(MethodOfDeathStruct(60, 1, 0)), 2));
    ASSERT_GT(Run(*p), 0);

    const int n = p->GetFigureCount();
    std::vector<Point> place(n);
    std::vector<std::int16_t> slot(n);
    for (int i = 0; i < n; ++i) {
        VhSprite* s = p->GetFigureSprite(static_cast<std::int16_t>(i));
        ASSERT_NE(s, nullptr);
        place[i] = s->GetZoomPosition(0);
        slot[i] = p->GetFigureSlot(static_cast<std::int16_t>(i));
    }
    // What each figure showed, in order, and where it stood while it fired; where each ball flew.
    std::vector<std::vector<std::string>> shown(n);
    std::vector<std::vector<Point>> firedFrom(n);
    std::vector<bool> ballFlew(n, false);
    std::vector<Point> ballLanded(n);
    List<short> enemies;
    for (short e : c.enemies) enemies.AddTail(e);
    p->QueueMessage(Command(RegisterMessage("CombatAnimate"), new Container<List<short>>(enemies), 3, 1005));
    DrainTasks();
    const int ran = Run(*p, nullptr, nullptr, [&](int) {
        for (int i = 0; i < n; ++i) {
            if (VhSprite* s = p->GetFigureSprite(static_cast<std::int16_t>(i)); s && !s->IsHidden()) {
                const std::string sequence = SequenceOf(ImageName(*s));
                if (!sequence.empty() && (shown[i].empty() || shown[i].back() != sequence)) shown[i].push_back(sequence);
                if (IsFireRow(sequence)) firedFrom[i].push_back(s->GetZoomPosition(0));
            }
            if (VhSprite* b = musket->GetBall(static_cast<std::int16_t>(i)); b && !b->IsHidden() && SequenceOf(ImageName(*b)) == "Ball") {
                ballFlew[i] = true;
                ballLanded[i] = b->GetZoomPosition(0);
            }
        }
    });
    ASSERT_GT(ran, 0);
    EXPECT_EQ(answers.answers[3], 1);

    int fell = 0;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("figure " + std::to_string(i));
        std::string seen;
        for (const std::string& s : shown[i]) seen += s + ",";
        // No melee: every figure fires from its row of the direction it fires in.
        const auto fire = std::find_if(shown[i].begin(), shown[i].end(), IsFireRow);
        ASSERT_NE(fire, shown[i].end()) << seen;
        EXPECT_EQ(std::count_if(shown[i].begin(), shown[i].end(), IsMeleeRow), 0) << seen;
        const std::string direction = fire->substr(1);
        // Before it fires the figure walks backwards with the walk of that direction.
        EXPECT_NE(std::find(shown[i].begin(), fire, direction), fire) << seen;
        // It fires from a step back, away from the side it fires at.
        ASSERT_FALSE(firedFrom[i].empty());
        const Point back = firedFrom[i].front() - place[i];
        const Point toward = CompassStep(direction);
        EXPECT_TRUE(back != Point(0, 0)) << seen;
        if (toward.x != 0) EXPECT_EQ(Sign(back.x), -toward.x) << seen;
        if (toward.y != 0) EXPECT_EQ(Sign(back.y), -toward.y) << seen;
        // Its ball flies into an enemy's hex, far from its own.
        ASSERT_TRUE(ballFlew[i]);
        const auto near = [&](short hex, int reach) {
            const Point o = Origin(hex, 0);
            return std::abs(ballLanded[i].x - o.x) <= reach && std::abs(ballLanded[i].y - o.y) <= reach;
        };
        EXPECT_TRUE(std::any_of(c.enemies.begin(), c.enemies.end(), [&](short e) { return near(e, 200); }))
            << "landed at " << ballLanded[i].x << "," << ballLanded[i].y;
        EXPECT_FALSE(near(1005, 500));
        // A casualty fires its ball too, then falls.
        const auto death = std::find(shown[i].begin(), shown[i].end(), std::string("General"));
        if (death != shown[i].end()) {
            ++fell;
            EXPECT_LT(fire - shown[i].begin(), death - shown[i].begin()) << seen;
            EXPECT_NE(p->GetFigureState(static_cast<std::int16_t>(i)), 0);
        } else {
            EXPECT_EQ(p->GetFigureState(static_cast<std::int16_t>(i)), 0);
        }
    }
    EXPECT_EQ(fell, c.casualties);
    // The shock is heard: the unit's sounding ball fires as a volley's does, once.
    EXPECT_EQ(Heard("musfire1"), 1);
    // A rear figure that survives takes the place of the front comrade who fell before it.
    for (int i = 0; i + c.rank < n && i < c.rank; ++i) {
        if (p->GetFigureState(static_cast<std::int16_t>(i)) == 0 || p->GetFigureState(static_cast<std::int16_t>(i + c.rank)) != 0) continue;
        EXPECT_EQ(p->GetFigureSlot(static_cast<std::int16_t>(i + c.rank)), slot[i]) << "figure " << i + c.rank;
    }
}

// Hex 1005's neighbours in the picture's compass: 904 north-east, 905 north-west, 1105 south-west.
INSTANTIATE_TEST_SUITE_P(
    Table, MusketShockTest,
    ::testing::Values(MusketShock{"MediumInfantryAtAHexAhead", "Union Medium Infantry", false, 1, {904}, 3, 4},
                      MusketShock{"MediumInfantryBetweenTwoHexesAhead", "Union Medium Infantry", false, 1, {904, 905}, 3, 4},
                      MusketShock{"MediumInfantryFacingSouth", "Confederate Medium Infantry", false, 5, {1105}, 3, 4},
                      MusketShock{"CavalryOnHorseback", "Union Cavalry", true, 1, {904}, 2, 3},
                      MusketShock{"CavalryBetweenTwoHexesAhead", "Union Cavalry", true, 1, {904, 905}, 2, 3},
                      MusketShock{"CavalryOnFoot", "Union Cavalry", false, 1, {904}, 2, 3}),
    [](const ::testing::TestParamInfo<MusketShock>& info) { return std::string(info.param.what); });

} // namespace
} // namespace pictest
