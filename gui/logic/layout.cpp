/*
 * Turns a scale and a client size into the pixel rectangle of each control. Rows are stacked from
 * the top down using one margin m, row height r and gap g, all scaled from device-independent
 * pixels. layoutPositions builds a top block of fixed rows and a bottom block anchored to the
 * client's lower edge. A middle block divides the height left between them into a grid and two
 * pairs of panes. Controls whose ids run in a fixed sequence are placed by offsets from a first
 * id.
 */
#include "layout.h"

#include <algorithm>
#include <cmath>

#include "../win32/control_ids.h"

// Rounds half away from zero; for example, 90 DIPs at scale 1.25 gives 112.5, which becomes 113.
int32_t scaledLength(float dip, float scale) {
    const float product = dip * scale;
    return static_cast<int32_t>(std::lround(product));
}

// 96 DPI is scale 1.0, so a window DPI of 144 gives 1.5. When neither DPI is known, the scale is
// 1.0.
float dpiScaleFrom(uint32_t windowDpi, int32_t screenDpi) {
    if (windowDpi != 0) return static_cast<float>(windowDpi) / 96.0f;
    const int32_t dpi = screenDpi > 0 ? screenDpi : 96;
    return static_cast<float>(dpi) / 96.0f;
}

WindowSize initialWindowSize(float scale) { return {scaledLength(1560, scale), scaledLength(1330, scale)}; }

WindowSize minimumTrackSize(float scale) { return {scaledLength(1360, scale), scaledLength(1246, scale)}; }

namespace {

// The returned list is in the order of the place calls.
struct Placer {
    std::vector<ControlRect> rects;
    void place(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) { rects.push_back({id, x, y, w, h}); }
};

// One find bar in a row: label, box, Find Next, Find Prev, status, hint. The
// last four follow the box's id in that order on both sides.
void layoutFindBar(Placer& p, float s, int32_t g, int32_t r, int32_t x, int32_t width, int32_t y, int32_t label,
                   int32_t box) {
    const auto L = [s](float v) { return scaledLength(v, s); };
    // Labels start L(2) below the row's top and end at its bottom.
    p.place(label, x, y + L(2), L(38), r - L(2));
    const int32_t x1 = x + L(38) + L(3);
    p.place(box, x1, y, L(130), r);
    const int32_t x2 = x1 + L(130) + g;
    p.place(box + 1, x2, y, L(64), r);
    const int32_t x3 = x2 + L(64) + g;
    p.place(box + 2, x3, y, L(64), r);
    const int32_t x4 = x3 + L(64) + g;
    p.place(box + 3, x4, y, L(120), r);
    const int32_t x5 = x4 + L(120) + g;
    // The hint takes the rest of the bar's width, but never less than L(50).
    p.place(box + 4, x5, y, std::max(L(50), x + width - x5), r);
}

} // namespace

std::vector<ControlRect> layoutPositions(int32_t W, int32_t H, float s, int32_t listItemHeight) {
    const auto L = [s](float v) { return scaledLength(v, s); };
    const int32_t m = L(8), r = L(22), g = L(6), lw = L(90), bw = L(90);
    Placer p;

    // Top block: five path rows, Run Port, log, search.
    for (int32_t i = 0; i < 5; ++i) {
        // Ids interleave: path box i is IDC_XDF_PATH + 2i, and its button is the id after it.
        const int32_t y = m + i * (r + g);
        p.place(IDC_XDF_LABEL + i, m, y + L(2), lw - L(4), r - L(2));
        // The box fills from the label column to one margin before the button pinned to the right
        // edge.
        p.place(IDC_XDF_PATH + 2 * i, lw + m, y, W - 3 * m - bw - lw, r);
        p.place(IDC_XDF_PATH + 2 * i + 1, W - bw - m, y, bw, r);
    }
    const int32_t yRun = m + 5 * (r + g);
    p.place(IDC_RUN_PORT, m, yRun, L(120), r + L(4));
    // Run Port is L(4) taller than a row, so the log starts that much lower.
    const int32_t yLog = yRun + L(4) + g + r;
    p.place(IDC_LOG, m, yLog, W - 2 * m, L(70));
    const int32_t yS = yLog + L(70) + g;
    p.place(IDC_SEARCH_LABEL, m, yS + L(2), L(60), r - L(2));
    p.place(IDC_SEARCH, m + L(64), yS, L(320), r);

    // Filter row.
    const int32_t yF = yS + g + r;
    static const float filterWidths[] = {70, 80, 85, 65, 105, 85, 50, 55};
    int32_t x = m;
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t w = L(filterWidths[i]);
        p.place(IDC_FILTER_HIGH + i, x, yF, w, r);
        x += w + g;
    }
    // Totals take the rest of the filter row, at least L(100).
    p.place(IDC_TOTALS, x, yF, std::max(L(100), W - x - m), r);

    // Selection row.
    const int32_t yL = yF + g + r;
    p.place(IDC_SELECTION_COUNT, m, yL, L(150), r);
    const int32_t xHint = m + L(150) + g;
    p.place(IDC_GRID_HINT, xHint, yL, std::max(L(200), W - xHint - m), r);

    // Middle block.
    const int32_t yG = yL + g + r;
    // Room for eight list items plus L(6). While the item height is unknown, a row height stands
    // in.
    const int32_t aH = L(6) + 8 * (listItemHeight > 0 ? listItemHeight : r);
    // Alternates sit above the manual and export rows (two rows, two gaps and a margin), but never
    // above the grid's top.
    const int32_t yA = std::max(H - m - 2 * r - 2 * g - aH, yG);
    // F is the height left for the grid, both panes and their gaps once the three single rows and
    // their gaps are taken out. The floor keeps room for a grid of L(100) and panes of L(85) on a
    // short window.
    const int32_t F = std::max(yA - yG - g, 3 * r + 5 * g + 2 * L(85) + L(100)) - (3 * r + 4 * g);
    // The grid takes 28 percent of F and the panes split the rest. For example, F = 1000 at scale
    // 1 gives a grid of 280 and panes of (1000 - 12 - 280) / 2 = 354.
    const int32_t gH = std::max(F * 28 / 100, L(100));
    const int32_t pH = std::max((F - 2 * g - gH) / 2, L(85));
    const int32_t hw = (W - 3 * m) / 2;
    // The right column gets the odd pixel when the width left after three margins is odd.
    const int32_t rw = (W - 3 * m) - hw;
    const int32_t xRight = 2 * m + hw;
    const int32_t hH = L(16);

    p.place(IDC_GRID, m, yG, W - 2 * m, gH);
    p.place(IDC_FOCUSED_ROW, m, yG + gH + g, W - 2 * m, r);
    const int32_t yB = yG + gH + g + r + g;
    layoutFindBar(p, s, g, r, m, hw, yB, IDC_SRC_FIND_LABEL, IDC_SRC_FIND);
    layoutFindBar(p, s, g, r, xRight, rw, yB, IDC_DST_FIND_LABEL, IDC_DST_FIND);
    const int32_t yH = yB + g + r;
    p.place(IDC_SRC_DATA_HEADER, m, yH, hw, hH);
    p.place(IDC_DST_DATA_HEADER, xRight, yH, rw, hH);
    p.place(IDC_SRC_DATA_PANE, m, yH + hH, hw, pH - hH);
    p.place(IDC_DST_DATA_PANE, xRight, yH + hH, rw, pH - hH);
    const int32_t yT = yH + pH + g;
    p.place(IDC_SITE_PREV, m, yT, L(70), r);
    p.place(IDC_SITE_NEXT, m + L(70) + g, yT, L(70), r);
    p.place(IDC_CALL_SITE, m + 2 * (L(70) + g), yT, L(240), r);
    const int32_t xQuality = m + 2 * (L(70) + g) + L(240) + g;
    p.place(IDC_MATCH_QUALITY, xQuality, yT, std::max(L(100), W - xQuality - m), r);
    const int32_t yC = yT + g + r;
    p.place(IDC_SRC_CODE_HEADER, m, yC, hw, hH);
    p.place(IDC_DST_CODE_HEADER, xRight, yC, rw, hH);
    p.place(IDC_SRC_CODE_PANE, m, yC + hH, hw, pH - hH);
    p.place(IDC_DST_CODE_PANE, xRight, yC + hH, rw, pH - hH);

    // Bottom block.
    const int32_t aw = std::max((W - 2 * m) - L(340), L(200));
    p.place(IDC_ALTERNATES, m, yA, aw, aH);
    p.place(IDC_USE_ALTERNATE, m + aw + g, yA, L(150), r);
    p.place(IDC_MARK_VERIFIED, m + aw + g, yA + g + r, L(150), r);
    const int32_t yM = yA + aH + g;
    p.place(IDC_MANUAL_LABEL, m, yM + L(2), L(95), r - L(2));
    p.place(IDC_MANUAL_ADDR, m + L(95), yM, L(140), r);
    p.place(IDC_PREVIEW, m + L(95) + L(140) + g, yM, L(90), r);
    p.place(IDC_APPLY_ADDRESS, m + L(95) + L(140) + L(90) + 2 * g, yM, L(110), r);
    const int32_t yE = yM + g + r;
    p.place(IDC_EXPORT_DISPLAYED, m, yE, L(260), r);
    // Both export buttons are right-aligned, each L(150) wide with about L(10) between them.
    p.place(IDC_EXPORT_XDF, W - m - L(320), yE, L(150), r);
    p.place(IDC_EXPORT_CSV, W - m - L(160), yE, L(150), r);
    return p.rects;
}
