#pragma once
// The screen: every visible window composed back to front into RGB, through the system palette.
// The headless backend keeps it in memory and saves it as PNG; the SDL backend shows it.
#include "platform/gdi.h"
#include "platform/process.h"
#include "platform/window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// RGB pixels, 0x00RRGGBB, `width` a row.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The part of the screen in `area` (screen coordinates; clipped to the screen).
ScreenImage ComposeScreen(RECT area);
ScreenImage ComposeScreen();
// The same into an image kept by the caller: a display composing many times a second reuses its
// memory instead of touching fresh pages each time. With `sources`, each pixel's origin too: the
// palette index a window's client pixel shows, or kNotPalette where the colour is fixed (the
// desktop, frames, captions, menus), so that a change of the palette alone can be shown by
// recolouring those pixels (ScreenColours) instead of composing again.
constexpr std::uint16_t kNotPalette = 0x100;
void ComposeScreenInto(RECT area, ScreenImage& image, std::vector<std::uint16_t>* sources = nullptr);
// The system palette's colours as 0x00RRGGBB, as the composition uses them.
void ScreenColours(std::uint32_t colours[256]);
// The colour shown at a screen point, as COLORREF.
COLORREF ScreenPixel(int x, int y);

bool SavePNG(const std::string& path, const ScreenImage& image);
bool LoadPNG(const std::string& path, ScreenImage& image);
bool SaveScreenPNG(const std::string& path);

// What a backend does for the window system. Exactly one is current; the headless one by default.
class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    // Turns waiting platform events into window messages; true when it made any.
    virtual bool PollInput() = 0;
    // True when input may arrive at any time, so that a waiting message pump polls again soon.
    virtual bool Live() const { return false; }
    // Something on the screen changed; the backend shows it when it likes (at the latest at Present).
    virtual void ScreenChanged() {}
    // Only the system palette's colours changed (palette animation): what is shown may be
    // recoloured instead of composed again.
    virtual void PaletteChanged() { ScreenChanged(); }
    // Only the pixels of this screen rectangle changed (a blit into a window).
    virtual void ScreenAreaChanged(RECT) { ScreenChanged(); }
    virtual void Present() {}
    virtual void CursorChanged(HCURSOR) {}
    // Sleeps until input may have come (or `wakeFd`, when not -1, becomes readable) or
    // `timeoutMs` has passed, whichever is first; false when the backend cannot wait for its
    // input and must be polled instead (the headless one, whose script runs on the clock).
    virtual bool WaitForInput(int wakeFd, unsigned timeoutMs) { return false; }
    // Starts the program of a command line (WinExec); true when it was started. Without a
    // display the request is recorded and written on the error output, and nothing runs.
    // With a watch, how the program ends can be looked at later.
    virtual bool StartProgram(const std::string& commandLine, const ProgramRequest& request, ProgramWatch* watch);
};

void SetBackend(std::unique_ptr<Backend> backend);
Backend& CurrentBackend();
// The headless backend; tests may use it to script input.
std::unique_ptr<Backend> MakeHeadlessBackend();

// Backends living in libraries of their own register a factory; StartBackend picks one by name
// ("headless" always exists). False when the name is unknown or the backend cannot start.
using BackendFactory = std::unique_ptr<Backend> (*)();
void RegisterBackend(const char* name, BackendFactory factory);
bool StartBackend(const char* name);

} // namespace platform
