// The two picture classes that no unit type of the game registers: the mixed battery, whose one
// piece is drawn in the other gun metal of its side, and the plain infantry of eight foot figures
// without missiles. A unit type given either gets exactly what these tests hold it to.
#include "tests/pictures/unit_pictures_fixture.h"

namespace pictest {
namespace {

// The figure art of the unit pictures, the Confederate brass batteries (which no unit type
// draws) and a foot library whose figures carry spears to drop.
class UnregisteredPicturesTest : public UnitPicturesTest {
protected:
    static constexpr const char* kSpearFoot = "Spear Foot";

    std::vector<datagen::ArtIndexEntry> ExtraArt() override {
        std::vector<datagen::ArtIndexEntry> entries = UnitPicturesTest::ExtraArt();
        Sequences withSpears = FigureSequences();
        AddRow(withSpears, "Spear", "", 2);
        // The brass pieces have a picture the iron ones lack.
        Sequences brass = FigureSequences();
        brass.push_back({"Swab", 2});
        const std::pair<const char*, Sequences> more[] = {{"Confederate Brass Limbered Battery", brass},
                                                          {"Confederate Brass Unlimbered Battery", brass},
                                                          {kSpearFoot, withSpears}};
        int k = 0;
        for (const auto& [title, sequences] : more) {
            for (int z = 0; z < 3; ++z) {
                const std::string file = "UR" + std::to_string(k) + "_" + std::to_string(z) + ".QIF";
                EXPECT_TRUE(datagen::WriteLibrary(data.Data() + "/" + file, figures::SequencesArt(title, z, sequences)));
                entries.push_back({file, title + figures::Suffix(z)});
            }
            ++k;
        }
        return entries;
    }

    // A picture made the way the application makes one: an instance of a prototype at hex 1005.
    template <class Picture>
    Picture* Instance(VhPhysicalObject* prototype, std::uint32_t facing = 3) {
        std::unique_ptr<VhPhysicalObject> kept(prototype);
        VhPhysicalObject* p = prototype->CreatePicture(1005, facing);
        owned.emplace_back(p);
        p->AttachToBus(layer.get());
        DrainTasks();
        auto* typed = dynamic_cast<Picture*>(p);
        EXPECT_NE(typed, nullptr) << "the instance is a " << typeid(*p).name();
        return typed;
    }

    // The three libraries a sprite draws from, by name.
    static std::vector<std::string> ArtOf(VhSprite* s) {
        std::vector<std::string> names;
        for (std::int16_t z = 0; z < 3; ++z) {
            const QIF<Bitmap>* a = s ? s->GetArtAt(z) : nullptr;
            names.push_back(a ? std::string(a->GetName()) : "(none)");
        }
        return names;
    }
    static std::vector<std::string> Triple(const std::string& title) {
        return {title, title + " (Half size)", title + " (Quarter size)"};
    }
};

// --- the mixed battery ---

// Its piece is drawn in the other metal of its side, at every zoom, limbered or unlimbered as the
// battery stands; a figure past the first keeps the battery's own metal.
TEST_F(UnregisteredPicturesTest, AMixedBatteryDrawsItsPieceInTheOtherMetalOfItsSide) {
    struct Case {
        const char* name;
        const char* otherUnlimbered;
        const char* ownUnlimbered;
    };
    const Case cases[] = {
        {"Union Iron Unlimbered Battery", "Union Brass Unlimbered Battery", "Union Iron Unlimbered Battery"},
        {"Union Brass Unlimbered Battery", "Union Iron Unlimbered Battery", "Union Brass Unlimbered Battery"},
        {"Confederate Iron Unlimbered Battery", "Confederate Brass Unlimbered Battery", "Confederate Iron Unlimbered Battery"},
        {"Confederate Brass Unlimbered Battery", "Confederate Iron Unlimbered Battery", "Confederate Brass Unlimbered Battery"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* battery = Instance<PMixedArtillery>(new PMixedArtillery(c.name, 9, 1005, 3));
        ASSERT_NE(battery, nullptr);
        ASSERT_EQ(battery->GetFigureCount(), 1);
        EXPECT_FALSE(battery->Limbered());
        EXPECT_EQ(ArtOf(battery->GetFigureSprite(0)), Triple(c.otherUnlimbered));
        EXPECT_EQ(ImageName(*battery->GetFigureSprite(0)), "Standing 2");
        // Figure 0 is the one that sounds.
        EXPECT_TRUE(battery->GetFigureSprite(0)->AllSoundsEnabled());
        const FrameInfo standing("Standing", 2);
        std::unique_ptr<VhSprite> second(battery->MakeFigureSprite(1005, Point3D(), standing, -1, battery, 1));
        EXPECT_EQ(ArtOf(second.get()), Triple(c.ownUnlimbered));
        // A mixed battery's copy is a mixed battery of the same name.
        auto* copy = Instance<PMixedArtillery>(battery->CreatePicture(1205, 5), 5);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(ArtOf(copy->GetFigureSprite(0)), ArtOf(battery->GetFigureSprite(0)));
        owned.clear();
    }
}

// Limbering replaces the piece with the other metal's limbered art and unlimbering brings back
// the other metal's unlimbered art; a saved battery opened again shows the other metal's art of
// the state it was saved in.
TEST_F(UnregisteredPicturesTest, AMixedBatteryKeepsTheOtherMetalThroughLimberingAndALoad) {
    auto* battery = Instance<PMixedArtillery>(new PMixedArtillery("Union Iron Unlimbered Battery", 9, 1005, 6), 6);
    ASSERT_NE(battery, nullptr);
    battery->QueueMessage(Named("LimberArtillery", nullptr, 1));
    ASSERT_GT(Run(*battery), 0);
    ASSERT_TRUE(battery->Limbered());
    EXPECT_EQ(ArtOf(battery->GetFigureSprite(0)), Triple("Union Brass Limbered Battery"));

    SuperString saved;
    battery->Save(saved);
    auto* opened = Instance<PMixedArtillery>(new PMixedArtillery("Union Iron Unlimbered Battery", 9, 1005, 6), 6);
    ASSERT_NE(opened, nullptr);
    ASSERT_FALSE(opened->Limbered());
    opened->Load(saved);
    ASSERT_FALSE(saved.Failed());
    EXPECT_TRUE(opened->Limbered());
    EXPECT_EQ(ArtOf(opened->GetFigureSprite(0)), Triple("Union Brass Limbered Battery"));

    // A piece saved showing a picture that only the other metal has is judged by the art it is
    // drawn from, and opened again.
    auto* iron = Instance<PMixedArtillery>(new PMixedArtillery("Confederate Iron Unlimbered Battery", 9, 1005, 6), 6);
    ASSERT_NE(iron, nullptr);
    iron->GetFigureSprite(0)->SetFrame(FrameInfo("Swab", 1));
    ASSERT_EQ(ImageName(*iron->GetFigureSprite(0)), "Swab 1");
    SuperString swabbing;
    iron->Save(swabbing);
    auto* again = Instance<PMixedArtillery>(new PMixedArtillery("Confederate Iron Unlimbered Battery", 9, 1005, 6), 6);
    ASSERT_NE(again, nullptr);
    again->Load(swabbing);
    EXPECT_FALSE(swabbing.Failed()) << "the saved piece was refused";
    EXPECT_EQ(ArtOf(again->GetFigureSprite(0)), Triple("Confederate Brass Unlimbered Battery"));

    battery->QueueMessage(Named("UnlimberArtillery", nullptr, 2));
    ASSERT_GT(Run(*battery), 0);
    EXPECT_FALSE(battery->Limbered());
    EXPECT_EQ(ArtOf(battery->GetFigureSprite(0)), Triple("Union Brass Unlimbered Battery"));
    EXPECT_EQ(answers.answers[1], 1);
    EXPECT_EQ(answers.answers[2], 1);
}

// --- the plain infantry ---

class OpenInfantry : public PInfantry {
public:
    using PInfantry::PInfantry;
    const std::int16_t* StepUps() const { return stepUpTable; }
};

// Eight foot figures standing on the foot layout's places (the musket's, which is laid out the
// same), each in its own slot, the rear four stepping up into the front four's places, and the
// first figure the one that sounds. The kind and variant it is given are the copy's too.
TEST_F(UnregisteredPicturesTest, AnInfantryPictureStandsEightFootFiguresThatStepUp) {
    auto* foot = Instance<PInfantry>(new OpenInfantry(kSpearFoot, 3, 1, 1005, 3));
    ASSERT_NE(foot, nullptr);
    VhPhysicalObject* musket = Unit("Union Medium Infantry", 3, 1005);
    ASSERT_NE(musket, nullptr);
    ASSERT_EQ(foot->GetFigureCount(), 8);
    EXPECT_EQ(foot->GetKind(), 3u);
    for (std::int16_t i = 0; i < 8; ++i) {
        EXPECT_EQ(foot->GetFigureSlot(i), i);
        EXPECT_EQ(foot->GetFigureState(i), 0) << i;
        ASSERT_NE(foot->GetFigureSprite(i), nullptr);
        EXPECT_EQ(foot->GetFigureSprite(i)->GetZoomPosition(0), musket->GetFigureSprite(i)->GetZoomPosition(0)) << i;
        EXPECT_EQ(foot->GetFigureSprite(i)->GetValue(), musket->GetFigureSprite(i)->GetValue()) << i;
        EXPECT_EQ(foot->GetFigureSprite(i)->AllSoundsEnabled() != 0, i == 0) << i;
    }

    auto* open = new OpenInfantry(kSpearFoot, 3, 1, 1005, 3);
    owned.emplace_back(open);
    open->AttachToBus(layer.get());
    DrainTasks();
    ASSERT_NE(open->StepUps(), nullptr);
    EXPECT_EQ(std::vector<std::int16_t>(open->StepUps(), open->StepUps() + 8), (std::vector<std::int16_t>{4, 5, 6, 7, -1, -1, -1, -1}));
}

// Variant 2 marks figures that carry no spear: none is dropped for them. Any other variant drops
// the spear of its figures' art, facing the unit's way, and the copy of a picture keeps its variant.
TEST_F(UnregisteredPicturesTest, OnlyAnInfantryOfVariantTwoDropsNoSpear) {
    for (const std::uint32_t variant : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE("variant " + std::to_string(variant));
        auto* foot = Instance<PInfantry>(new PInfantry(kSpearFoot, 3, variant, 1005, 3));
        ASSERT_NE(foot, nullptr);
        std::unique_ptr<VhSprite> spear(foot->MakeSpear(0));
        if (variant == 2) {
            EXPECT_EQ(spear, nullptr);
            continue;
        }
        ASSERT_NE(spear, nullptr);
        EXPECT_EQ(SequenceOf(ImageName(*spear)), "SpearE");
        EXPECT_EQ(std::string(spear->GetArtAt(0)->GetName()), kSpearFoot);
    }
}

} // namespace
} // namespace pictest
