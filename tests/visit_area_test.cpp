// SPDX-License-Identifier: MIT
#include "game_fixture.h"

namespace skitter {
namespace {

using testing::emptyField;
using testing::visitDraws;

// Tests the visits to the red square: where the next square is put, what a visit earns and what it
// resets. Some tests call visitarea directly with scripted random draws, so that the exact
// coordinates are known; others place the player and run Tmr3_Timer, which detects the visit, adds
// 5 points and leads to the new square. The scripted draws left over tell whether a new square was
// drawn at all. A script must therefore be set before the call that consumes it.
struct QuarterCase {
    float playerLeft;
    float offset;
};

void PrintTo(const QuarterCase& c, std::ostream* os) {
    *os << "player at " << c.playerLeft;
}

class VisitAreaPlacement : public ::testing::TestWithParam<QuarterCase> {};

// Each quarter of the field at both of its ends, with the least and the greatest column draw.
TEST_P(VisitAreaPlacement, ColumnRangeComesFromThePlayersQuarter) {
    const QuarterCase c = GetParam();
    // The greatest draw puts the square 22 * 120 = 2640 past the offset. With its width of 600 it
    // ends at 3240, inside a quarter 3360 wide.
    for (int col : {0, 22}) {
        Frmskitter g = emptyField();
        g.Imgpelaaja.left = c.playerLeft;
        g.rnd.script(visitDraws(col, 48));
        g.visitarea();
        EXPECT_EQ(g.areax, c.offset + static_cast<float>(col * 120))
            << "player at " << c.playerLeft;
        // The row draw of 48 gives 1800 + 48 * 120 = 7560, whichever quarter the player is in.
        EXPECT_EQ(g.areay, 7560);
    }
}

// Each pair holds the first and last player position of a quarter, so neighbours such as 3720 and
// 3840 are one step of 120 apart and catch a boundary that is off by one.
INSTANTIATE_TEST_SUITE_P(Quarters, VisitAreaPlacement,
                         ::testing::Values(QuarterCase{480, 7200}, QuarterCase{3720, 7200},
                                           QuarterCase{3840, 10560}, QuarterCase{7080, 10560},
                                           QuarterCase{7200, 3840}, QuarterCase{10440, 3840},
                                           QuarterCase{10560, 480}, QuarterCase{13800, 480}));

TEST(VisitArea, DrawsTheSquareAndRestartsTheCountdown) {
    Frmskitter g = emptyField();
    g.Imgpelaaja.left = 13800;
    g.visittime = 4;
    // The label and the sides are hidden first, so the checks below prove that visitarea shows
    // them again.
    g.Lblvat2.visible = false;
    for (LineSegment& side : g.Line2)
        side.visible = false;
    g.rnd.script(visitDraws(0, 0));
    g.visitarea();
    // A player at 13800 is in the last quarter, which gives offset 480. With both draws 0 the
    // square starts at 480, 1800 and spans 600 each way.
    EXPECT_EQ(g.Line2[0], (LineSegment{480, 1800, 480, 2400, true}));
    EXPECT_EQ(g.Line2[1], (LineSegment{1080, 1800, 1080, 2400, true}));
    EXPECT_EQ(g.Line2[2], (LineSegment{480, 1800, 1080, 1800, true}));
    EXPECT_EQ(g.Line2[3], (LineSegment{480, 2400, 1080, 2400, true}));
    EXPECT_EQ(g.visittime, 30);
    EXPECT_EQ(g.Lblvat2, (Label{" 30", true}));
    EXPECT_EQ(g.rnd.scriptedLeft(), 0u);
}

// The square at 6000, 4800; the player one tick away, stepping onto (left, top).
struct PlaceCase {
    float left;
    float top;
    bool visits;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << "player at " << c.left << "," << c.top;
}

class VisitTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(VisitTest, OnlyWhollyInsideEarnsTheReward) {
    const PlaceCase c = GetParam();
    Frmskitter g = emptyField();
    g.areax = 6000;
    g.areay = 4800;
    g.score = 7;
    g.Imgpelaaja.left = c.left;
    g.Imgpelaaja.top = c.top;
    g.rnd.script(visitDraws(0, 0));
    g.Tmr3_Timer();
    EXPECT_EQ(g.score, c.visits ? 12 : 7) << c.left << ", " << c.top;
    // A visit uses both scripted draws for the next square; without one they must both remain.
    EXPECT_EQ(g.rnd.scriptedLeft(), c.visits ? 0u : 2u);
    if (c.visits) {
        EXPECT_EQ(g.Lblscore2, (Label{" 12", true}));
    }
}

// Builds a 6 by 6 grid of places reaching one step beyond the inner ones on every side. The player
// fits inside at offsets 0 to 360, so 16 of the 36 places count as visits; at 480 it already
// sticks out.
std::vector<PlaceCase> visitPlaces() {
    std::vector<PlaceCase> cases;
    for (int dx = -1; dx <= 4; ++dx) {
        for (int dy = -1; dy <= 4; ++dy) {
            const bool inside = dx >= 0 && dx <= 3 && dy >= 0 && dy <= 3;
            cases.push_back(
                {static_cast<float>(6000 + 120 * dx), static_cast<float>(4800 + 120 * dy), inside});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AroundTheSquare, VisitTest, ::testing::ValuesIn(visitPlaces()));

// Numbers the quarters 1 to 4 from the left; a boundary such as 3840 belongs to the quarter on its
// right.
int quarterOf(float areax) {
    if (areax < 3840) return 1;
    if (areax < 7200) return 2;
    if (areax < 10560) return 3;
    return 4;
}

TEST(VisitArea, SquaresOfAGameFollowTheQuarters4132) {
    Frmskitter g = emptyField();
    std::vector<int> quarters{quarterOf(g.areax)};
    for (int visit = 0; visit < 8; ++visit) {
        // Walk in: any of the sixteen inner places will do.
        g.Imgpelaaja.left = g.areax + static_cast<float>(120 * (visit % 4));
        g.Imgpelaaja.top = static_cast<float>(g.areay + 120 * ((visit + 1) % 4));
        // Kept before the tick, because the visit overwrites areax.
        const float oldx = g.areax;
        // No draws are scripted here: the checks have to hold wherever in its quarter the square
        // lands.
        g.Tmr3_Timer();
        EXPECT_TRUE(g.areax + 600 <= oldx || g.areax >= oldx + 600)
            << "new square overlaps the old";
        quarters.push_back(quarterOf(g.areax));
        // The square's right edge, less one so that an edge exactly on a boundary does not count
        // as crossing it.
        EXPECT_EQ(quarterOf(g.areax + 600 - 1), quarters.back()) << "square spans two quarters";
    }
    // The starting square plus eight visits makes nine entries, and eight rewards of 5 make the
    // score of 40.
    EXPECT_EQ(quarters, (std::vector<int>{4, 1, 3, 2, 4, 1, 3, 2, 4}));
    EXPECT_EQ(g.score, 40);
}

TEST(VisitArea, VisitInTheLastSecondRestartsTheCountdown) {
    Frmskitter g = emptyField();
    g.visittime = 1;
    g.Imgpelaaja.left = g.areax;
    g.Imgpelaaja.top = static_cast<float>(g.areay);
    g.Tmr3_Timer();
    EXPECT_EQ(g.visittime, 30);
    // The visit has already set the count back to 30, so this second takes it to 29 rather than
    // from 1 to 0, and the game goes on.
    g.Tmr2_Timer();
    EXPECT_EQ(g.visittime, 29);
    EXPECT_EQ(g.Lblvat2.caption, " 29");
    EXPECT_TRUE(g.Tmr2.enabled);
}

TEST(VisitArea, ScoreStopsAtItsLargestValue) {
    Frmskitter g = emptyField();
    // A reward of 5 would give 32770, past the 16-bit maximum of 32767, where the score has to
    // stop.
    g.score = 32765;
    g.Imgpelaaja.left = g.areax;
    g.Imgpelaaja.top = static_cast<float>(g.areay);
    g.Tmr3_Timer();
    EXPECT_EQ(g.score, 32767);
    EXPECT_EQ(g.Lblscore2.caption, " 32767");
    g.Tmr2_Timer();
    EXPECT_EQ(g.score, 32767);
}

} // namespace
} // namespace skitter
