/*
 * Asks the X server for the current pointer image over a connection of its own, opened and closed
 * within the call.
 */
#include "tests/e2e/x_cursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace e2e {

bool ReadShownCursor(const std::string& display, ShownCursor& out) {
    ::Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    int event = 0, error = 0;
    // Without XFixes the image stays null, so `out` is left as it was and the result is false.
    XFixesCursorImage* image = XFixesQueryExtension(d, &event, &error) ? XFixesGetCursorImage(d) : nullptr;
    if (image) {
        out.width = image->width;
        out.height = image->height;
        out.hotX = image->xhot;
        out.hotY = image->yhot;
        out.argb.assign(static_cast<std::size_t>(image->width) * image->height, 0);
        // The pixels come as longs, 32 bits of colour in each.
        for (std::size_t i = 0; i < out.argb.size(); ++i) out.argb[i] = static_cast<std::uint32_t>(image->pixels[i]);
        XFree(image);
    }
    XCloseDisplay(d);
    // The image is already freed; only its pointer is tested.
    return image != nullptr;
}

} // namespace e2e
