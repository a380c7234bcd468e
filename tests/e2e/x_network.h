#pragma once
// The host of a network game in a real window: SDL under an X server of the test's own, its whole
// way from the main menu to the battle taken by real X input (xdotool), the joiners headless by
// their scripts. The X program takes no script, so where each control stands and how each step
// looks once it is done come from a headless run of the same story first (its "windows" dumps and
// screenshots, the frame showing the same 1024 x 768 screen from its corner); the X run clicks
// those places and waits for each step by X pictures of the window, region by region like the
// headless run's.
#include "tests/e2e/network_fixture.h"
#include "tests/e2e/x_session.h"

#include <csignal>
#include <cstdint>

namespace e2e {

// A rectangle of the screen (the headless run's pixels, the X window's too).
struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
    int X() const { return (left + right) / 2; }
    int Y() const { return (top + bottom) / 2; }
};

inline Area AreaOf(const ShownWindow& w) { return {std::max(w.left, 0), std::max(w.top, 0), w.right, w.bottom}; }

// The share of the pixels of `area` whose channels lie within `tolerance` of the other picture's.
inline double Alike(const platform::ScreenImage& a, const platform::ScreenImage& b, const Area& area, int tolerance = 24) {
    if (area.right > a.width || area.right > b.width || area.bottom > a.height || area.bottom > b.height ||
        area.left >= area.right || area.top >= area.bottom)
        return 0.0;
    return Likeness(Crop(a, area.left, area.top, area.right, area.bottom), Crop(b, area.left, area.top, area.right, area.bottom),
                    tolerance);
}

// The top-level window of a dump whose caption begins with `caption`, and its control `id` (0:
// the window itself).
inline bool WindowIn(const std::vector<ShownWindow>& windows, const std::string& caption, int id, ShownWindow& found) {
    bool in = false;
    for (const ShownWindow& w : windows) {
        if (w.depth == 0) {
            in = w.text.rfind(caption, 0) == 0;
            if (in && id == 0) {
                found = w;
                return true;
            }
        } else if (in && w.id == id) {
            found = w;
            return true;
        }
    }
    return false;
}

// The rows of a list box that show anything but the list's paper, in a picture: each band's
// top and bottom, inside the list's sunken frame.
inline std::vector<std::pair<int, int>> InkedRows(const platform::ScreenImage& picture, const Area& list) {
    std::vector<std::pair<int, int>> bands;
    const int left = list.left + 3, right = list.right - 4, top = list.top + 3, bottom = list.bottom - 4;
    if (left >= right || top >= bottom || right > picture.width || bottom > picture.height) return bands;
    const auto paper = picture.At(left, bottom - 1);
    bool inBand = false;
    for (int y = top; y < bottom; ++y) {
        bool ink = false;
        for (int x = left; x < right && !ink; ++x) ink = picture.At(x, y) != paper;
        if (ink && !inBand) bands.push_back({y, y});
        if (ink) bands.back().second = y;
        inBand = ink;
    }
    return bands;
}

// How many pixels of an area show the navy of a chosen line (or of an active caption).
inline std::size_t NavyPixels(const platform::ScreenImage& picture, const Area& area) {
    std::size_t n = 0;
    for (int y = area.top; y < area.bottom && y < picture.height; ++y)
        for (int x = area.left; x < area.right && x < picture.width; ++x) n += (picture.At(x, y) & 0xFFFFFF) == 0x000080 ? 1 : 0;
    return n;
}

// How many pixels of an area show the gold of an enabled button's face (red well above blue); a
// grey button shows none.
inline std::size_t GoldPixels(const platform::ScreenImage& picture, const Area& area) {
    std::size_t n = 0;
    for (int y = area.top; y < area.bottom && y < picture.height; ++y)
        for (int x = area.left; x < area.right && x < picture.width; ++x) {
            const std::uint32_t p = picture.At(x, y);
            n += static_cast<int>((p >> 16) & 0xFF) - static_cast<int>(p & 0xFF) > 40 ? 1 : 0;
        }
    return n;
}

// How many pixels of a dialog's caption bar show the active caption's navy: a dialog that gave
// the activation to a box over it shows its caption grey.
inline std::size_t ActiveCaptionPixels(const platform::ScreenImage& picture, const Area& dialog) {
    std::size_t n = 0;
    for (int y = dialog.top + 4; y < dialog.top + 18 && y < picture.height; ++y)
        for (int x = dialog.left + 4; x < dialog.right - 4 && x < picture.width; ++x)
            n += (picture.At(x, y) & 0xFFFFFF) == 0x000080 ? 1 : 0;
    return n;
}

// The headless host's script from the main menu to the battle, with the scenario of the click
// into the scenario map at client pixels `mapX`, `mapY`, leaving each step's dump (`h-*.txt`) and
// picture (`h-*.png`) for the X run. The joiners are waited for by the chat lines they say once
// in (`said`); the leaders' boxes are each dropped by a click and given the player `downs` rows
// below the one they show, by the keys, as the X host gives them (each box pictured then).
inline std::string HeadlessHostToBattle(int mapX, int mapY, const std::vector<std::string>& said,
                                        const std::vector<std::pair<int, int>>& boxDowns, const std::string& battle) {
    std::string s = R"(wait-control 103 "&Multiplayer" 120000
windows h-menu.txt
screenshot h-menu.png
click-control 103
wait-window "Enter Your Name"
screenshot h-name0.png
key H
screenshot h-name.png
key RETURN
wait-window "Choose Connection Type"
screenshot h-type.png
key RETURN
wait-window "Choose Game To Join"
screenshot h-join.png
key RETURN
wait-window "Choose Session Name"
screenshot h-session.png
key RETURN
wait-window "Connecting Other Players"
windows h-lobby0.txt
screenshot h-lobby0.png
click-control 102
wait-window "Choose Scenario"
windows h-scenario.txt
)";
    s += "click-client \"Choose Scenario\" " + std::to_string(mapX) + " " + std::to_string(mapY) + "\n";
    s += R"(screenshot h-scenario.png
click-control 1
wait-window "Choose Variant"
screenshot h-variant.png
key RETURN
wait-gone "Choose Scenario"
windows lobby.txt
)";
    for (const std::string& line : said) s += "wait-text 106 \"" + line + "\" 300000\n";
    s += "wait-enabled 1 180000\nscreenshot h-lobby.png\nwindows h-lobby.txt\nclick-control 1\n"
         "wait-window \"Select a Player to Control Each Leader\" 240000\n"
         "screenshot h-leaders0.png\nwindows h-leaders0.txt\n";
    for (const auto& [box, downs] : boxDowns) {
        s += "click-control " + std::to_string(box) + "\n";
        for (int i = 0; i < downs; ++i) s += "key DOWN\n";
        s += "key RETURN\nscreenshot h-box" + std::to_string(box) + ".png\n";
    }
    return s + "pause 500\nscreenshot h-leaders.png\nwindows h-leaders.txt\nclick-control 1\n"
               "wait-window \"Game Options\" 120000\nwait-enabled 1 120000\nscreenshot h-options.png\n"
               "windows h-options.txt\nclick-control 1\nwait-window \"" + battle + "\" 180000\n";
}

// The X host's way from the main menu into the battle, by the places and pictures of the headless
// run of HeadlessHostToBattle in the same directory. `joinersIn` starts the joiners once the host's
// lobby is open and returns once they are all in.
template <class Base>
class XNetworkHost : public XSession<Base> {
protected:
    // How long a step's picture is waited for: a bound for a program that never shows it (a
    // sanitizer build on a loaded machine is many times slower), not a measure of its speed.
#ifdef VH_E2E_SLOW_PROGRAM
    static constexpr int kStepSeconds = 600;
#else
    static constexpr int kStepSeconds = 240;
#endif

    using XSession<Base>::WaitFor;
    bool WaitFor(const std::string& name, int seconds, const std::function<bool(const platform::ScreenImage&)>& met) const {
        return this->WaitFor(window, name, seconds, met);
    }
    void Click(int x, int y) const {
        this->X(std::string(VH_E2E_XDOTOOL) + " mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                " click 1");
    }
    void Keys(const std::string& keys) const { this->X(std::string(VH_E2E_XDOTOOL) + " key --window " + window + " " + keys); }
    platform::ScreenImage Headless(const std::string& name) const {
        platform::ScreenImage img;
        EXPECT_TRUE(platform::LoadPNG(this->File(name), img)) << name;
        return img;
    }
    std::vector<ShownWindow> Dump(const std::string& name) const { return ReadWindows(this->File(name)); }

    // Waits until every area of the window's X picture looks like the same area of the headless
    // picture `reference`; the last picture is kept as `shot`.
    ::testing::AssertionResult WaitLike(const std::string& reference, const std::vector<Area>& areas, const std::string& shot,
                                        int seconds = kStepSeconds) const {
        const platform::ScreenImage want = Headless(reference);
        double worst = 0.0;
        const bool met = this->WaitFor(window, shot, seconds, [&](const platform::ScreenImage& img) {
            worst = 1.0;
            for (const Area& a : areas) worst = std::min(worst, Alike(img, want, a));
            return worst >= 0.97;
        });
        if (met) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << shot << " never looked like " << reference << " (" << worst << " alike)";
    }

    // The X host started with `environment` (its session's) and taken into the battle; what
    // stopped it when it did not get there.
    ::testing::AssertionResult XHostToBattle(const std::string& environment, const std::function<bool()>& joinersIn,
                                             const std::vector<std::pair<int, int>>& boxDowns) {
        const std::vector<ShownWindow> menu = Dump("h-menu.txt"), lobby = Dump("h-lobby0.txt"),
                                       scenario = Dump("h-scenario.txt"), leaders = Dump("h-leaders0.txt"),
                                       options = Dump("h-options.txt");
        ShownWindow multiplayer, choose, lobbyOk, players, scenarioDialog, scenarioOk, leadersDialog, leadersOk, optionsDialog,
            optionsOk;
        if (!WindowIn(menu, "", 103, multiplayer) || !WindowIn(lobby, "Connecting Other Players", 102, choose) ||
            !WindowIn(lobby, "Connecting Other Players", 1, lobbyOk) || !WindowIn(lobby, "Connecting Other Players", 101, players) ||
            !WindowIn(scenario, "Choose Scenario", 0, scenarioDialog) || !WindowIn(scenario, "Choose Scenario", 1, scenarioOk) ||
            !WindowIn(leaders, "Select a Player", 0, leadersDialog) || !WindowIn(leaders, "Select a Player", 1, leadersOk) ||
            !WindowIn(options, "Game Options", 0, optionsDialog) || !WindowIn(options, "Game Options", 1, optionsOk))
            return ::testing::AssertionFailure() << "the headless run left no places";
        if (!this->StartServer()) return ::testing::AssertionFailure() << "no X server\n" << this->Read("xvfb.txt");
        this->programEnvironment = environment;
        this->StartProgram();
        window = this->WaitWindow();
        if (window.empty()) return ::testing::AssertionFailure() << "no window\n" << this->Read("x-err.txt");
        const Area screen{0, 0, 1024, 768};
        this->Step("the main menu; Multiplayer");
        if (auto r = WaitLike("h-menu.png", {screen}, "x-menu.png"); !r) return r;
        Click(AreaOf(multiplayer).X(), AreaOf(multiplayer).Y());
        if (auto r = WaitLike("h-name0.png", {screen}, "x-name0.png"); !r) return r;
        this->Step("the name, the connection, the game and the session");
        Keys("h");
        if (auto r = WaitLike("h-name.png", {screen}, "x-name.png"); !r) return r;
        for (const char* next : {"h-type.png", "h-join.png", "h-session.png", "h-lobby0.png"}) {
            Keys("Return");
            if (auto r = WaitLike(next, {screen}, std::string("x-") + next); !r) return r;
        }
        this->Step("the lobby; Choose Scenario and the map's battle");
        Click(AreaOf(choose).X(), AreaOf(choose).Y());
        if (auto r = WaitLike("h-scenario.png", {AreaOf(scenarioOk)}, "x-scenario0.png"); !r) return r;
        Click(scenarioDialog.left + kClient.first + mapX, scenarioDialog.top + kClient.second + mapY);
        if (auto r = WaitLike("h-scenario.png", {AreaOf(scenarioDialog)}, "x-scenario.png"); !r) return r;
        Click(AreaOf(scenarioOk).X(), AreaOf(scenarioOk).Y());
        if (auto r = WaitLike("h-variant.png", {screen}, "x-variant.png"); !r) return r;
        Keys("Return");
        if (!joinersIn()) return ::testing::AssertionFailure() << "the joiners did not come in";
        this->Step("the joiners are in; OK");
        if (auto r = WaitLike("h-lobby.png", {AreaOf(players), AreaOf(lobbyOk)}, "x-lobby.png"); !r) return r;
        Click(AreaOf(lobbyOk).X(), AreaOf(lobbyOk).Y());
        this->Step("the leaders' players");
        if (auto r = WaitLike("h-leaders0.png", {AreaOf(leadersDialog)}, "x-leaders0.png"); !r) return r;
        for (const auto& [box, downs] : boxDowns) {
            ShownWindow b;
            if (!WindowIn(leaders, "Select a Player", box, b)) return ::testing::AssertionFailure() << "no box " << box;
            Click(AreaOf(b).X(), AreaOf(b).Y());
            std::string keys;
            for (int i = 0; i < downs; ++i) keys += "Down ";
            Keys(keys + "Return");
            // The box as the headless run showed it once chosen, still holding the focus.
            if (auto r = WaitLike("h-box" + std::to_string(box) + ".png", {AreaOf(b)}, "x-leaders.png"); !r) return r;
        }
        if (auto r = WaitLike("h-leaders.png", {AreaOf(leadersDialog)}, "x-leaders.png"); !r) return r;
        Click(AreaOf(leadersOk).X(), AreaOf(leadersOk).Y());
        this->Step("the game options; OK");
        if (auto r = WaitLike("h-options.png", {AreaOf(optionsDialog)}, "x-options.png"); !r) return r;
        Click(AreaOf(optionsOk).X(), AreaOf(optionsOk).Y());
        return ::testing::AssertionSuccess();
    }

    // The scenario map's point of the battle, in client pixels of Choose Scenario, and where that
    // client area begins in the dialog (its frame and caption).
    int mapX = 0, mapY = 0;
    static constexpr std::pair<int, int> kClient{3, 21};
    std::string window;
};

} // namespace e2e
