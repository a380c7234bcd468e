#include "platform/sdl/sdl_backend.h"

#include "platform/sdl/sdl_audio.h"

#include "platform/audio.h"
#include "platform/caption.h"
#include "platform/cursor.h"
#include "platform/cursor_file.h"
#include "platform/dirty_rects.h"
#include "platform/input.h"
#include "platform/message_queue.h"
#include "platform/screen.h"

#include <SDL.h>
#if VH_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace platform::sdl {
namespace {

CursorFrame g_shownFrame;  // the program cursor's frame the pointer shows; empty for a system cursor
class SdlBackend;
SdlBackend* g_running = nullptr;  // the backend that shows the window, while it runs

// SDL's drivers that draw into memory only, unless the person running the program asked for one
// by name (SDL_VIDEODRIVER).
bool ShowsWindows(const char* driver) {
    if (!driver) return false;
    const std::string name = driver;
    if (name != "offscreen" && name != "dummy" && name != "evdev") return true;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked && name == asked;
}

#if VH_HAVE_X11
// The X server has gone (its end, a lost connection): nothing can be shown or asked any more, and
// no call on the display can succeed. The program ends at once, as Xlib would, but without
// running its exit-time teardown from inside whatever call met the loss (that could wait for
// ever on its other threads, holding the single-instance lock). What it saved is on disk already.
int DisplayLost(Display*) {
    static const char kText[] = "varnhold: the display has gone; ending\n";
    std::fflush(nullptr);
    [[maybe_unused]] const ssize_t n = ::write(2, kText, sizeof kText - 1);
    ::_exit(1);
}
#endif

// Shows the screen area of the front top-level window (or the whole screen when there is none)
// in one SDL window of that size.
class SdlBackend final : public Backend {
public:
    ~SdlBackend() override {
        if (g_running == this) g_running = nullptr;
        StopAudio();
        ForgetAnimation();
        if (systemCursor_) pendingFree_.push_back(systemCursor_);
        FreePending();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Start() {
        // The program ends on a signal of its own accord; SDL must not turn it into a close request.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The window's surface goes straight to the display (X shared memory): a renderer behind
        // it would be software OpenGL on most machines, costing more than the picture itself.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        // A display that cannot be reached (a server gone, or one refusing connections for a
        // moment while it resets) makes SDL fall back on a driver that shows nothing: the program
        // would run on with no window for anybody to see or close.
        if (!ShowsWindows(SDL_GetCurrentVideoDriver())) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
#if VH_HAVE_X11
        XSetIOErrorHandler(&DisplayLost);
#endif
        const SIZE s = GetScreenSize();
        window_ = SDL_CreateWindow("Varnhold", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, s.cx, s.cy, 0);
        if (!window_) return false;
#if VH_HAVE_X11
        // The X connection, to sleep on while nothing happens instead of looking every few ms.
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
            xDisplay_ = info.info.x11.display;
#endif
        // The window's own surface takes the picture; the display is sent only what changed.
        if (!SDL_GetWindowSurface(window_)) return false;
        // Sound is optional: a machine whose audio device cannot be opened has no sound card,
        // and the program runs silent.
        if (!StartAudio()) SetSoundDevice(false);
        // Typed characters come as text, as the keyboard layout makes them (punctuation, the
        // keypad, dead keys), never from a table of keys.
        SDL_StartTextInput();
        return true;
    }

    const char* Name() const override { return "sdl"; }

    // What the window shows at a screen point, as last sent to the display.
    std::uint32_t ShownPixel(int x, int y) const {
        if (!window_) return 0;
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        x -= origin_.x;
        y -= origin_.y;
        if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return 0;
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        const auto* at = static_cast<const std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch +
                         static_cast<std::size_t>(x) * surface->format->BytesPerPixel;
        Uint32 value = 0;
        std::memcpy(&value, at, std::min<std::size_t>(surface->format->BytesPerPixel, sizeof value));
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        Uint8 r = 0, g = 0, b = 0;
        SDL_GetRGB(value, surface->format, &r, &g, &b);
        return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
    }
    bool Live() const override { return true; }

    bool PollInput() override {
        StepCursor();
        bool any = false;
        SDL_Event e;
        // One event is made into messages only once those of the events before it were read: a
        // click's window is the one under the pointer after the keys typed ahead of it have been
        // taken (the OK their text enables), and a release finds the capture its press set. The
        // pointer's moves are its position: a move is taken while only a move waits to be read,
        // and joins it (the queue keeps one move to the latest place), so that no burst of them
        // delays the click or the key behind it.
        SDL_PumpEvents();
        while (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            const bool move = e.type == SDL_MOUSEMOTION;
            if (InputMessageWaiting(!move)) break;
            if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) break;
            any = true;
            switch (e.type) {
            case SDL_MOUSEMOTION: InjectMouseMove(e.motion.x + origin_.x, e.motion.y + origin_.y); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT)
                    InjectMouseButton(e.button.button == SDL_BUTTON_LEFT ? MouseButton::Left : MouseButton::Right,
                                      e.type == SDL_MOUSEBUTTONDOWN, e.button.x + origin_.x, e.button.y + origin_.y);
                break;
            case SDL_MOUSEWHEEL: {
                // At the pointer, a notch a step; a wheel reversed by the desktop turns back.
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                if (notches) InjectMouseWheel(notches * WHEEL_DELTA, x + origin_.x, y + origin_.y);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (const int vk = VirtualKey(e.key.keysym.sym, (e.key.keysym.mod & KMOD_NUM) != 0))
                    InjectKey(vk, e.type == SDL_KEYDOWN, false);
                break;
            case SDL_TEXTINPUT: InjectText(e.text.text); break;
            case SDL_QUIT:
                if (HWND front = GetTopWindow(nullptr)) PostMessage(front, WM_CLOSE, 0, 0);
                break;
            case SDL_WINDOWEVENT:
                // Shown, exposed or resized: the whole picture is sent again.
                dirty_ = true;
                exposed_ = true;
                // The desktop brought the window back (its task bar): the frame minimised in it
                // is restored, as its own restore button does.
                if (e.window.event == SDL_WINDOWEVENT_RESTORED)
                    if (HWND frame = ShownFrame(); frame && IsIconic(frame)) PostMessage(frame, WM_SYSCOMMAND, SC_RESTORE, 0);
                break;
            default: break;
            }
        }
        return any;
    }

    // On X: sleeps on the connection (and the pump's wake-up) until it has something, the time has
    // passed or the animated cursor's next frame is due. What Xlib has read already, or SDL has
    // queued, ends the wait at once; requests still buffered are sent first.
    bool WaitForInput(int wakeFd, unsigned timeoutMs) override {
#if VH_HAVE_X11
        if (!xDisplay_) return false;
        if (XEventsQueued(xDisplay_, QueuedAfterFlush) > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
        if (animation_.sequence.size() >= 2) {
            const Sint32 left = static_cast<Sint32>(nextStep_ - SDL_GetTicks());
            if (left <= 0) return true;
            timeoutMs = std::min<unsigned>(timeoutMs, static_cast<unsigned>(left));
        }
        pollfd fds[2] = {{ConnectionNumber(xDisplay_), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        ::poll(fds, wakeFd >= 0 ? 2 : 1, static_cast<int>(timeoutMs));
        return true;
#else
        (void)wakeFd;
        (void)timeoutMs;
        return false;
#endif
    }

    void ScreenChanged() override { dirty_ = true; }
    void PaletteChanged() override { paletteDirty_ = true; }
    void ScreenAreaChanged(RECT r) override {
        changedAreas_.Add(r);
        areaDirty_ = !changedAreas_.Empty();
    }

    // What changed since the last picture shown is sent to the display, and only that: a
    // battle's palette animation recolours the pixels that show the animated entries, without
    // composing the screen again, and an unchanged screen sends nothing.
    void Present() override {
        if ((!dirty_ && !paletteDirty_ && !areaDirty_) || !window_) return;
        RECT area{0, 0, GetScreenSize().cx, GetScreenSize().cy};
        const HWND frame = ShownFrame();
        // A minimised frame shows as its caption's bar, and the desktop is asked to put the
        // window away as well (where there is a desktop to do it).
        if (frame) area = ShownWindowRect(frame);
        const bool minimised = frame && IsIconic(frame);
        if (minimised && !minimised_) SDL_MinimizeWindow(window_);
        if (!minimised && minimised_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) SDL_RestoreWindow(window_);
        minimised_ = minimised;
        // A maximised frame reaches past the screen's edges; what is shown (and where the mouse
        // points) starts at the screen's part of it.
        area.left = std::max<LONG>(area.left, 0);
        area.top = std::max<LONG>(area.top, 0);
        area.right = std::min<LONG>(area.right, GetScreenSize().cx);
        area.bottom = std::min<LONG>(area.bottom, GetScreenSize().cy);
        const bool moved = area.left != origin_.x || area.top != origin_.y || area.right - area.left != image_.width ||
                           area.bottom - area.top != image_.height;
        origin_ = POINT{area.left, area.top};
        std::uint32_t colours[256];
        ScreenColours(colours);
        // Per band of 16 rows, the columns that changed: [left, right).
        bands_.assign(static_cast<std::size_t>((std::max(image_.height, 0) + 15) / 16 + 1), Band{});
        bool whole = moved || image_.pixels.empty() || exposed_;
        if (dirty_ || whole) {
            ComposeScreenInto(area, composed_, &sources_);
            if (!whole && composed_.pixels.size() == image_.pixels.size()) {
                for (int y = 0; y < composed_.height; ++y) {
                    const std::uint32_t* now = composed_.pixels.data() + static_cast<std::size_t>(y) * composed_.width;
                    const std::uint32_t* was = image_.pixels.data() + static_cast<std::size_t>(y) * composed_.width;
                    if (std::equal(now, now + composed_.width, was)) continue;
                    int l = 0, r = composed_.width;
                    while (now[l] == was[l]) ++l;
                    while (now[r - 1] == was[r - 1]) --r;
                    Mark(y, l, r);
                }
            } else {
                whole = true;
            }
            image_.width = composed_.width;
            image_.height = composed_.height;
            image_.pixels.swap(composed_.pixels);
        } else {
            // Colours changed: the pixels showing a changed entry take the new colour.
            bool changed[256];
            bool any = false;
            for (int i = 0; i < 256; ++i) any |= (changed[i] = colours[i] != colours_[i]);
            any = any && paletteDirty_;
            for (int y = 0; any && y < image_.height; ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * image_.width;
                int l = image_.width, r = 0;
                for (int x = 0; x < image_.width; ++x) {
                    const std::uint16_t from = sources_[row + x];
                    if (from >= kNotPalette || !changed[from]) continue;
                    std::uint32_t& p = image_.pixels[row + x];
                    if (p == colours[from]) continue;
                    p = colours[from];
                    l = std::min(l, x);
                    r = x + 1;
                }
                if (l < r) Mark(y, l, r);
            }
            // Pixels written into parts of windows (blits): those parts alone are composed again.
            if (areaDirty_)
                for (const RECT& r : changedAreas_.Rects()) ComposePart(r);
        }
        dirty_ = paletteDirty_ = areaDirty_ = false;
        changedAreas_.Clear();
        exposed_ = false;
        std::copy(colours, colours + 256, colours_);
        const ScreenImage& img = image_;
        if (img.width <= 0 || img.height <= 0) return;
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (w != img.width || h != img.height) {
            SDL_SetWindowSize(window_, img.width, img.height);
            whole = true;
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface || surface->w < img.width || surface->h < img.height) {
            exposed_ = true;  // sent whole once the surface fits
            return;
        }
        if (surface != surface_) whole = true;
        surface_ = surface;
        std::vector<SDL_Rect> rects;
        if (whole) {
            rects.push_back(SDL_Rect{0, 0, img.width, img.height});
        } else {
            for (std::size_t b = 0; b < bands_.size(); ++b) {
                const Band& band = bands_[b];
                if (band.left >= band.right) continue;
                const int top = static_cast<int>(b) * 16;
                rects.push_back(SDL_Rect{band.left, top, band.right - band.left, std::min(16, img.height - top)});
            }
        }
        if (rects.empty()) return;
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        for (const SDL_Rect& r : rects) {
            const std::uint32_t* from = img.pixels.data() + static_cast<std::size_t>(r.y) * img.width + r.x;
            auto* to = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(r.y) * surface->pitch +
                       static_cast<std::size_t>(r.x) * surface->format->BytesPerPixel;
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGB888, from, img.width * 4, surface->format->format, to,
                              surface->pitch);
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }

    // With a desktop the program runs on its own beside the game.
    bool StartProgram(const std::string& commandLine, const ProgramRequest& request, ProgramWatch* watch) override {
        if (StartDetached(request, watch)) return true;
        std::fprintf(stderr, "shell: cannot start %s\n", commandLine.c_str());
        return false;
    }

    // The program's own cursors (the wait cursor, the map's order and scroll cursors) are shown
    // as drawn, and an animated one steps through its frames at its own rates while the program
    // looks at its input (an idle program does so every few tens of milliseconds); the system's
    // stand-ins are SDL's nearest.
    void CursorChanged(HCURSOR cursor) override {
        ForgetAnimation();
        if (systemCursor_) pendingFree_.push_back(systemCursor_);
        systemCursor_ = nullptr;
        if (const CursorImage* image = CursorImageOf(cursor)) {
            if (!image->sequence.empty() && image->sequence.size() == image->rates.size()) {
                // A copy: the program may destroy the cursor while it is still shown.
                animation_ = *image;
                frameCursors_.assign(animation_.frames.size(), nullptr);
                step_ = 0;
                if (ShowStep()) {
                    nextStep_ = SDL_GetTicks() + StepTime();
                    return;
                }
            }
            ForgetAnimation();
        }
        SDL_Cursor* c =
            SDL_CreateSystemCursor(CursorId(cursor) == 32514 ? SDL_SYSTEM_CURSOR_WAIT : SDL_SYSTEM_CURSOR_ARROW);
        if (!c) return;
        SDL_SetCursor(c);
        systemCursor_ = c;
        g_shownFrame = CursorFrame{};
        FreePending();
    }

private:
    // Composes a changed area (screen coordinates) into the picture, marking what changed.
    void ComposePart(const RECT& area) {
        const RECT part{std::max<LONG>(area.left, origin_.x), std::max<LONG>(area.top, origin_.y),
                        std::min<LONG>(area.right, origin_.x + image_.width),
                        std::min<LONG>(area.bottom, origin_.y + image_.height)};
        if (part.left >= part.right || part.top >= part.bottom) return;
        ComposeScreenInto(part, partImage_, &partSources_);
        const int dx = part.left - origin_.x, dy = part.top - origin_.y;
        for (int y = 0; y < partImage_.height; ++y) {
            const std::size_t at = static_cast<std::size_t>(y + dy) * image_.width + dx;
            const std::uint32_t* now = partImage_.pixels.data() + static_cast<std::size_t>(y) * partImage_.width;
            std::uint32_t* was = image_.pixels.data() + at;
            std::copy(partSources_.begin() + static_cast<std::ptrdiff_t>(y) * partImage_.width,
                      partSources_.begin() + static_cast<std::ptrdiff_t>(y + 1) * partImage_.width, sources_.begin() + at);
            if (std::equal(now, now + partImage_.width, was)) continue;
            int l = 0, r = partImage_.width;
            while (now[l] == was[l]) ++l;
            while (now[r - 1] == was[r - 1]) --r;
            std::copy(now + l, now + r, was + l);
            Mark(y + dy, l + dx, r + dx);
        }
    }

    ScreenImage image_;     // the picture as the display is to show it
    ScreenImage composed_;  // the next composition, its memory reused
    std::vector<std::uint16_t> sources_;  // each pixel's palette index, or kNotPalette
    ScreenImage partImage_;               // a part composed again, and its pixels' origins
    std::vector<std::uint16_t> partSources_;
    DirtyRects changedAreas_;             // the screen rectangles blits changed since the last picture
    struct Band {
        int left = 1 << 30, right = 0;
    };
    std::vector<Band> bands_;  // the columns changed in each band of 16 rows
    void Mark(int y, int left, int right) {
        const std::size_t b = static_cast<std::size_t>(y / 16);
        if (b >= bands_.size()) bands_.resize(b + 1);
        bands_[b].left = std::min(bands_[b].left, left);
        bands_[b].right = std::max(bands_[b].right, right);
    }
    std::uint32_t colours_[256] = {};     // the palette image_ was coloured with

    // The animated cursor's next frame, when its time has come.
    void StepCursor() {
        if (animation_.sequence.size() < 2) return;
        const Uint32 now = SDL_GetTicks();
        if (static_cast<Sint32>(now - nextStep_) < 0) return;
        step_ = (step_ + 1) % animation_.sequence.size();
        ShowStep();
        // A program that looked away for long goes on from now rather than racing to catch up.
        nextStep_ += StepTime();
        if (static_cast<Sint32>(now - nextStep_) >= 0) nextStep_ = now + StepTime();
    }

    // The current step's time in milliseconds (rates count sixtieths of a second; never 0).
    Uint32 StepTime() const { return std::max<Uint32>(1, animation_.rates[step_]) * 1000 / 60; }

    // Shows the frame of the current step, made into an SDL cursor once; false when it cannot be.
    bool ShowStep() {
        const std::uint32_t index = animation_.sequence[step_];
        if (index >= animation_.frames.size()) return false;
        const CursorFrame& frame = animation_.frames[index];
        SDL_Cursor*& c = frameCursors_[index];
        if (!c) {
            // ARGB8888 is a packed 32-bit format: each pixel the frame's 0xAARRGGBB as it stands.
            SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<std::uint32_t*>(frame.argb.data()), frame.width, frame.height, 32, frame.width * 4,
                SDL_PIXELFORMAT_ARGB8888);
            if (!surface) return false;
            c = SDL_CreateColorCursor(surface, frame.hotX, frame.hotY);
            SDL_FreeSurface(surface);
            if (!c) return false;
        }
        SDL_SetCursor(c);
        g_shownFrame = frame;
        FreePending();
        return true;
    }

    // Cursors no longer shown, freed once another one is (freeing the shown one would flash
    // the default arrow).
    void FreePending() {
        for (SDL_Cursor* c : pendingFree_)
            if (c) SDL_FreeCursor(c);
        pendingFree_.clear();
    }

    void ForgetAnimation() {
        std::vector<SDL_Cursor*> old;
        old.swap(frameCursors_);
        animation_ = CursorImage{};
        step_ = 0;
        pendingFree_.insert(pendingFree_.end(), old.begin(), old.end());
    }

    // The window the SDL window shows: the front visible top-level window that has no owner (the
    // main frame), so that a dialog or a message box is shown over it rather than alone.
    static HWND ShownFrame() {
        HWND first = nullptr;
        for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
            if (!IsWindowVisible(w)) continue;
            if (!first) first = w;
            if (!GetWindow(w, GW_OWNER)) return w;
        }
        return first;
    }

    // The key's virtual key; its character, if any, comes as text. The keypad moves the caret
    // while Num Lock is off.
    static int VirtualKey(SDL_Keycode k, bool numLock) {
        if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
        if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
        if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + (k - SDLK_F1);
        if (k >= SDLK_KP_1 && k <= SDLK_KP_9) {
            if (numLock) return VK_NUMPAD0 + 1 + static_cast<int>(k - SDLK_KP_1);
            static const int kMoves[] = {VK_END, VK_DOWN, VK_NEXT, VK_LEFT, 0, VK_RIGHT, VK_HOME, VK_UP, VK_PRIOR};
            return kMoves[k - SDLK_KP_1];
        }
        switch (k) {
        case SDLK_KP_0: return numLock ? VK_NUMPAD0 : VK_INSERT;
        case SDLK_KP_PERIOD: return numLock ? VK_DECIMAL : VK_DELETE;
        case SDLK_KP_ENTER: return VK_RETURN;
        case SDLK_KP_PLUS: return VK_ADD;
        case SDLK_KP_MINUS: return VK_SUBTRACT;
        case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
        case SDLK_KP_DIVIDE: return VK_DIVIDE;
        case SDLK_HOME: return VK_HOME;
        case SDLK_END: return VK_END;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_RETURN: return VK_RETURN;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_UP: return VK_UP;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT: case SDLK_RALT: return VK_MENU;
        default: return 0;
        }
    }

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // the window's surface last drawn into
    SDL_Cursor* systemCursor_ = nullptr;
    CursorImage animation_;                  // the animated cursor shown (a copy); empty when none
    std::vector<SDL_Cursor*> frameCursors_;  // by frame, made when first shown
    std::size_t step_ = 0;                   // in the animation's sequence
    Uint32 nextStep_ = 0;                    // SDL ticks when the next step is due
    std::vector<SDL_Cursor*> pendingFree_;
    POINT origin_{0, 0};
    bool dirty_ = true;
    bool minimised_ = false;  // the frame shown was minimised at the last picture
    bool paletteDirty_ = false;
    bool areaDirty_ = false;
#if VH_HAVE_X11
    Display* xDisplay_ = nullptr;  // SDL's connection, when it shows the window on X
#endif
    bool exposed_ = true;
};

} // namespace

const CursorFrame* ShownCursorFrame() { return g_shownFrame.argb.empty() ? nullptr : &g_shownFrame; }

std::uint32_t ShownPixel(int x, int y) { return g_running ? g_running->ShownPixel(x, y) : 0; }

namespace {

std::unique_ptr<Backend> Make() {
    auto b = std::make_unique<SdlBackend>();
    if (!b->Start()) return nullptr;
    g_running = b.get();
    return b;
}

} // namespace

void Register() { RegisterBackend("sdl", &Make); }

} // namespace platform::sdl
