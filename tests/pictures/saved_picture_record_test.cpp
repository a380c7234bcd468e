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
