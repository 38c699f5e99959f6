// The main window's size and place between starts, kept in a small file of the data folder.
// Only what can be trusted is used: anything else and the window starts as it first does.
#pragma once

#include "platform/file_io.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrane {

inline constexpr char kWindowFileName[] = "veldranewindow.ini";

// The window's outer rectangle as it is when neither maximized nor minimized, and whether it
// was maximized.
struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool operator==(const WindowPlace&) const = default;
};

struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Lines "x=N", "y=N", "width=N", "height=N" and "maximized=0|1", each LF-ended.
std::string FormatWindowPlace(const WindowPlace& place);

// Each of the five keys exactly once, with a plain decimal value in range; empty lines and
// keys the program does not know are passed over, CR before LF is allowed. Anything else:
// nullopt.
std::optional<WindowPlace> ParseWindowPlace(std::string_view text);

// At least the minimum size, and its top (where the title bar is) on one of the screens, wide
// enough to be taken hold of.
bool PlaceFits(const WindowPlace& place, int min_width, int min_height, const std::vector<ScreenArea>& screens);

// The file's place; nullopt when it is missing, cannot be read, is too large or is damaged.
std::optional<WindowPlace> LoadWindowPlace(const std::string& path);

WriteResult SaveWindowPlace(const std::string& path, const WindowPlace& place);

}  // namespace veldrane
