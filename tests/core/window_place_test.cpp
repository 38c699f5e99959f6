// The main window's remembered size and place: what is read back, what is trusted, and how
// extra height is shared.
#include "app/window_place.h"
#include "app/window_layout.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace veldrane {
namespace {

using testing::ScratchFolder;

// The text is a std::string because one case holds a NUL byte, where a C string would end. An
// empty place means the file must be refused as a whole, with no partial result.
struct ParseCase {
    const char* name;
    std::string text;
    std::optional<WindowPlace> place;
};

class ParseWindowPlaceTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseWindowPlaceTest, ReadsOnlyACompleteWellFormedFile) {
    EXPECT_EQ(ParseWindowPlace(GetParam().text), GetParam().place);
}

// This text is complete by itself, so a case that appends a line to it can be refused only because
// of that line.
const std::string kGood = "x=10\ny=20\nwidth=800\nheight=600\nmaximized=0\n";

// Position and size follow different rules: x and y may be negative, as on a screen left of the
// main one, while width and height must be above zero and within a bound. The lambda at the end
// turns each case's name into the test name, so names must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, ParseWindowPlaceTest,
    ::testing::Values(
        ParseCase{"written_form", kGood, WindowPlace{10, 20, 800, 600, false}},
        ParseCase{"maximized_crlf_any_order_no_final_break",
                  "maximized=1\r\nheight=436\r\nwidth=575\r\ny=-30\r\nx=-1280",
                  WindowPlace{-1280, -30, 575, 436, true}},
        ParseCase{"unknown_keys_and_empty_lines_passed_over",
                  "\nx=1\nscreen=2\ny=2\n\nwidth=3\nheight=4\nmaximized=0\n", WindowPlace{1, 2, 3, 4, false}},
        ParseCase{"empty", "", std::nullopt},
        ParseCase{"key_missing", "x=10\ny=20\nwidth=800\nmaximized=0\n", std::nullopt},
        ParseCase{"maximized_missing", "x=10\ny=20\nwidth=800\nheight=600\n", std::nullopt},
        ParseCase{"key_twice", kGood + "x=11\n", std::nullopt},
        ParseCase{"maximized_twice", kGood + "maximized=0\n", std::nullopt},
        ParseCase{"line_without_equals", kGood + "garbage\n", std::nullopt},
        ParseCase{"not_a_number", "x=ten\ny=20\nwidth=800\nheight=600\nmaximized=0\n", std::nullopt},
        ParseCase{"trailing_text", "x=10px\ny=20\nwidth=800\nheight=600\nmaximized=0\n", std::nullopt},
        ParseCase{"blank_around_value", "x= 10\ny=20\nwidth=800\nheight=600\nmaximized=0\n", std::nullopt},
        ParseCase{"plus_sign", "x=+10\ny=20\nwidth=800\nheight=600\nmaximized=0\n", std::nullopt},
        ParseCase{"empty_value", "x=\ny=20\nwidth=800\nheight=600\nmaximized=0\n", std::nullopt},
        ParseCase{"negative_width", "x=10\ny=20\nwidth=-800\nheight=600\nmaximized=0\n", std::nullopt},
        ParseCase{"zero_height", "x=10\ny=20\nwidth=800\nheight=0\nmaximized=0\n", std::nullopt},
        ParseCase{"huge_width", "x=10\ny=20\nwidth=99999999\nheight=600\nmaximized=0\n", std::nullopt},
        ParseCase{"overflowing_x", "x=99999999999999999999\ny=20\nwidth=800\nheight=600\nmaximized=0\n", std::nullopt},
        ParseCase{"maximized_not_a_flag", "x=10\ny=20\nwidth=800\nheight=600\nmaximized=yes\n", std::nullopt},
        ParseCase{"nul_in_value", std::string("x=1\0\ny=20\nwidth=800\nheight=600\nmaximized=0\n", 44), std::nullopt}),
    [](const ::testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.name); });

TEST(WindowPlaceTest, WhatIsWrittenIsReadBack) {
    // The pair covers both values of the maximized flag as well as zero and negative positions.
    for (const WindowPlace& place : {WindowPlace{0, 0, 575, 436, false}, WindowPlace{-1920, -5, 1024, 768, true}}) {
        EXPECT_EQ(ParseWindowPlace(FormatWindowPlace(place)), place);
    }
}

// The place uses the same fields as the saved file; fits says whether the window may be opened
// there.
struct FitCase {
    const char* name;
    WindowPlace place;
    bool fits;
};

class PlaceFitsTest : public ::testing::TestWithParam<FitCase> {};

// Two screens side by side: 1280x1024 at the origin and 1920x1080 to its left, lower down.
const std::vector<ScreenArea> kScreens = {{0, 0, 1280, 1024}, {-1920, 100, 1920, 1080}};
// The minimum itself is accepted; one pixel less in either direction is refused.
constexpr int kMinWidth = 510;
constexpr int kMinHeight = 300;

TEST_P(PlaceFitsTest, OnlyAWindowItsUserCanReachAndNotBelowTheMinimum) {
    EXPECT_EQ(PlaceFits(GetParam().place, kMinWidth, kMinHeight, kScreens), GetParam().fits);
}

// Reach is judged by how much of the window's top strip lies on a screen. On the first screen,
// 1280 wide, a left edge at 1180 leaves 100 pixels to grasp and passes, while 1250 leaves 30 and
// fails. A top at 1000 leaves 24 of the 1024 rows and fails, and so does a top at -40, although
// most of that window would be visible.
INSTANTIATE_TEST_SUITE_P(
    Places, PlaceFitsTest,
    ::testing::Values(FitCase{"first_screen", {352, 294, 575, 436, false}, true},
                      FitCase{"second_screen", {-1500, 300, 800, 600, false}, true},
                      FitCase{"exactly_the_minimum", {0, 0, kMinWidth, kMinHeight, false}, true},
                      FitCase{"narrower_than_the_minimum", {0, 0, kMinWidth - 1, 600, false}, false},
                      FitCase{"lower_than_the_minimum", {0, 0, 800, kMinHeight - 1, false}, false},
                      FitCase{"far_right_of_every_screen", {5000, 100, 800, 600, false}, false},
                      FitCase{"below_every_screen", {100, 3000, 800, 600, false}, false},
                      FitCase{"mostly_off_the_right_edge_but_graspable", {1180, 100, 800, 600, false}, true},
                      FitCase{"only_a_sliver_on_the_right_edge", {1250, 100, 800, 600, false}, false},
                      FitCase{"title_bar_above_the_top", {100, -40, 800, 600, false}, false},
                      FitCase{"title_bar_at_the_bottom_edge", {100, 1000, 800, 600, false}, false},
                      // Above the second screen's top, left of the first: in no screen.
                      FitCase{"in_the_gap_between_screens", {-1000, 20, 800, 600, false}, false},
                      FitCase{"maximized_keeps_its_normal_place", {352, 294, 575, 436, true}, true}),
    [](const ::testing::TestParamInfo<FitCase>& param) { return std::string(param.param.name); });

// The minimum of 1 by 1 rules out a refusal for size, so only the empty screen list can cause it.
TEST(WindowPlaceTest, NoScreenNoPlace) { EXPECT_FALSE(PlaceFits({0, 0, 800, 600, false}, 1, 1, {})); }

TEST(WindowPlaceTest, FileRoundTripAndFilesThatAreIgnored) {
    ScratchFolder folder;
    const std::string path = folder.Path(kWindowFileName);
    // No file has been written yet. That is the normal state on a first start, so it gives no
    // place and no error.
    EXPECT_EQ(LoadWindowPlace(path), std::nullopt);

    const WindowPlace place{40, 50, 900, 700, true};
    ASSERT_TRUE(SaveWindowPlace(path, place));
    // The exact bytes are checked, not just the round trip, so a change to the key order or line
    // breaks shows up here.
    EXPECT_EQ(folder.Read(kWindowFileName), "x=40\ny=50\nwidth=900\nheight=700\nmaximized=1\n");
    EXPECT_EQ(LoadWindowPlace(path), place);

    // Height and maximized are missing, and the three values present must not be used on their
    // own.
    folder.Write(kWindowFileName, "x=40\ny=50\nwidth=900\n");
    EXPECT_EQ(LoadWindowPlace(path), std::nullopt);

    // A file far larger than any the program writes is not read through.
    folder.Write(kWindowFileName, FormatWindowPlace(place) + std::string(8192, '\n'));
    // The parser passes over empty lines, so the added breaks alone would not spoil this text. The
    // refusal has to come from the file's size.
    EXPECT_EQ(LoadWindowPlace(path), std::nullopt);

    // The file must go first, because mkdir fails while the name is taken. A folder at that path
    // must then be treated like a missing file.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(LoadWindowPlace(path), std::nullopt);
}

// Pairs the height of the window's client area with the list height expected for it.
struct HeightCase {
    int client_height;
    int list_height;
};

TEST(WindowLayoutTest, TheListTakesHalfOfWhatTheWindowGainsAndNothingOfWhatItLoses) {
    constexpr int kInitialClient = 378;
    // The list starts at 139 and gains half of the height above 378, rounded down: 379 adds 0, 380
    // adds 1, and 778 adds 400 / 2 = 200, giving 339. At 300 the window is 78 shorter than at the
    // start, yet the list stays at 139.
    const HeightCase cases[] = {{378, 139}, {300, 139}, {379, 139}, {380, 140}, {778, 339}, {1378, 639}};
    for (const HeightCase& c : cases) {
        EXPECT_EQ(ResultListHeight(139, c.client_height, kInitialClient), c.list_height) << c.client_height;
    }
}

}  // namespace
}  // namespace veldrane
