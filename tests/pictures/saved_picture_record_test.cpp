// A picture record's frames are judged by art before any of it is applied, and the judging looks
// nothing up: a picture that has lost every figure judges the record's figures by its own art,
// and a flag's stem, cloth and shadow are judged by the flags' art, also in a record a picture
// without a flag would pass over.
#include "tests/pictures/pictures_fixture.h"
#include "ui/art_misses.h"

namespace pictest {
namespace {

using SavedPictureRecord = PictureLayerTest;

// Where the frame of the first sprite record naming `section` lies: the u16 length of the name.
std::size_t NameAt(const std::string& record, const std::string& section) {
    const std::string counted = std::string(1, static_cast<char>(section.size())) + std::string(1, '\0') + section;
    return record.find(counted);
}

// The frame's high byte set: frame 256 and more.
std::string WithFrameAbove255(std::string record, std::size_t nameAt) {
    const std::size_t n = static_cast<unsigned char>(record[nameAt]);
    record[nameAt + 2 + n + 1] = 1;
    return record;
}

// The section's last letter changed ("Shadow" -> "Shadox").
std::string WithNameChanged(std::string record, std::size_t nameAt) {
    const std::size_t n = static_cast<unsigned char>(record[nameAt]);
    char& last = record[nameAt + 1 + n];
    last = last == 'x' ? 'y' : 'x';
    return record;
}

bool Checks(VhPhysicalObject& p, const std::string& record) {
    SuperString s;
    s.Write(record.data(), static_cast<std::int32_t>(record.size()));
    return p.CheckSaved(s);
}

TEST_F(SavedPictureRecord, APictureThatLostEveryFigureJudgesTheRecordsFiguresByItsOwnArt) {
    auto* p = Place(new TestPicture(TestPicture::Foot, 12, 2));
    const std::string record = RecordOf(*p);
    auto* q = Place(new TestPicture(TestPicture::Foot, 30, 5));
    for (int i = 0; i < 8; ++i) q->Fall(i);
    for (std::int16_t i = 0; i < 8; ++i) ASSERT_EQ(q->GetFigureSprite(i), nullptr);
    const std::size_t at = NameAt(record, "Standing");
    ASSERT_NE(at, std::string::npos);

    const std::size_t before = ArtLookUpMissCount();
    EXPECT_TRUE(Checks(*q, record));
    for (const std::string& damaged : {WithFrameAbove255(record, at), WithNameChanged(record, at)}) {
        EXPECT_FALSE(Checks(*q, damaged));
        SuperString in;
        in.Write(damaged.data(), static_cast<std::int32_t>(damaged.size()));
        q->Load(in);
        EXPECT_TRUE(in.Failed());
        EXPECT_EQ(q->GetFigureSprite(0), nullptr) << "nothing of the record was taken";
    }
    EXPECT_EQ(ArtLookUpMissCount(), before) << "nothing was looked up";
}

TEST_F(SavedPictureRecord, EveryPartOfAFlagIsJudgedByTheFlagsArtWithNothingLookedUp) {
    auto* p = Place(new TestPicture(TestPicture::Base, 12, 2));
    ASSERT_NE(p->GetFlag(), nullptr);
    const std::string record = RecordOf(*p);
    // The same picture with its flag, and one of a kind that carries none.
    auto* withFlag = Place(new TestPicture(TestPicture::Base, 30, 5));
    auto* noFlag = new TestPicture(TestPicture::Base, 30, 5);
    noFlag->SetKind(5);
    Place(noFlag);
    ASSERT_EQ(noFlag->GetFlag(), nullptr);

    const std::size_t before = ArtLookUpMissCount();
    for (const char* section : {"Stem", "union", "Shadow"}) {
        const std::size_t at = NameAt(record, section);
        ASSERT_NE(at, std::string::npos) << section;
        for (const std::string& damaged : {WithFrameAbove255(record, at), WithNameChanged(record, at)})
            for (TestPicture* judge : {withFlag, noFlag}) {
                SCOPED_TRACE(std::string(section) + (judge == noFlag ? " (no flag)" : " (a flag)"));
                EXPECT_FALSE(Checks(*judge, damaged));
                SuperString in;
                in.Write(damaged.data(), static_cast<std::int32_t>(damaged.size()));
                judge->Load(in);
                EXPECT_TRUE(in.Failed());
            }
    }
    EXPECT_EQ(ArtLookUpMissCount(), before) << "nothing was looked up";
    // The intact record passes, and both take it without looking for anything in vain.
    for (TestPicture* judge : {withFlag, noFlag}) {
        EXPECT_TRUE(Checks(*judge, record));
        SuperString in;
        in.Write(record.data(), static_cast<std::int32_t>(record.size()));
        judge->Load(in);
        EXPECT_FALSE(in.Failed());
        EXPECT_EQ(in.Remaining(), 0);
    }
    EXPECT_EQ(ArtLookUpMissCount(), before);
}

} // namespace
} // namespace pictest

namespace pictest {
namespace {

using SavedPictureFields = PictureLayerTest;

void Put16(std::string& r, std::size_t at, std::uint16_t v) {
    r.at(at) = static_cast<char>(v & 0xFF);
    r.at(at + 1) = static_cast<char>(v >> 8);
}

void Put32(std::string& r, std::size_t at, std::uint32_t v) {
    Put16(r, at, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(r, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Every word of a picture's record (a picture of one figure and a flag) is held to the range the
// drawing and the commands rely on: a value outside refuses the record whole, the picture is left
// as it was built, and nothing is looked up.
TEST_F(SavedPictureFields, AWordOutsideItsRangeRefusesTheRecordWhole) {
    auto* p = Place(new TestPicture(TestPicture::Base, 12, 2));
    ASSERT_NE(p->GetFlag(), nullptr);
    const std::string record = RecordOf(*p);
    SuperString one;
    p->GetFigureSprite(0)->VhSprite::Save(one);
    // The base record's head is 12 bytes, the figure's present word 2; its sprite record follows.
    const std::size_t sprite = 14, L = static_cast<std::size_t>(one.Length()), after = sprite + L;
    const struct {
        const char* what;
        std::size_t at;
        int bytes;
        std::uint32_t value;
    } cases[] = {
        {"facing 0", 2, 4, 0},
        {"facing 9", 2, 4, 9},
        {"a figure's present word 2", 12, 2, 2},
        {"a sprite's redraw 2", sprite + 20, 2, 2},
        {"a sprite's draw mode 7", sprite + 22, 4, 7},
        {"a sprite's hidden word 2", sprite + 28, 2, 2},
        {"a sprite's frame -2", after - 10, 2, 0xFFFE},
        {"a sprite's sounds word 2", after - 6, 2, 2},
        {"a sprite's played word 2", after - 4, 2, 2},
        {"a sprite's pointer word 2", after - 2, 2, 2},
        {"a figure's loose word 2", after, 2, 2},
        {"a figure's place past the formation", after + 2, 2, 1},
        {"a figure's place -2", after + 2, 2, 0xFFFE},
        {"the last turn's facing 9", after + 4, 4, 9},
        {"the flag's shift 6", after + 8, 2, 6},
        {"the flag's shift -6", after + 8, 2, 0xFFFA},
        {"the flag lifted from its hex's ground", after + 10, 2, 1},
        {"a walking sequence past the art's sections", after + 14, 2, 0x7FFF},
        {"a flag sequence past the art's sections", after + 16, 2, 0x7FFF},
        {"more fallen than figures", after + 18, 2, 2},
        {"fallen -1", after + 18, 2, 0xFFFF},
        {"a loss of 101 percent", after + 24, 2, 101},
        {"a loss of -1 percent", after + 24, 2, 0xFFFF},
        {"destroyed 2", after + 30, 2, 2},
        {"routed 2", after + 32, 2, 2},
        {"the flag's dropped word 2", after + 34, 2, 2},
        {"a figure's state 3", after + 36, 2, 3},
        {"the flag's present word 2", after + 38, 2, 2},
    };
    // The unchanged record passes: the places are the ones written.
    ASSERT_TRUE(Checks(*p, record));
    const std::size_t misses = ArtLookUpMissCount(), skipped = VhSprite::SkippedFigureCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = record;
        if (c.bytes == 2) Put16(damaged, c.at, static_cast<std::uint16_t>(c.value));
        else Put32(damaged, c.at, c.value);
        ASSERT_NE(damaged, record);
        EXPECT_FALSE(Checks(*p, damaged));
        SuperString in;
        in.Write(damaged.data(), static_cast<std::int32_t>(damaged.size()));
        p->Load(in);
        EXPECT_TRUE(in.Failed());
        EXPECT_EQ(p->GetFacing(), 2u) << "nothing of the record was taken";
    }
    EXPECT_EQ(ArtLookUpMissCount(), misses);
    EXPECT_EQ(VhSprite::SkippedFigureCount(), skipped);
    EXPECT_EQ(RecordOf(*p), record) << "the picture is as it was built";
}

// A picture's hex places its figures and its flag, and each sprite's hex is where its screen point
// is taken from; a hex without a block has no origin and draws at the map's corner. On a map of 10
// columns and 20 rows, a record is taken with every hex the program writes: a unit's hex on the
// map or none (0xFFFF, a unit sent back to where it had none; a unit not yet arrived keeps its
// scenario hex, which is the map's), a figure's or a flag's also beside the map, where a figure
// that dropped out at the edge walked in earlier builds (each standing at its hex's place there).
// Any other hex refuses the record whole, among them those that adding to a hex's number takes for
// a neighbour: row 99 of a column is not beside its row 0 (599 - 99 = 500), nor row 99 of the
// column before (499 + 1 = 500).
TEST_F(SavedPictureFields, EveryHexTheProgramWritesIsTakenAndAHexOffTheMapRefusesTheRecordWhole) {
    for (auto& view : views)
        for (auto& zoom : view.zooms) {
            zoom->columns = 10;
            zoom->rows = 20;
        }
    SuperString one;
    Place(new TestPicture(TestPicture::Base, 12, 2))->GetFigureSprite(0)->VhSprite::Save(one);
    // The record's hex leads it; the figure's sprite record starts at 14 with its value, then its
    // hex; the flag's stem record follows the flag's present word.
    const std::size_t unit = 0, figure = 14 + 2, flag = 14 + static_cast<std::size_t>(one.Length()) + 40 + 2;
    // A sprite record's places moved from one hex to another as the program places a sprite
    // there: its offset from the hex's place kept at every zoom (its position, and each zoom's
    // place and move's start). `at` is where the sprite's record starts.
    const auto movePlaces = [](std::string& r, std::size_t at, int from, int to) {
        const auto get = [&](std::size_t k) {
            return static_cast<std::int16_t>(static_cast<unsigned char>(r.at(k)) | static_cast<unsigned char>(r.at(k + 1)) << 8);
        };
        const auto shift = [&](std::size_t k, int by) { Put16(r, k, static_cast<std::uint16_t>(get(k) + by)); };
        const Point full = Origin(to, 0) - Origin(from, 0);
        shift(at + 4, full.x);
        shift(at + 6, full.y);
        for (std::size_t z = 0; z < 3; ++z) {
            const Point by = Origin(to, static_cast<int>(z)) - Origin(from, static_cast<int>(z));
            for (std::size_t k : {at + 30 + 8 * z, at + 34 + 8 * z}) {
                shift(k, by.x);
                shift(k + 2, by.y);
            }
        }
    };
    const struct {
        const char* what;
        std::size_t at;
        std::uint16_t hex;
        bool taken;
    } cases[] = {
        {"a unit on the map's first hex", unit, 0, true},
        {"a unit on the map's last hex", unit, 919, true},
        {"a unit sent away", unit, 0xFFFF, true},
        {"a unit one column past the map", unit, 1005, false},
        {"a unit one row past the map", unit, 20, false},
        {"a unit far off the map", unit, 5050, false},
        {"a unit at hex -2", unit, 0xFFFE, false},
        {"a unit at the largest hex number", unit, 0x7FFF, false},
        {"a figure on the map", figure, 919, true},
        {"a figure walked off the last column", figure, 1019, true},
        {"a figure walked off the last row", figure, 20, true},
        {"a figure walked off the last column's last row", figure, 1020, true},
        {"a figure in row 99 of the first column", figure, 99, false},
        {"a figure in row 99 of a column (599 - 99 = 500)", figure, 599, false},
        {"a figure in row 99 of the column before (499 + 1 = 500)", figure, 499, false},
        {"a figure in row 98 of a column", figure, 598, false},
        {"a figure in row 99 of the column past the map", figure, 1099, false},
        {"a figure of a unit sent away", figure, 0xFFFF, true},
        {"a figure two columns past the map", figure, 1105, false},
        {"a figure two rows past the map", figure, 21, false},
        {"a figure far off the map", figure, 5050, false},
        {"a figure at hex -2", figure, 0xFFFE, false},
        {"a flag on the map", flag, 0, true},
        {"a flag beside the map", flag, 1000, true},
        {"a flag in row 99 of a column", flag, 999, false},
        {"a flag far off the map", flag, 3000, false},
        {"a flag at hex -100", flag, 0xFF9C, false},
    };
    const std::size_t misses = ArtLookUpMissCount(), skipped = VhSprite::SkippedFigureCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* p = Place(new TestPicture(TestPicture::Base, 12, 2));
        ASSERT_NE(p->GetFlag(), nullptr);
        const std::string record = RecordOf(*p);
        ASSERT_EQ(static_cast<unsigned char>(record.at(c.at)) | static_cast<unsigned char>(record.at(c.at + 1)) << 8, 12)
            << "the field is the hex the picture stands in";
        std::string changed = record;
        Put16(changed, c.at, c.hex);
        // A sprite in another hex stands by that hex's place, as the program places it there.
        if (c.at != unit) movePlaces(changed, c.at - 2, 12, static_cast<std::int16_t>(c.hex));
        EXPECT_EQ(Checks(*p, changed), c.taken);
        SuperString in;
        in.Write(changed.data(), static_cast<std::int32_t>(changed.size()));
        p->Load(in);
        EXPECT_EQ(in.Failed(), !c.taken);
        if (c.taken) {
            EXPECT_EQ(RecordOf(*p), changed) << "the record is taken as written";
        } else {
            EXPECT_EQ(RecordOf(*p), record) << "nothing of the record was taken";
        }
    }
    EXPECT_EQ(ArtLookUpMissCount(), misses);
    EXPECT_EQ(VhSprite::SkippedFigureCount(), skipped);
}

// The figures stand in frame facing - 1 of "Standing": a picture turned to any of the eight
// facings shows every figure, and its record is taken; a picture made with no facing (0) shows a
// blank figure, which is counted as an art miss would be.
TEST_F(SavedPictureFields, EveryFacingShowsItsFiguresAndNoFacingIsCountedAsAHiddenFigure) {
    const std::string record = RecordOf(*Place(new TestPicture(TestPicture::Foot, 12, 2)));
    for (std::uint32_t f = 1; f <= 8; ++f) {
        SCOPED_TRACE(f);
        const std::size_t misses = ArtLookUpMissCount(), skipped = VhSprite::SkippedFigureCount();
        auto* p = Place(new TestPicture(TestPicture::Foot, 30, f));
        for (std::int16_t i = 0; i < 8; ++i) ASSERT_NE(p->GetFigureSprite(i)->GetImage(0), nullptr);
        std::string turned = record;
        Put32(turned, 2, f);
        EXPECT_TRUE(Checks(*p, turned));
        SuperString in;
        in.Write(turned.data(), static_cast<std::int32_t>(turned.size()));
        p->Load(in);
        EXPECT_FALSE(in.Failed());
        EXPECT_EQ(p->GetFacing(), f);
        EXPECT_EQ(ArtLookUpMissCount(), misses);
        EXPECT_EQ(VhSprite::SkippedFigureCount(), skipped);
    }
    const std::size_t skipped = VhSprite::SkippedFigureCount();
    auto* blank = Place(new TestPicture(TestPicture::Base, 40, 0));
    EXPECT_EQ(blank->GetFigureSprite(0)->GetImage(0), nullptr);
    EXPECT_EQ(VhSprite::SkippedFigureCount(), skipped + 1);
}

} // namespace
} // namespace pictest
