// "PreloadArt": the unit art of a battle read ahead behind a wait dialog, when the data came
// from the second data directory.
#include "app_fixture.h"

#include "core/assertion.h"
#include "core/list.h"
#include "game/pictures/vh_physical_object.h"
#include "landscape/physical/physical_layer.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "ui/windows/dialog.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace apptest;

constexpr short kFirstCode = 900;
constexpr short kSecondCode = 901;
constexpr short kUnknownCode = 902;

// What a picture saw when it was asked for its art: the name and item 100 of every running
// modeless dialog.
struct ArtLoad {
    short code;
    std::vector<std::string> dialogs;
};
std::vector<ArtLoad> g_loads;

class RecordingPicture : public VhPhysicalObject {
public:
    // Made on the art of a picture the application registered, so that it finds its library.
    RecordingPicture(const std::string& pictureArt, short pictureCode, VhApp& owner)
        : VhPhysicalObject(pictureArt.c_str(), 0, 1), code(pictureCode), app(owner) {}
    void PreloadArt() override {
        ArtLoad load{code, {}};
        for (Item<HWND>* i = app.ModelessDialogs().Head(); i; i = i->next) {
            auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrA(i->value, Dialog::kPointerOffset));
            if (dialog) load.dialogs.push_back(dialog->Component::GetName() + ": " + dialog->GetItemText(100));
        }
        g_loads.push_back(load);
    }

private:
    short code;
    VhApp& app;
};

// Sends "PreloadArt" with the two recording types and one type nobody registered; returns the
// loads seen and leaves no running dialog behind.
std::vector<ArtLoad> Preload(VhApp& app) {
    g_loads.clear();
    PhysicalObject* registered = PhysicalLayer::Creator(0);
    if (!registered) {
        ADD_FAILURE() << "the application registered no picture";
        return {};
    }
    const std::string art = registered->GetName();
    PhysicalLayer::RegisterCreator(kFirstCode, new RecordingPicture(art, kFirstCode, app));
    PhysicalLayer::RegisterCreator(kSecondCode, new RecordingPicture(art, kSecondCode, app));
    List<short> codes;
    for (short code : {kFirstCode, kUnknownCode, kSecondCode}) codes.AddTail(code);
    Container<List<short>> payload(codes);
    delete app.SendNamed("PreloadArt", &payload);
    for (short code : {kFirstCode, kSecondCode}) {
        delete PhysicalLayer::Creator(code);
        PhysicalLayer::RegisterCreator(code, nullptr);
    }
    return g_loads;
}

TEST_F(AppTest, PreloadArtIsSkippedWhenAllDataIsInTheDataDirectory) {
    VhApp app;
    app.Run();
    ASSERT_EQ(app.GetDataLocation(), 2u);
    EXPECT_TRUE(Preload(app).empty());
    EXPECT_TRUE(app.ModelessDialogs().IsEmpty());
    EXPECT_EQ(platform::ShownMessageBoxCount(), 0u);
}

// With the data on the second directory each type's art is asked for once, in list order, while
// the wait dialog counts the types off; a type without a picture still takes its dot.
TEST_F(AppTest, PreloadArtCountsTheTypesOffInTheWaitDialog) {
    const std::string second = data.Data() + "/second";
    std::filesystem::create_directories(second);
    std::filesystem::rename(data.File("FLAGS.QIF"), second + "/FLAGS.QIF");
    uitest::DataDirectory::SetValue("Tolvane", "Varnhold Demo", "Second Path", second);
    VhApp app;
    app.Run();
    ASSERT_EQ(app.GetDataLocation(), 1u);
    const std::vector<ArtLoad> loads = Preload(app);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].code, kFirstCode);
    EXPECT_EQ(loads[0].dialogs, std::vector<std::string>{"PreloadDlg: Please wait."});
    EXPECT_EQ(loads[1].code, kSecondCode);
    EXPECT_EQ(loads[1].dialogs, std::vector<std::string>{"PreloadDlg: Please wait..."});
    EXPECT_TRUE(app.ModelessDialogs().IsEmpty()) << "the wait dialog is closed afterwards";
    EXPECT_EQ(platform::ShownMessageBoxCount(), 0u) << "the dialog's template and art are there";
}

// A payload that is not a list of type codes is reported and reads nothing.
TEST_F(AppTest, PreloadArtRefusesAPayloadThatIsNoList) {
    VhApp app;
    app.Run();
    Container<short> wrong(kFirstCode);
    platform::QueueMessageBoxAnswer(IDNO);
    delete app.SendNamed("PreloadArt", &wrong);
    ASSERT_EQ(platform::ShownMessageBoxCount(), 1u);
    EXPECT_NE(platform::ShownMessageBox(0).text.find(kBadBusData), std::string::npos);
}

} // namespace
