/*
 * Draws a window's display tree into a WinG bitmap and copies the changed parts to the screen, and
 * loads library images into bitmaps of the same kind. Construction makes the device context and a
 * first back buffer; Create then makes the native window, whose WM_CREATE binds object and handle,
 * measures the frame and rebuilds the buffer at the real client size. From then on messages reach
 * WindowProc, which changes the display tree or marks areas dirty, and Update sends them out
 * through Blit. Mouse capture is kept both in Windows and in the display tree, so the order of
 * steps there matters. The images share one device context, counted by their number.
 */
#include "ui/windows/windows_window.h"

#include "core/application.h"
#include "core/assertion.h"
#include "platform/cursor.h"
#include "platform/file.h"
#include "platform/mdi.h"
#include "ui/logical_palette.h"
#include "ui/menu.h"
#include "ui/windows/win_app.h"
#include "ui/windows/windows_menu.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The icon of the first window constructed, which RegisterWindowClass gives to the shared class.
// The flag, not the handle, marks it as taken, so a first icon that failed to load still counts.
HICON g_firstIcon = nullptr;
bool g_firstIconTaken = false;

// The recommended header with the application palette's colours.
BITMAPINFO Header(int width, int height, std::uint32_t imageSize) {
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    WinGRecommendDIBFormat(&info);
    // WinG tells its preferred row order by the sign of the recommended height: a positive one
    // means bottom-up rows, a negative one top-down. With a recommendation of -1, a height of 200
    // becomes -200.
    const LONG sign = info.bmiHeader.biHeight > 0 ? 1 : -1;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height * sign;
    info.bmiHeader.biSizeImage = imageSize;
    // Palette entries take four bytes each: entry 10 starts at byte 40, and bytes 40, 41 and 42
    // become the blue, green and red of colour 10. Without an application or palette, the colours
    // already in the header stay.
    if (const Application* app = GetApplication())
        if (const LogicalPalette* palette = app->GetPalette())
            if (const std::uint8_t* entries = palette->GetData())
                for (int i = 0; i < 256; ++i)
                    info.bmiColors[i] = RGBQUAD{entries[4 * i], entries[4 * i + 1], entries[4 * i + 2], 0};
    return info;
}

} // namespace

// --- WindowsWindow ---

WindowsWindow::WindowsWindow(const Point& position, const Dim& size, const char* title, const char* menuName,
                             const char* iconName, const char* name)
    : Window(position, size, title, name ? name : "Unnamed Windows Window") {
    // During construction this call reaches this class's CreateMenu, even when a derived class
    // overrides it.
    SetMenu(CreateMenu(menuName));
    icon_ = LoadIconResource(iconName);
    cursor_ = LoadCursorA(nullptr, IDC_ARROW);
    if (!g_firstIconTaken) {
        g_firstIcon = icon_;
        g_firstIconTaken = true;
    }
    // The context must exist before MakeBitmap, which creates the bitmap on it and selects it
    // there.
    backDC_ = WinGCreateDC();
    // The display's own buffer goes; the back buffer's memory takes its place.
    MakeBitmap(GetSize());
    // Comes after the icon is loaded, since the class takes g_firstIcon.
    RegisterWindowClass();
}

// The old bitmap goes back into the context first, because GDI does not delete a bitmap that is
// still selected. The pixels are the bitmap's memory, so the display must forget them before the
// base destructors run. The native window is not destroyed here; once unbound, its later messages
// go to DefWindowProcA.
WindowsWindow::~WindowsWindow() {
    if (backDC_) SelectObject(backDC_, previousBitmap_);
    if (backBitmap_) DeleteObject(backBitmap_);
    ForgetPixels();
    if (backDC_) DeleteDC(backDC_);
    DestroyIcon(icon_);
    UnbindHandle();
}

HICON WindowsWindow::LoadIconResource(const char* name) {
    return name ? LoadIconA(InstanceHandle, name) : LoadIconA(nullptr, IDI_APPLICATION);
}

void WindowsWindow::RegisterWindowClass() {
    WNDCLASSA probe;
    if (GetClassInfoA(InstanceHandle, "GenericWindow", &probe)) return;
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &WindowsWindow::StaticWindowProc;
    // Room for the object pointer that BindHandle stores at offset 0; without these extra bytes
    // the store would fail.
    wc.cbWndExtra = static_cast<int>(sizeof(void*));
    wc.hInstance = InstanceHandle;
    wc.hIcon = g_firstIcon;
    wc.lpszClassName = "GenericWindow";
    Assert(RegisterClassA(&wc), "Unable to register the GenericWindow class.", "WINWIND", 428);
}

void WindowsWindow::MakeBitmap(const Dim& size) {
    // If either side is empty the bitmap is 1 x 1, while the display still gets an empty size: 300
    // x 0 makes a one-pixel bitmap and a size of Dim().
    const int w = size.width > 0 && size.height > 0 ? size.width : 1;
    const int h = size.width > 0 && size.height > 0 ? size.height : 1;
    // DIB rows fill a multiple of four bytes: 101 pixels take 3 bytes of padding, so 50 rows need
    // 50 * 104 = 5200 bytes.
    const std::uint16_t padding = static_cast<std::uint16_t>(RowPadding(static_cast<std::int16_t>(w)));
    const BITMAPINFO info = Header(w, h, static_cast<std::uint32_t>(h) * (w + padding));
    void* bits = nullptr;
    backBitmap_ = WinGCreateBitmap(backDC_, &info, &bits);
    const Dim shown = size.width > 0 && size.height > 0 ? size : Dim();
    // On failure there are no pixels, but the size is still recorded, so CreateBackBuffer can lay
    // out the children as usual.
    if (!backBitmap_ || !bits) {
        ForgetPixels();
        size_ = shown;
        return;
    }
    AdoptForeignPixels(static_cast<std::uint8_t*>(bits), shown, static_cast<std::uint16_t>(RowPadding(shown.width)));
    // The bitmap that was selected before is kept, to be put back when this one is to be deleted.
    previousBitmap_ = SelectObject(backDC_, backBitmap_);
}

// Releases the old bitmap before making the new one, so the old pixels are lost and the display is
// cleared afresh. Negative sizes count as 0. The layout comes last because it takes the size
// MakeBitmap has just set.
void WindowsWindow::CreateBackBuffer(const Dim& size) {
    if (backDC_) SelectObject(backDC_, previousBitmap_);
    if (backBitmap_) DeleteObject(backBitmap_);
    backBitmap_ = nullptr;
    Validate();
    MakeBitmap(Dim(std::max<int>(0, size.width), std::max<int>(0, size.height)));
    Clear();
    GetLayout().SetSize(GetSize());
}

// Grows the wanted client rectangle by the borders the style brings, so that the client area, not
// the frame, lands on position_. A child window has no menu bar, so no room is added for one.
std::int16_t WindowsWindow::Create(const Dim& clientSize, const char* className, DWORD style, HWND parent) {
    RECT r{position_.x, position_.y, position_.x + clientSize.width, position_.y + clientSize.height};
    auto* menu = dynamic_cast<WindowsMenu*>(GetMenu());
    AdjustWindowRect(&r, style, menu != nullptr && !(style & WS_CHILD));
    // The object travels as the creation parameter, and StaticWindowProc binds it during this
    // call. That is why the result is judged by handle_ and not by the returned handle.
    CreateWindowExA(0, className, GetTitle(), style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                    menu ? menu->GetHandle() : nullptr, InstanceHandle, static_cast<void*>(this));
    return handle_ && IsWindow(handle_) ? 1 : 0;
}

WindowsWindow* WindowsWindow::FromHandle(HWND hwnd) {
    return reinterpret_cast<WindowsWindow*>(GetWindowLongPtrA(hwnd, 0));
}

void WindowsWindow::BindHandle(HWND hwnd) {
    SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(this));
    handle_ = hwnd;
}

// The comparison with this object leaves alone a window that has since been bound to another one;
// IsWindow covers a window already destroyed.
void WindowsWindow::UnbindHandle() {
    if (handle_ && IsWindow(handle_) && FromHandle(handle_) == this) SetWindowLongPtrA(handle_, 0, 0);
}

// Windows sends some messages before WM_CREATE, when no object is bound yet; these get the default
// treatment. Binding comes before the first WindowProc call, which already needs handle_.
LRESULT WindowsWindow::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (WindowsWindow* self = FromHandle(hwnd)) return self->WindowProc(message, wParam, lParam);
    if (message == WM_CREATE && lParam) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        auto* self = static_cast<WindowsWindow*>(cs->lpCreateParams);
        if (self) {
            self->BindHandle(hwnd);
            return self->WindowProc(message, wParam, lParam);
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT WindowsWindow::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefMDIChildProcA(handle_, message, wParam, lParam);
}

void WindowsWindow::RepaintAll() {
    Invalidate(Box(0, 0, GetWidth(), GetHeight()));
    Update();
}

void WindowsWindow::OnSetCursorIdle(HCURSOR cursor) { ::SetCursor(cursor); }

// Runs before the size changes, so the new buffer is ready when painting follows. The sizes given
// are those of the whole window: with a frame width of 8, a cx of 408 means a client width of 400.
// An unchanged client size keeps the buffer and its picture.
LRESULT WindowsWindow::OnWindowPosChanging(WINDOWPOS* pos) {
    if (!pos) return 0;
    if (!(pos->flags & SWP_NOSIZE)) {
        if (pos->flags == 0x174 || pos->flags == 0x170) {
            // Shrinking to an icon: the back buffer keeps its size.
            pos->cx = pos->cy = 32;
        } else {
            const Dim client(std::max(0, pos->cx - frameWidth_), std::max(0, pos->cy - frameHeight_));
            if (!(client == GetSize())) CreateBackBuffer(client);
        }
    }
    if (!(pos->flags & SWP_NOMOVE)) position_ = Point(pos->x, pos->y);
    return 0;
}

LRESULT WindowsWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The macros keep the sign, which matters while the mouse is captured: a pointer left of the
    // window gives 0xFFFB, which is -5. For other messages the point has no meaning and goes
    // unused.
    const Point p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (PointerNotice(message)) return 0;
    switch (message) {
    case WM_CREATE: {
        RECT client;
        GetClientRect(handle_, &client);
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // Outer size minus client size, for example 408 - 400 = 8. OnWindowPosChanging relies on
        // these two values later.
        frameWidth_ = static_cast<std::int16_t>(cs->cx - client.right);
        frameHeight_ = static_cast<std::int16_t>(cs->cy - client.bottom);
        CreateBackBuffer(Dim(client.right, client.bottom));
        return DefaultProc(message, wParam, lParam);
    }
    // Only the icon is drawn here. The normal picture comes from WM_ERASEBKGND, which BeginPaint
    // sends when the area needs erasing. BeginPaint and EndPaint must run in either case, as
    // otherwise Windows would keep sending WM_PAINT.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(handle_, &ps);
        if (IsIconic(handle_)) DrawIcon(ps.hdc, 0, 0, icon_);
        EndPaint(handle_, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        if (!IsIconic(handle_)) RepaintAll();
        return 1;
    case WM_SETCURSOR: {
        const Application* app = GetApplication();
        if (app && !app->IsIdle()) return 1;  // the wait cursor stays
        // Outside the client area the default procedure picks the cursor, such as the sizing
        // arrows on the borders.
        if (LOWORD(static_cast<std::uintptr_t>(lParam)) == HTCLIENT) {
            OnSetCursorIdle(cursor_);
            return 1;
        }
        return DefaultProc(message, wParam, lParam);
    }
    case WM_WINDOWPOSCHANGING: return OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam));
    case WM_SYSKEYDOWN:
        // Listeners hear of the key before Windows acts on it. The container that comes back
        // belongs to this code and is deleted at once.
        delete PostNamedEventAndWait("System Key Pressed");
        return DefaultProc(message, wParam, lParam);
    // The command number itself is the bus event: a menu item with number 101 posts event 101. The
    // high word, 0 for a menu choice, is its value.
    case WM_COMMAND: PostEvent(LOWORD(wParam), static_cast<std::int16_t>(HIWORD(wParam))); return 1;
    case WM_MOUSEMOVE: DispatchMouseEvent(kMouseMove, p); return 0;
    case WM_LBUTTONDOWN: DispatchMouseEvent(kLeftDown, p); return 0;
    case WM_LBUTTONUP: DispatchMouseEvent(kLeftUp, p); return 0;
    case WM_LBUTTONDBLCLK: DispatchMouseEvent(kLeftDoubleClick, p); return 0;
    case WM_RBUTTONDOWN: ShowPopupMenu(p); return 0;
    case WM_QUERYNEWPALETTE: RepaintAll(); return 0;
    case WM_PALETTEISCHANGING:
    case WM_PALETTECHANGED:
        // wParam names the window that changed the palette. Answering one's own change would
        // realize the palette again and could go on without end.
        if (reinterpret_cast<HWND>(wParam) != handle_) RepaintAll();
        return 0;
    default: return DefaultProc(message, wParam, lParam);
    }
}

void WindowsWindow::HookUp() { RegisterMenuHandlers(); }

void WindowsWindow::PostEvent(int event, std::int16_t value) {
    // The payload lives on the stack until Post returns, so a receiver must neither keep nor
    // delete it.
    Container<short> payload(value);
    Post(BusMessage(event), &payload);
}

// When the target is no window, it returns before taking any rectangle, so the dirty list stays
// for a later blit.
void WindowsWindow::Blit(HWND target) {
    if (!IsWindow(target)) return;
    HDC dc = GetDC(target);
    if (const Application* app = GetApplication())
        if (const LogicalPalette* palette = app->GetPalette()) {
            // The palette must be selected and realized before the copying, or the pixels' colour
            // indices would be shown through the wrong colours. A nonzero forceBackground_ makes
            // it a background palette.
            SelectPalette(dc, palette->GetHandle(), forceBackground_);
            RealizePalette(dc);
        }
    // Each rectangle has the same coordinates in the buffer and on the window, so no offset is
    // applied.
    Box b;
    while (TakeDirtyRect(b)) WinGBitBlt(dc, b.x, b.y, b.width, b.height, backDC_, b.x, b.y);
    ReleaseDC(target, dc);
}

void WindowsWindow::Update() { Blit(handle_); }

void WindowsWindow::Minimize() { ShowWindow(handle_, SW_SHOWMINIMIZED); }
void WindowsWindow::Maximize() { ShowWindow(handle_, SW_SHOWMAXIMIZED); }

void WindowsWindow::CaptureMouse(Display* display) {
    captured_ = handle_;
    SetCapture(handle_);
    // The base class is named on purpose: the virtual SetCaptor leads back to CaptureMouse and
    // would recurse without end. ReleaseMouse does the same with ClearCaptor.
    Display::SetCaptor(display);
}

void WindowsWindow::ReleaseMouse() {
    // The captor goes first: the notice of the lost capture then finds no press to end.
    Display::ClearCaptor();
    const HWND held = captured_;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight back into
    // PointerNotice before it returns.
    captured_ = nullptr;
    if (held && GetCapture() == held) ReleaseCapture();
}

bool WindowsWindow::PointerNotice(UINT message) {
    if (message == WM_CAPTURECHANGED) {
        Display* captor = captor_;
        if (!captor) return true;
        // With captured_ already empty, a ReleaseMouse called during the notice does not take the
        // mouse from the window that now holds it.
        captured_ = nullptr;
        captor->OnCaptureLost();
        // A tile that kept its hold through the notice is let go all the same.
        if (Display* still = captor_) still->ClearCaptor();
        return true;
    }
    if (message != WM_MOUSELEAVE) return false;
    Application* app = GetApplication();
    Display* tile = app ? app->GetMouseTile() : nullptr;
    if (!tile) return true;
    // The application keeps one mouse tile for its windows. Climbing to the tile's root shows
    // whether it lies in this window; a tile elsewhere must not be cleared by this window's
    // notice.
    Display* root = tile;
    while (root->GetParentDisplay()) root = root->GetParentDisplay();
    if (root == static_cast<Display*>(this)) app->SetMouseTile(nullptr, Point(0, 0), 0);
    return true;
}

Point WindowsWindow::GetCursorPosition() {
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(handle_, &pt);
    return Point(pt.x, pt.y);
}

Menu* WindowsWindow::CreateMenu(const char* resource) { return resource ? new WindowsMenu(resource, 0) : nullptr; }

void WindowsWindow::ReplaceMenu(const char* resource) { SetMenu(CreateMenu(resource)); }

void WindowsWindow::MoveTo(const Point& p) { MoveWindow(handle_, p.x, p.y, GetWidth(), GetHeight(), FALSE); }

void WindowsWindow::SetIcon(const char* resource) {
    DestroyIcon(icon_);
    icon_ = LoadIconA(InstanceHandle, resource);
}

void WindowsWindow::SetCursor(const char* resource) {
    DestroyCursor(cursor_);
    cursor_ = resource ? LoadCursorA(InstanceHandle, resource) : LoadCursorA(nullptr, IDC_ARROW);
}

void WindowsWindow::SetTitle(const char* text) {
    // The stored title is also what Create passes to a native window made later.
    StoreTitle(text);
    SetWindowTextA(handle_, text);
}

void WindowsWindow::ShowPopupMenu(const Point& p) { ShowPopupMenuAt(p, handle_); }

// The point is used twice: as it stands to find the display, then in screen coordinates to place
// the menu. Nothing happens when no display is found or it has no context menu.
void WindowsWindow::ShowPopupMenuAt(const Point& p, HWND conversion) {
    Display* found = FindContextMenuDisplay(p);
    Menu* menu = found ? found->GetContextMenu() : nullptr;
    if (!menu) return;
    POINT screen{p.x, p.y};
    ClientToScreen(conversion, &screen);
    menu->TrackPopup(screen);
}

// --- WindowsBitmap ---

namespace {
// Made by the first image and deleted with the last. The orientation is read again whenever the
// count rises from 0.
HDC g_sharedDC = nullptr;
int g_sharedCount = 0;
int g_sharedOrientation = -1;

// Low byte first: 0x2C 0x01 gives 300. The result is signed, so 0xFF 0xFF gives -1, which Read
// refuses as a size.
std::int16_t I16(const unsigned char* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
} // namespace

HDC WindowsBitmap::GetSharedDC() { return g_sharedDC; }
int WindowsBitmap::SharedCount() { return g_sharedCount; }

void WindowsBitmap::Share() {
    if (g_sharedCount++ == 0) {
        g_sharedDC = WinGCreateDC();
        g_sharedOrientation = WinApp::GetDIBOrientation();
    }
}

WindowsBitmap::WindowsBitmap() { Share(); }

// A failed Read may already have made a bitmap, so it is dropped here. The share in the device
// context is kept even then, since the destructor gives it back.
WindowsBitmap::WindowsBitmap(const char*, HFILE file) {
    Share();
    valid_ = Read(file);
    if (!valid_) {
        if (bitmap_) DeleteObject(bitmap_);
        bitmap_ = nullptr;
        pixels_ = nullptr;
        size_ = Dim();
    }
}

// IsValid stays true for such an image although it has no bitmap; a null handle or the empty size
// tells it apart.
WindowsBitmap::WindowsBitmap(const char*, const unsigned char*&, const unsigned char*) { Share(); }

WindowsBitmap::~WindowsBitmap() {
    if (bitmap_) DeleteObject(bitmap_);
    if (--g_sharedCount == 0) {
        DeleteDC(g_sharedDC);
        g_sharedDC = nullptr;
    }
}

// A record is a 150-byte header followed by the pixel rows. The header holds the name at 0, width
// at 128, height at 130, type at 136, data size at 138 and the position of the next record at 146.
// On failure the file stays wherever reading stopped.
bool WindowsBitmap::Read(HFILE file) {
    unsigned char r[150];
    const LONG start = _llseek(file, 0, FILE_CURRENT);
    const long long fileSize = platform::FileSize(file);
    if (start < 0 || _lread(file, r, sizeof r) != sizeof r) return false;
    // Takes at most 127 characters, which leaves room for the closing zero even if the stored name
    // has none.
    std::size_t n = 0;
    while (n < 127 && r[n]) ++n;
    std::memcpy(name_, r, n);
    name_[n] = 0;
    const std::int16_t w = I16(r + 128), h = I16(r + 130), type = I16(r + 136);
    const std::uint32_t dataSize = U32(r + 138), next = U32(r + 146);
    // Only plain rows can live in a WinG bitmap; sizes must agree with the type.
    if (w <= 0 || h <= 0 || (type != 1 && type != 2 && type != 3 && type != 5)) return false;
    // Rounds the width up to a multiple of four: 101 gives 104 and 100 stays 100. A 101 x 50 image
    // must therefore state exactly 5200 bytes.
    const int stride = w + (4 - w % 4) % 4;
    if (dataSize != static_cast<std::uint32_t>(h) * static_cast<std::uint32_t>(stride)) return false;
    // Added up in 64 bits, so a huge stated size cannot wrap round and pass the test.
    if (static_cast<long long>(start) + 150 + dataSize > fileSize) return false;
    // A next position of 0 means no jump. One equal to the start would make a reader load the same
    // record again and again, and one too near the end leaves no room for a header.
    if (next != 0 && (next == static_cast<std::uint32_t>(start) || static_cast<long long>(next) + 150 > fileSize))
        return false;
    std::vector<BYTE> data(dataSize);
    if (_hread(file, data.data(), static_cast<long>(dataSize)) != static_cast<long>(dataSize)) return false;
    BITMAPINFO info = Header(w, h, dataSize);
    void* bits = nullptr;
    bitmap_ = WinGCreateBitmap(g_sharedDC, &info, &bits);
    if (!bitmap_ || !bits) return false;
    pixels_ = static_cast<BYTE*>(bits);
    size_ = Dim(w, h);
    // Stored rows and bitmap rows have the same stride, so when their order agrees one copy moves
    // the whole image.
    if (g_sharedOrientation < 1) {
        std::memcpy(pixels_, data.data(), dataSize);
    } else {
        // Stored rows are top-down: the last stored row is the bitmap's first.
        for (int y = 0; y < h; ++y)
            std::memcpy(pixels_ + static_cast<std::size_t>(y) * stride,
                        data.data() + static_cast<std::size_t>(h - 1 - y) * stride, static_cast<std::size_t>(stride));
    }
    // Without a next position the file stays just behind the pixels already read.
    if (next != 0) _llseek(file, static_cast<LONG>(next), FILE_BEGIN);
    return true;
}
