#pragma once
// A map window stand-in for the layers' tests: all a layer needs of it is to be the window its
// viewport owns. It counts the stand-ins alive, so that a test sees which ones a layer closed.
#include "ui/main_window.h"

class MapChild : public ChildWindow {
public:
    static inline int live = 0;
    MapChild() : Window(Box(0, 0, 16, 16), 1, "Map"), ChildWindow(Box(0, 0, 16, 16), 1, "Map") { ++live; }
    ~MapChild() override { --live; }
    void PostEvent(int, std::int16_t) override {}
    void Minimize() override {}
    void Maximize() override {}
    void SetIcon(const char*) override {}
    void SetCursor(const char*) override {}
    void SetTitle(const char*) override {}
    void MoveTo(const Point&) override {}
    Point GetMousePosition() override { return Point(); }
    void Show() override {}
    Menu* MakeMenu(const char*) override { return nullptr; }
};
