/*
 * Turns the main window's rectangle and maximized flag into key=value text and back, and judges
 * whether a rectangle can still be reached on the given screens. Loading passes the file's text to
 * a strict parser, which yields a complete place or nullopt; saving formats the place and replaces
 * the file atomically. Parsing knows nothing of screens, so a parsed place still needs the
 * separate fit check.
 */
#include "app/window_place.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace veldrane {

namespace {

// A real file is some 60 bytes; a larger one is not ours.
constexpr std::size_t kMaxFileBytes = 4096;

// Far beyond any screen, and small enough that sums of them never overflow an int.
constexpr int kMaxCoordinate = 1'000'000;

// What of the window's top (its title bar) must lie on one screen for it to be taken hold of.
constexpr int kVisibleWidth = 100;
constexpr int kVisibleHeight = 30;

std::optional<int> Number(std::string_view text, bool may_be_negative) {
    // Eight characters are just enough for "-1000000", and eight digits cannot overflow an int.
    if (text.empty() || text.size() > 8) return std::nullopt;
    if (text[0] == '-' && !may_be_negative) return std::nullopt;
    if (text[0] == '+') return std::nullopt;
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that is no digit, so "12px" gives 12 with ptr short
    // of the end and is refused here.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    if (value < -kMaxCoordinate || value > kMaxCoordinate) return std::nullopt;
    return value;
}

// Length shared by two spans, 0 when they are apart or only touch: -50 with length 800 against 0
// with length 1920 gives 750. The ends are summed in 64 bits, as screen values do not pass through
// Number.
int Overlap(int a_start, int a_length, int b_start, int b_length) {
    const std::int64_t start = std::max<std::int64_t>(a_start, b_start);
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{a_start} + a_length, std::int64_t{b_start} + b_length);
    return end > start ? static_cast<int>(std::min<std::int64_t>(end - start, kMaxCoordinate)) : 0;
}

}  // namespace

std::string FormatWindowPlace(const WindowPlace& place) {
    return "x=" + std::to_string(place.x) + "\ny=" + std::to_string(place.y) +
           "\nwidth=" + std::to_string(place.width) + "\nheight=" + std::to_string(place.height) +
           "\nmaximized=" + (place.maximized ? "1" : "0") + "\n";
}

std::optional<WindowPlace> ParseWindowPlace(std::string_view text) {
    WindowPlace place;
    struct Field {
        std::string_view key;
        int* value;
        bool may_be_negative;
        bool seen = false;
    };
    // The pointers lead into `place`, so values are stored as lines are read; a later failure
    // returns nullopt and drops the half-filled place.
    Field fields[] = {
        {"x", &place.x, true}, {"y", &place.y, true}, {"width", &place.width, false}, {"height", &place.height, false}};
    bool maximized_seen = false;

    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        // A last line without LF is still read, and emptying `text` then ends the loop.
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        if (key == "maximized") {
            if (maximized_seen || (value != "0" && value != "1")) return std::nullopt;
            maximized_seen = true;
            place.maximized = value == "1";
            continue;
        }
        auto field = std::find_if(std::begin(fields), std::end(fields), [&](const Field& f) { return f.key == key; });
        if (field == std::end(fields)) continue;
        const std::optional<int> number = Number(value, field->may_be_negative);
        if (field->seen || !number) return std::nullopt;
        field->seen = true;
        *field->value = *number;
    }
    for (const Field& field : fields)
        if (!field.seen) return std::nullopt;
    // Number lets a width or height of 0 through, so it is refused here.
    if (!maximized_seen || place.width <= 0 || place.height <= 0) return std::nullopt;
    return place;
}

bool PlaceFits(const WindowPlace& place, int min_width, int min_height, const std::vector<ScreenArea>& screens) {
    if (place.width < min_width || place.height < min_height) return false;
    const int need_x = std::min(place.width, kVisibleWidth);
    const int top = std::min(place.height, kVisibleHeight);
    // One screen must satisfy all conditions alone. On a 1920x1080 screen at 0,0, a large window
    // passes at x=1820 (100 shared) but not 1821, and at y=1050 but not 1051 or -1.
    return std::any_of(screens.begin(), screens.end(), [&](const ScreenArea& screen) {
        return Overlap(place.x, place.width, screen.x, screen.width) >= need_x && place.y >= screen.y &&
               std::int64_t{place.y} + top <= std::int64_t{screen.y} + screen.height;
    });
}

std::optional<WindowPlace> LoadWindowPlace(const std::string& path) {
    std::string text;
    if (!AppendFileBytes(path, &text, kMaxFileBytes)) return std::nullopt;
    return ParseWindowPlace(text);
}

WriteResult SaveWindowPlace(const std::string& path, const WindowPlace& place) {
    return ReplaceFileAtomically(path, FormatWindowPlace(place));
}

}  // namespace veldrane
