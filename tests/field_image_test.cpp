// SPDX-License-Identifier: MIT
// The field's kept image, frame after frame, against a full repaint at three scales; and the
// boxes the X puts gather the changed places into.
#include "paint/field_image.h"
#include "paint/field_puts_x.h"
#include "paint/frame_painter.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace skitter {
namespace {

// The field's device pixels of the whole window painted afresh.
QImage fullRepaintOfTheField(const view::Snapshot& frame, qreal dpr, const QRect& device) {
    // Rounding up keeps the last column and row when the scale leaves part of a device pixel, so a
    // field edge there is not cut off.
    const QSize size(static_cast<int>(std::ceil(layout::client_width_px * dpr)),
                     static_cast<int>(std::ceil(layout::client_height_px * dpr)));
    QImage whole(size, QImage::Format_RGB32);
    whole.setDevicePixelRatio(dpr);
    {
        // The inner block ends the painter before the copy below is taken. The FramePainter is a
        // new one, so nothing kept from an earlier frame can reach the reference picture.
        QPainter painter(&whole);
        FramePainter fresh;
        fresh.paint(painter, QRegion(view::rectOf(view::Area::whole)), frame, dpr);
    }
    return whole.copy(device);
}

// The steps run in order on one game, each starting from the state the one before left, so moving
// or dropping one changes what the later ones test.
struct Step {
    const char* what;
    std::function<void(Frmskitter&)> change;
};

// The replay's bar the steps show over the field.
view::Bar& theBar() {
    static view::Bar bar;
    return bar;
}

view::Snapshot snapshotWithBar(const Frmskitter& g) {
    view::Snapshot s = view::snapshotOf(g);
    s.bar = theBar();
    return s;
}

// Changes of every kind the field shows: the title going, markers, balls flying over each other,
// over the border and the player, the player and the square moving, game over, the title back.
const std::vector<Step>& steps() {
    static const std::vector<Step> all{
        {"start", [](Frmskitter& g) { g.Cmdstart_Click(); }},
        {"a marker and a ball",
         [](Frmskitter& g) {
             g.Tmr2_Timer();
             g.Tmr2_Timer();
         }},
        {"balls on the walls, over each other and the player",
         [](Frmskitter& g) {
             for (std::size_t b = 0; b < 40; ++b) {
                 const auto k = static_cast<float>(b);
                 g.Imgpallo[b] = {480 + 97 * k, b % 2 == 0 ? 1800.f : 8280.f - 53 * k, true};
                 g.balldir[b] = static_cast<int16_t>(1 + b % 8);
                 g.launched[b] = 1;
             }
             g.Imgpallo[40] = g.Imgpelaaja;
         }},
        {"the bar shows",
         [](Frmskitter&) {
             theBar() = {};
             theBar().shown = true;
             theBar().length = 3512;
             theBar().at = 1200;
             theBar().starts = {6, 2000};
             theBar().overs = {1900};
             theBar().best = 0;
         }},
        {"motion ticks under the bar, which moves on, with its keys and the arrows held",
         [](Frmskitter& g) {
             for (std::size_t b = 0; b < 40; ++b)
                 g.Imgpallo[b].top = 8280;
             g.Tmr3_Timer();
             theBar().at = 1201;
             theBar().keys = true;
             theBar().held = view::Bar::left | view::Bar::down;
         }},
        {"the list of keys above the bar", [](Frmskitter&) { theBar().help = true; }},
        {"the list goes, paused",
         [](Frmskitter&) {
             theBar().help = false;
             theBar().paused = true;
         }},
        {"the bar hides", [](Frmskitter&) { theBar().shown = false; }},
        {"motion ticks",
         [](Frmskitter& g) {
             g.steer = 1;
             for (int t = 0; t < 5; ++t)
                 g.Tmr3_Timer();
         }},
        {"the square moves",
         [](Frmskitter& g) {
             for (LineSegment& side : g.Line2) {
                 side.x1 += 240;
                 side.x2 += 240;
             }
         }},
        {"game over", [](Frmskitter& g) { g.peliloppu(); }},
        {"new game", [](Frmskitter& g) { g.Cmdnew_Click(); }},
    };
    return all;
}

class KeptField : public ::testing::TestWithParam<qreal> {};

TEST_P(KeptField, EqualsAFullRepaintAfterEveryFrame) {
    const qreal dpr = GetParam();
    Frmskitter g;
    FramePainter painter;
    FieldImage field;
    theBar() = {};
    field.follow(painter, view::snapshotOf(g), dpr);
    EXPECT_TRUE(field.paintedWhole());
    for (const Step& step : steps()) {
        step.change(g);
        const view::Snapshot now = snapshotWithBar(g);
        const std::vector<QRect> boxes = field.follow(painter, now, dpr);
        EXPECT_FALSE(field.paintedWhole()) << step.what << ": the field is never filled whole";
        const QImage full = fullRepaintOfTheField(now, dpr, field.deviceRect());
        const QImage kept = field.image().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(kept.size(), full.size());
        for (int y = 0; y < full.height(); ++y) {
            for (int x = 0; x < full.width(); ++x) {
                ASSERT_EQ(kept.pixel(x, y), full.pixel(x, y))
                    << step.what << " at " << x << ", " << y << " (device pixels of the field)";
            }
        }
    }
    // Nothing changed: nothing repainted.
    EXPECT_TRUE(field.follow(painter, view::snapshotOf(g), dpr).empty());
    // A new scale paints it whole.
    field.follow(painter, view::snapshotOf(g), dpr + 1);
    EXPECT_TRUE(field.paintedWhole());
}

// Where the kept image first differs from a full repaint, or nothing when it does not.
std::optional<QPoint> firstDifference(const FieldImage& field, const view::Snapshot& now,
                                      qreal dpr) {
    const QImage full = fullRepaintOfTheField(now, dpr, field.deviceRect());
    const QImage kept = field.image().convertToFormat(QImage::Format_RGB32);
    if (kept.size() != full.size()) return QPoint(-1, -1);
    if (kept == full) return std::nullopt;
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x) {
            if (kept.pixel(x, y) != full.pixel(x, y)) return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// Every ball in play and crowded where the boxes' search and the copies could go wrong: balls in
// stacks over each other (a higher one covering a lower one, either moving), on the four walls
// and past the field's edge, under the player, the markers and the red square, across the cells
// the things are filed under; then frames of 16 motion ticks, as at full pace.
TEST_P(KeptField, EqualsAFullRepaintWithEveryBallCrowdedIn) {
    const qreal dpr = GetParam();
    Frmskitter g;
    g.Cmdstart_Click();
    g.Tmr2_Timer();
    const Sprite player = g.Imgpelaaja;
    const LineSegment square = g.Line2[0];
    const std::array<std::pair<float, float>, 8> spots{{
        {player.left + 30, player.top + 45},          // under the player
        {square.x1 - 45, square.y1 - 45},             // on the red square's corner
        {g.Imgnuoli[0].left, g.Imgnuoli[0].top + 30}, // under a marker
        {field_left - 60, 4000},                      // past the left wall
        {field_right - 60, 5000},                     // on the right wall
        {7000, field_top - 60},                       // over the top wall
        {9000, field_bottom - 45},                    // on the bottom wall
        {32 * 15 * 9 - 45, 32 * 15 * 6 - 45},         // across the corner of four cells
    }};
    for (std::size_t b = 0; b < g.Imgpallo.size(); ++b) {
        const auto& [left, top] = spots[b % spots.size()];
        // A stack of forty at each spot, a pixel or two apart.
        const auto step = static_cast<float>(b / spots.size());
        g.Imgpallo[b] = {left + 15 * (static_cast<float>(b % 3) + step / 4), top + 15 * step / 3,
                         true};
        g.balldir[b] = static_cast<int16_t>(1 + b % 8);
        g.launched[b] = b % 5 == 0 ? 0 : 1; // some stay put under the others
    }
    FramePainter painter;
    FieldImage field;
    field.follow(painter, view::snapshotOf(g), dpr);
    for (int frame = 0; frame < 12; ++frame) {
        for (int t = 0; t < 16; ++t)
            g.Tmr3_Timer();
        const view::Snapshot now = view::snapshotOf(g);
        field.follow(painter, now, dpr);
        ASSERT_FALSE(field.paintedWhole());
        const std::optional<QPoint> at = firstDifference(field, now, dpr);
        ASSERT_FALSE(at) << "frame " << frame << " at " << at->x() << ", " << at->y()
                         << " (device pixels of the field)";
    }
}

// Every ball on a cell of the field, as the rules keep them: stacks of balls on one cell, which
// part and meet again, balls on the four walls (on the border's pixels), under the player, a
// marker, the red square and the replay's bar, and on cells side by side; frames of 16 ticks.
TEST_P(KeptField, EqualsAFullRepaintWithEveryBallOnTheCells) {
    const qreal dpr = GetParam();
    Frmskitter g;
    g.Cmdstart_Click();
    g.Tmr2_Timer();
    const auto column = [](float left) {
        return static_cast<int>((left - wall_left) / grid_twips);
    };
    const auto row = [](float top) { return static_cast<int>((top - wall_top) / grid_twips); };
    const Sprite player = g.Imgpelaaja;
    const LineSegment square = g.Line2[0];
    const std::array<std::pair<int, int>, 10> spots{{
        {column(player.left), row(player.top)},               // under the player
        {column(square.x1), row(square.y1)},                  // on the red square's corner
        {column(g.Imgnuoli[0].left), row(g.Imgnuoli[0].top)}, // under a marker
        {1, 20},                                              // by the left wall
        {111, 30},                                            // by the right wall
        {50, 1},                                              // by the top wall
        {70, 53},                                             // by the bottom wall, under the bar
        {1, 1},                                               // by the corner
        {40, 25},                                             // in the open
        {80, 40},                                             // in the open
    }};
    for (std::size_t b = 0; b < g.Imgpallo.size(); ++b) {
        const auto& [c, r] = spots[b % spots.size()];
        // Stacks of balls on one cell and on the cells beside it; none on a wall, from which a
        // ball whose code points out would leave the field (the rules bring balls to a wall
        // only with a code that turns them back).
        const int dc = static_cast<int>(b / spots.size()) % 3 - 1;
        const int dr = static_cast<int>(b / spots.size() / 3) % 3 - 1;
        const int at_column = std::clamp(c + dc, 1, 111);
        const int at_row = std::clamp(r + dr, 1, 53);
        g.Imgpallo[b] = {wall_left + grid_twips * static_cast<float>(at_column),
                         wall_top + grid_twips * static_cast<float>(at_row), true};
        g.balldir[b] = static_cast<int16_t>(1 + b % 8);
        g.launched[b] = b % 5 == 0 ? 0 : 1; // some stay put under the others
    }
    theBar() = {};
    FramePainter painter;
    FieldImage field;
    field.follow(painter, snapshotWithBar(g), dpr);
    for (int frame = 0; frame < 12; ++frame) {
        for (int t = 0; t < 16; ++t)
            g.Tmr3_Timer();
        theBar().shown = frame >= 4 && frame < 8;
        theBar().length = 3512;
        theBar().at = 1200 + frame;
        const view::Snapshot now = snapshotWithBar(g);
        field.follow(painter, now, dpr);
        ASSERT_FALSE(field.paintedWhole());
        const std::optional<QPoint> at = firstDifference(field, now, dpr);
        ASSERT_FALSE(at) << "frame " << frame << " at " << at->x() << ", " << at->y()
                         << " (device pixels of the field)";
    }
    theBar() = {};
}

// At 1.5 the field's right edge, 937 logical pixels, falls on 1405.5, so edges that are not whole
// device pixels are tested too.
INSTANTIATE_TEST_SUITE_P(Scales, KeptField, ::testing::Values(1.0, 1.5, 2.0));

// The vector is declared before the field and so outlives it, which matters because the image uses
// the vector's storage directly. constBits() is compared because bits() could detach the image and
// return a copy's address. The expected size is four bytes a pixel with no padding between rows,
// 1,596,420 in total.
TEST(KeptField, LivesInTheMemoryItIsGiven) {
    std::vector<uchar> memory;
    FieldImage field;
    field.setMemory([&memory](std::size_t bytes) {
        memory.resize(bytes);
        return memory.data();
    });
    FramePainter painter;
    field.follow(painter, view::snapshotOf(Frmskitter{}), 1);
    EXPECT_EQ(field.image().constBits(), memory.data());
    EXPECT_EQ(memory.size(), static_cast<std::size_t>(905 * 441 * 4));
}

// --- The boxes of the X puts ---

long areaOf(const std::vector<QRect>& boxes) {
    // Overlapping boxes count twice, so this is the number of pixels put and not the area covered.
    long total = 0;
    for (const QRect& b : boxes)
        total += static_cast<long>(b.width()) * b.height();
    return total;
}

// The boxes are united first, so a place split between two boxes still counts as covered.
bool covers(const std::vector<QRect>& boxes, const QRect& place) {
    QRegion all;
    for (const QRect& b : boxes)
        all += b;
    return QRegion(place).subtracted(all).isEmpty();
}

struct GatherCase {
    const char* name;
    std::vector<QRect> places;
    std::size_t most_boxes; // at most this many
    long most_pixels;       // covering at most this many pixels
};

void PrintTo(const GatherCase& c, std::ostream* os) {
    *os << c.name;
}

const QRect field(32, 120, 905, 441);

// 97 shares no factor with 880, so no left edge repeats within 880 places. With rows 40 apart
// there are 10 rows, and place 1 lies at (137, 410).
std::vector<QRect> spread(int count, int rowsApart) {
    std::vector<QRect> places;
    for (int k = 0; k < count; ++k)
        places.emplace_back(40 + (k * 97) % 880, 130 + rowsApart * ((k * 7) % (420 / rowsApart)), 7,
                            7);
    return places;
}

// A place on every cell of the field.
std::vector<QRect> grid() {
    // Places of 7 pixels on a pitch of 8 leave gaps one pixel wide. They make 113 columns and 55
    // rows, all inside the field.
    std::vector<QRect> places;
    for (int y = 120; y + 7 <= 561; y += 8) {
        for (int x = 32; x + 7 <= 937; x += 8)
            places.emplace_back(x, y, 7, 7);
    }
    return places;
}

// Balls on 53 rows of their own, about six to a row, each moved 16 pixels: the full pace.
std::vector<QRect> fullPace() {
    std::vector<QRect> places;
    for (int b = 0; b < 320; ++b) {
        const QRect old(40 + (b * 151) % 860, 121 + 8 * (b % 53), 7, 7);
        places.push_back(old);
        places.push_back(old.translated(16, 0));
    }
    return places;
}

// A place on every row of cells, all in one column.
std::vector<QRect> column() {
    std::vector<QRect> places;
    for (int y = 121; y + 7 <= 561; y += 8)
        places.emplace_back(500, y, 7, 7);
    return places;
}

class Gather : public ::testing::TestWithParam<GatherCase> {};

TEST_P(Gather, CoversEveryPlaceWithFewBoxesAndFewPixels) {
    const GatherCase& c = GetParam();
    const std::vector<QRect> boxes = FieldPutsX::gather(c.places, field);
    EXPECT_LE(boxes.size(), c.most_boxes);
    EXPECT_LE(boxes.size(), FieldPutsX::box_limit);
    EXPECT_LE(areaOf(boxes), c.most_pixels);
    for (const QRect& place : c.places)
        EXPECT_TRUE(covers(boxes, place)) << place.x() << ", " << place.y();
}

INSTANTIATE_TEST_SUITE_P(
    Places, Gather,
    ::testing::Values(
        GatherCase{"none", {}, 0, 0},
        GatherCase{
            "two far apart stay apart", {QRect(40, 130, 7, 7), QRect(800, 500, 7, 7)}, 2, 98},
        GatherCase{"a ball's two places a step apart make one box",
                   {QRect(40, 130, 7, 7), QRect(48, 130, 7, 7)},
                   1,
                   105},
        GatherCase{"forty balls make few boxes, far smaller than the field", spread(80, 40), 80,
                   905 * 441 / 4},
        GatherCase{"320 balls on rows of their own: a box a row at most", spread(640, 8), 55,
                   905 * 441},
        GatherCase{"places all over the field: the field, once", grid(), 1, 905 * 441},
        GatherCase{"rows of balls reaching across the field: the field, once", fullPace(), 1,
                   905 * 441},
        GatherCase{"a place on every row in one column: a narrow box, not the field", column(), 4,
                   20 * 441}));

} // namespace
} // namespace skitter
