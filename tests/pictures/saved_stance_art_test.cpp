// A battery draws from its limbered or its unlimbered art, and a cavalry regiment from its mounted
// or its dismounted art, as its record's stance words say. A save made while a battery fires (its
// figure showing a picture of the firing sequences, which only the unlimbered art has) or a rider
// rears (the rearing sequences only the mounted art has) opens in the picture the battle builds
// afresh, whatever stance that picture was built in: the record's frames are judged by the art
// of the record's stance and drawn from it, with nothing looked for in vain. A frame the record's
// own stance's art lacks is still refused.
#include "tests/pictures/unit_pictures_fixture.h"
#include "ui/art_misses.h"

namespace pictest {
namespace {

class SavedStanceArt : public UnitPicturesTest {
protected:
    // The limbered batteries fire nothing and the foot soldiers rear on no horse: their art lacks
    // the firing ("M") and the rearing ("R") sequences the unlimbered and mounted art hold.
    std::vector<datagen::ArtIndexEntry> ExtraArt() override {
        std::vector<datagen::ArtIndexEntry> entries;
        int k = 0;
        for (const char* name : kFigureLibraries) {
            const std::string title = name;
            Sequences seqs = FigureSequences();
            const bool limbered = title.find(" Limbered") != std::string::npos, foot = title.find("Infantry") != std::string::npos;
            if (limbered || foot) {
                const std::string lacking = limbered ? "M" : "R";
                seqs.erase(std::remove_if(seqs.begin(), seqs.end(),
                                          [&](const auto& s) {
                                              return s.first.size() <= lacking.size() + 2 && s.first.rfind(lacking, 0) == 0;
                                          }),
                           seqs.end());
            }
            for (int z = 0; z < 3; ++z) {
                const std::string file = "SA" + std::to_string(k) + "_" + std::to_string(z) + ".QIF";
                EXPECT_TRUE(datagen::WriteLibrary(data.Data() + "/" + file, figures::SequencesArt(title, z, seqs)));
                entries.push_back({file, title + figures::Suffix(z)});
            }
            ++k;
        }
        return entries;
    }

    static bool Checks(VhPhysicalObject& p, const std::string& record) {
        SuperString s;
        s.Write(record.data(), static_cast<std::int32_t>(record.size()));
        return p.CheckSaved(s);
    }
    // Where a picture's record holds the base picture's (last in it): its hex, facing, figure
    // count, then its two stance words.
    static std::size_t BaseRecordAt(VhPhysicalObject& p, const std::string& record) {
        SuperString base;
        p.VhPhysicalObject::Save(base);
        return record.size() - static_cast<std::size_t>(base.Length());
    }
    // Loads the record: whether it was taken.
    static bool Loads(VhPhysicalObject& p, const std::string& record) {
        SuperString s;
        s.Write(record.data(), static_cast<std::int32_t>(record.size()));
        p.Load(s);
        return !s.Failed();
    }
};

TEST_F(SavedStanceArt, ABatterySavedWhileFiringOpensInABatteryBuiltLimbered) {
    auto* firing = dynamic_cast<PArtillery*>(Unit("Union Iron Battery", 4));
    ASSERT_NE(firing, nullptr);
    ASSERT_FALSE(firing->Limbered());
    // Its figure shows a picture of a firing sequence, as the battery's saved half way through
    // its bombardment.
    firing->GetFigureSprite(0)->SetFrame(FrameInfo("MSE", 17));
    ASSERT_EQ(ImageName(*firing->GetFigureSprite(0)), "MSE 17");
    const std::string record = RecordOf(*firing);

    auto* built = dynamic_cast<PArtillery*>(Unit("Union Iron Battery", 4));
    ASSERT_NE(built, nullptr);
    built->QueueMessage(Named("LimberArtillery", nullptr, 1));
    ASSERT_GT(Run(*built), 0);
    ASSERT_TRUE(built->Limbered());
    ASSERT_FALSE(built->GetFigureSprite(0)->HasFrame(FrameInfo("MSE", 17))) << "the limbered art fires nothing";

    const std::size_t misses = ArtLookUpMissCount();
    EXPECT_TRUE(Checks(*built, record));
    EXPECT_TRUE(Loads(*built, record));
    EXPECT_EQ(ArtLookUpMissCount(), misses) << "nothing was looked for in vain";
    EXPECT_FALSE(built->Limbered());
    EXPECT_EQ(std::string(built->GetFigureSprite(0)->GetArtAt(0)->GetName()), "Union Iron Unlimbered Battery");

    // The same frame under a limbered record's stance is none the program writes.
    std::string limbered = record;
    const std::size_t stance = BaseRecordAt(*firing, record) + 8;
    ASSERT_EQ(static_cast<unsigned char>(limbered.at(stance)), 1) << "the record's stance word: unlimbered";
    limbered[stance] = 0;
    EXPECT_FALSE(Checks(*built, limbered));
    EXPECT_EQ(ArtLookUpMissCount(), misses);
}

TEST_F(SavedStanceArt, ARiderSavedWhileRearingOpensInARegimentBuiltOnFoot) {
    auto* rider = dynamic_cast<PMountedMusket*>(Unit("Union Cavalry", 3));
    ASSERT_NE(rider, nullptr);
    rider->SetMounted(1);
    rider->RebuildFigures();
    DrainTasks();
    ASSERT_TRUE(rider->Mounted());
    rider->GetFigureSprite(0)->SetFrame(FrameInfo("RNE", 4));
    ASSERT_EQ(ImageName(*rider->GetFigureSprite(0)), "RNE 4");
    const std::string record = RecordOf(*rider);

    auto* built = dynamic_cast<PMountedMusket*>(Unit("Union Cavalry", 3));
    ASSERT_NE(built, nullptr);
    ASSERT_FALSE(built->Mounted()) << "a new cavalry picture stands on foot";
    ASSERT_FALSE(built->GetFigureSprite(0)->HasFrame(FrameInfo("RNE", 4))) << "the foot soldiers' art rears on nothing";

    const std::size_t misses = ArtLookUpMissCount();
    EXPECT_TRUE(Checks(*built, record));
    EXPECT_TRUE(Loads(*built, record));
    EXPECT_EQ(ArtLookUpMissCount(), misses) << "nothing was looked for in vain";
    EXPECT_TRUE(built->Mounted());

    // On foot, by the record's own word, the rearing frame is none the program writes.
    std::string onFoot = record;
    const std::size_t at = BaseRecordAt(*rider, record) + 10;
    ASSERT_EQ(static_cast<unsigned char>(onFoot.at(at)), 1) << "the record's mounted word";
    onFoot[at] = 0;
    EXPECT_FALSE(Checks(*built, onFoot));
    EXPECT_EQ(ArtLookUpMissCount(), misses);
}

} // namespace
} // namespace pictest
