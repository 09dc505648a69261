/*
 * Tests the window layout. layoutPositions turns a width, a height, a DPI scale and an item height
 * into one rectangle per control id, and the other helpers give the DPI scale and the initial and
 * minimum window sizes. Rows stack downwards inside 8-pixel margins at scale 1. The grid, data
 * panes and calling-code panes share the height left above a bottom block, and only some controls
 * stretch with the width. The local helpers index rectangles by id so each expectation is checked
 * on its own.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "layout.h"

namespace {

struct Expected {
    int32_t id, x, y, width, height;
};

// A later rectangle with the same id overwrites an earlier one, which is why duplicates are
// checked separately in the first test.
std::map<int32_t, ControlRect> byId(const std::vector<ControlRect>& rects) {
    std::map<int32_t, ControlRect> map;
    for (const ControlRect& r : rects) map[r.id] = r;
    return map;
}

void expectRects(const std::vector<ControlRect>& rects, const std::vector<Expected>& expected) {
    const auto map = byId(rects);
    for (const Expected& e : expected) {
        SCOPED_TRACE("control " + std::to_string(e.id));
        const auto found = map.find(e.id);
        // A missing id makes ASSERT return from the whole helper, so no field is read through
        // map.end() and the later ids are not checked.
        ASSERT_NE(found, map.end());
        EXPECT_EQ(found->second.x, e.x);
        EXPECT_EQ(found->second.y, e.y);
        EXPECT_EQ(found->second.width, e.width);
        EXPECT_EQ(found->second.height, e.height);
    }
}

} // namespace

TEST(Layout, PlacesEveryControlOnceAtScaleOne) {
    const auto rects = layoutPositions(1544, 1291, 1.0f, 16);
    std::set<int32_t> ids;
    for (const ControlRect& r : rects) EXPECT_TRUE(ids.insert(r.id).second) << "placed twice: " << r.id;
    std::set<int32_t> expected;
    // Every id from 1001 to 1066 must be placed, 66 in all, and none twice.
    for (int32_t id = 1001; id <= 1066; ++id) expected.insert(id);
    EXPECT_EQ(ids, expected);
}

TEST(Layout, ScaleOneFullWindow) {
    const auto rects = layoutPositions(1544, 1291, 1.0f, 16);
    // At scale 1 the margin is 8 and the full width is 1544 - 16 = 1528. The two halves are (1528
    // - 8) / 2 = 760 each, and the right one starts at 8 + 760 + 8 = 776.
    expectRects(rects, {
        // path rows
        {1055, 8, 10, 86, 20}, {1001, 98, 8, 1340, 22}, {1002, 1446, 8, 90, 22},
        {1056, 8, 38, 86, 20}, {1003, 98, 36, 1340, 22}, {1004, 1446, 36, 90, 22},
        {1059, 8, 122, 86, 20}, {1009, 98, 120, 1340, 22}, {1010, 1446, 120, 90, 22},
        // Run Port, log, search
        {1011, 8, 148, 120, 26}, {1012, 8, 180, 1528, 70}, {1061, 8, 258, 60, 20}, {1013, 72, 256, 320, 22},
        // filter row
        {1014, 8, 284, 70, 22}, {1015, 84, 284, 80, 22}, {1016, 170, 284, 85, 22}, {1017, 261, 284, 65, 22},
        {1018, 332, 284, 105, 22}, {1019, 443, 284, 85, 22}, {1020, 534, 284, 50, 22}, {1021, 590, 284, 55, 22},
        {1054, 651, 284, 885, 22},
        // selection row
        {1023, 8, 312, 150, 22}, {1024, 164, 312, 1372, 22},
        // grid and focused row
        {1022, 8, 340, 1528, 183}, {1025, 8, 529, 1528, 22},
        // source find bar
        {1062, 8, 559, 38, 20}, {1026, 49, 557, 130, 22}, {1027, 185, 557, 64, 22}, {1028, 255, 557, 64, 22},
        {1029, 325, 557, 120, 22}, {1030, 451, 557, 317, 22},
        // destination find bar
        {1036, 776, 559, 38, 20}, {1031, 817, 557, 130, 22}, {1032, 953, 557, 64, 22}, {1033, 1023, 557, 64, 22},
        {1034, 1093, 557, 120, 22}, {1035, 1219, 557, 317, 22},
        // data headers and panes
        {1063, 8, 585, 760, 16}, {1064, 776, 585, 760, 16}, {1037, 8, 601, 760, 215}, {1038, 776, 601, 760, 215},
        // site row
        {1041, 8, 822, 70, 22}, {1042, 84, 822, 70, 22}, {1043, 160, 822, 240, 22}, {1044, 406, 822, 1130, 22},
        // calling-code headers and panes
        {1065, 8, 850, 760, 16}, {1066, 776, 850, 760, 16}, {1039, 8, 866, 760, 215}, {1040, 776, 866, 760, 215},
        // bottom block
        {1045, 8, 1093, 1188, 134}, {1049, 1202, 1093, 150, 22}, {1050, 1202, 1121, 150, 22},
        {1060, 8, 1235, 95, 20}, {1046, 103, 1233, 140, 22}, {1047, 249, 1233, 90, 22}, {1048, 345, 1233, 110, 22},
        {1051, 8, 1261, 260, 22}, {1052, 1216, 1261, 150, 22}, {1053, 1376, 1261, 150, 22},
    });
}

TEST(Layout, UnknownItemHeightTakesEightStandardRows) {
    const auto rects = layoutPositions(1544, 1291, 1.0f, 0);
    // With item height 0 the bottom block uses 22 per row, giving 182 instead of 6 + 8 x 16 = 134.
    // It still ends at 1227, so its top rises by 48 and the grid and pane rows shrink to make
    // room.
    expectRects(rects, {
        {1045, 8, 1045, 1188, 182},  // aH = 6 + 8 x 22
        {1022, 8, 340, 1528, 170},   // F = 609
        {1037, 8, 588, 760, 197},  // pane rows of 213
    });
}

TEST(Layout, ScaleOneAndAHalf) {
    // Every constant grows by half before rounding: halves go away from zero
    // (L(2.5 x ...) such as L(3) = 5, L(85) = 128, L(95) = 143).
    const auto rects = layoutPositions(2316, 1937, 1.5f, 24);
    // The window is 2316 by 1937, about 1.5 times the scale-one size. Every coordinate follows
    // from the scaled constants; e.g. the margin 8 becomes 12 and the path label width 86 becomes
    // 129.
    expectRects(rects, {
        {1055, 12, 15, 129, 30}, {1001, 147, 12, 2010, 33}, {1002, 2169, 12, 135, 33},
        {1011, 12, 222, 180, 39}, {1012, 12, 270, 2292, 105}, {1061, 12, 387, 90, 30}, {1013, 108, 384, 480, 33},
        {1014, 12, 426, 105, 33}, {1015, 126, 426, 120, 33}, {1016, 255, 426, 128, 33}, {1017, 392, 426, 98, 33},
        {1018, 499, 426, 158, 33}, {1019, 666, 426, 128, 33}, {1020, 803, 426, 75, 33}, {1021, 887, 426, 83, 33},
        {1054, 979, 426, 1325, 33},
        {1023, 12, 468, 225, 33}, {1024, 246, 468, 2058, 33},
        {1022, 12, 510, 2292, 276}, {1025, 12, 795, 2292, 33},
        {1062, 12, 840, 57, 30}, {1026, 74, 837, 195, 33}, {1027, 278, 837, 96, 33}, {1028, 383, 837, 96, 33},
        {1029, 488, 837, 180, 33}, {1030, 677, 837, 475, 33},
        {1063, 12, 879, 1140, 24}, {1037, 12, 903, 1140, 322}, {1064, 1164, 879, 1140, 24},
        {1041, 12, 1234, 105, 33}, {1042, 126, 1234, 105, 33}, {1043, 240, 1234, 360, 33},
        {1044, 609, 1234, 1695, 33},
        {1065, 12, 1276, 1140, 24}, {1039, 12, 1300, 1140, 322}, {1040, 1164, 1300, 1140, 322},
        {1045, 12, 1640, 1782, 201}, {1049, 1803, 1640, 225, 33}, {1050, 1803, 1682, 225, 33},
        {1060, 12, 1853, 143, 30}, {1046, 155, 1850, 210, 33}, {1047, 374, 1850, 135, 33},
        {1048, 518, 1850, 165, 33},
        {1051, 12, 1892, 390, 33}, {1052, 1824, 1892, 225, 33}, {1053, 2064, 1892, 225, 33},
    });
}

TEST(Layout, RightHalfTakesTheOddPixel) {
    const auto map = byId(layoutPositions(1545, 1291, 1.0f, 16));
    // 1545 - 16 - 8 leaves 1521 for the two halves. The left half keeps 760, and the right half,
    // still at 776, takes 761.
    EXPECT_EQ(map.at(1037).width, 760);
    EXPECT_EQ(map.at(1038).width, 761);
    EXPECT_EQ(map.at(1038).x, 776);
    EXPECT_EQ(map.at(1064).width, 761);
    EXPECT_EQ(map.at(1040).width, 761);
    // The destination hint ends at the right margin: 776 + 761 - 1219.
    EXPECT_EQ(map.at(1035).width, 318);
}

TEST(Layout, SmallWindowKeepsMinimumHeights) {
    struct Case {
        int32_t height;
        int32_t alternatesY, gridHeight, paneHeight;
    };
    const Case cases[] = {
        // F = max(56, 366) - 90: grid raised to L(100), pane rows to L(85).
        {600, 402, 100, 85 - 16},
        // The bottom block never rises above the grid's top.
        {300, 340, 100, 85 - 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const auto map = byId(layoutPositions(1544, c.height, 1.0f, 16));
        // Both cases expect the grid at 100 and the pane rows at 85 less the 16 of their headers.
        // At height 300 the bottom block stops at the grid's top, 340.
        EXPECT_EQ(map.at(1045).y, c.alternatesY);
        EXPECT_EQ(map.at(1022).height, c.gridHeight);
        EXPECT_EQ(map.at(1037).height, c.paneHeight);
        EXPECT_EQ(map.at(1039).height, c.paneHeight);
    }
}

TEST(Layout, WidthChangesOnlyTheStretchingControls) {
    const auto wide = byId(layoutPositions(3000, 1291, 1.0f, 16));
    const auto normal = byId(layoutPositions(1544, 1291, 1.0f, 16));
    // Stretching controls end at the right margin, 8 from the edge. The path edit loses 204 to its
    // label, its button and the gaps, since 1544 - 204 = 1340.
    EXPECT_EQ(wide.at(1054).width, 3000 - 651 - 8);
    EXPECT_EQ(wide.at(1024).width, 3000 - 164 - 8);
    EXPECT_EQ(wide.at(1044).width, 3000 - 406 - 8);
    EXPECT_EQ(wide.at(1001).width, 3000 - 24 - 180);
    EXPECT_EQ(wide.at(1002).x + wide.at(1002).width, 3000 - 8);
    // These fixed-size controls keep both their position and their width.
    for (int32_t id : {1011, 1013, 1014, 1021, 1023, 1041, 1043, 1046, 1048, 1051}) {
        EXPECT_EQ(wide.at(id).width, normal.at(id).width) << id;
        EXPECT_EQ(wide.at(id).x, normal.at(id).x) << id;
    }
}

TEST(Layout, NarrowWindowKeepsMinimumWidths) {
    const auto map = byId(layoutPositions(500, 1291, 1.0f, 16));
    EXPECT_EQ(map.at(1045).width, 200);  // (500 - 16) - 340 is below L(200)
    EXPECT_EQ(map.at(1054).width, 100);
    // 500 - 164 - 8 = 328 is above the minimum, while at 300 the same sum is 128 and is raised to
    // 200.
    EXPECT_EQ(map.at(1024).width, 328);
    EXPECT_EQ(map.at(1044).width, 100);
    EXPECT_EQ(byId(layoutPositions(300, 1291, 1.0f, 16)).at(1024).width, 200);
}

TEST(Layout, DpiScale) {
    struct Case {
        uint32_t windowDpi;
        int32_t screenDpi;
        float scale;
    };
    const Case cases[] = {
        {144, 96, 1.5f},  // the window's DPI wins
        {0, 120, 1.25f},  // else the screen's
        {0, 0, 1.0f},     {0, -3, 1.0f}, {96, 0, 1.0f}, {192, 0, 2.0f},
    };
    for (const Case& c : cases) {
        // The cases expect the window DPI over 96 when it is nonzero, else a positive screen DPI
        // over 96, else 1.
        EXPECT_FLOAT_EQ(dpiScaleFrom(c.windowDpi, c.screenDpi), c.scale) << c.windowDpi << " " << c.screenDpi;
    }
}

TEST(Layout, WindowSizes) {
    struct Case {
        float scale;
        int32_t width, height, minWidth, minHeight;
    };
    const Case cases[] = {
        {1.0f, 1560, 1330, 1360, 1246},
        {1.5f, 2340, 1995, 2040, 1869},
        {1.25f, 1950, 1663, 1700, 1558},  // 1662.5 and 1557.5 round away from zero
    };
    // Each size is a fixed constant times the scale, rounded with halves going away from zero, as
    // noted for 1.25.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(initialWindowSize(c.scale).width, c.width);
        EXPECT_EQ(initialWindowSize(c.scale).height, c.height);
        EXPECT_EQ(minimumTrackSize(c.scale).width, c.minWidth);
        EXPECT_EQ(minimumTrackSize(c.scale).height, c.minHeight);
    }
}
