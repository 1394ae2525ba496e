// SPDX-License-Identifier: MIT
#include "paint/view_areas.h"

#include <gtest/gtest.h>

#include <functional>

namespace skitter::view {
namespace {

// One change to a game in play, and the exact set of areas it must report: an area too many fails
// as surely as one too few.
struct ChangeCase {
    const char* name;
    std::function<void(Frmskitter&)> change;
    Areas expected;
};

// GoogleTest finds this by the argument's namespace and prints the name for a failing case;
// without it the report would show the struct's raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangedAreas : public ::testing::TestWithParam<ChangeCase> {};

// A game in play: the status row shown, one ball flying, one waiting hidden at its marker.
Frmskitter inPlay() {
    Frmskitter g;
    g.Cmdstart_Click();
    // The cases below rely on these indices and places: 10 is the ball in flight, 11 the hidden
    // one, on the same spot as marker 2. Move them here and the expected areas may no longer hold.
    g.Imgpallo[10] = {4800, 4800, true};
    g.Imgpallo[11] = {6000, 6000, false};
    g.Imgnuoli[2] = {6000, 6000, true};
    return g;
}

TEST_P(ChangedAreas, AreTheAreasOfWhatLooksDifferent) {
    // The change is made to a copy, so the two snapshots differ by nothing else.
    const Frmskitter before = inPlay();
    Frmskitter after = before;
    GetParam().change(after);
    EXPECT_EQ(changedAreas(snapshotOf(before), snapshotOf(after)), GetParam().expected);
}

const Areas none;
const Areas field(Area::field);

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedAreas,
    ::testing::Values(
        ChangeCase{"nothing", [](Frmskitter&) {}, none},
        ChangeCase{"what the view does not show",
                   [](Frmskitter& g) {
                       // Four changes at once, none of which may count. The label's text does
                       // differ, but the label is hidden in both states.
                       g.steer = 3;
                       g.balldir[10] = 4;
                       g.Tmr3.interval_ms = 1;
                       g.Lblpause.caption = "Paused?"; // hidden
                   },
                   none},
        ChangeCase{"a ball moves", [](Frmskitter& g) { g.Imgpallo[10].left += 120; }, field},
        ChangeCase{"the hidden waiting ball moves",
                   [](Frmskitter& g) { g.Imgpallo[11].top -= 120; }, none},
        ChangeCase{"a ball is launched", [](Frmskitter& g) { g.Imgpallo[11].visible = true; },
                   field},
        ChangeCase{"a ball on the border",
                   [](Frmskitter& g) {
                       // A corner place that still belongs to the field, so both where the ball
                       // was and where it now is give the same area.
                       g.Imgpallo[10] = {480, 1800, true};
                   },
                   field},
        ChangeCase{"the player steps and the square moves",
                   [](Frmskitter& g) {
                       // Two things change within one area, which is still reported once.
                       g.Imgpelaaja.left -= 120;
                       g.Line2[1].x1 += 120;
                   },
                   field},
        ChangeCase{"the visit time counts down",
                   [](Frmskitter& g) { g.Lblvat2.caption = numberText(29); }, Areas(Area::status)},
        ChangeCase{"paused", [](Frmskitter& g) { g.Lblpause.visible = true; }, Areas(Area::bottom)},
        ChangeCase{"the banner goes", [](Frmskitter& g) { g.Imgotsikko.visible = false; },
                   Areas(Area::banner)},
        ChangeCase{"a ball and a counter",
                   [](Frmskitter& g) {
                       g.Imgpallo[10].top += 120;
                       g.Lblscore2.caption = numberText(1);
                   },
                   field | Areas(Area::status)},
        ChangeCase{"a ball outside every area",
                   [](Frmskitter& g) {
                       // Ball 10 accounts for the field. Ball 12 appears at 0,0, which no area
                       // holds, and adds the whole window to the set without replacing the field.
                       g.Imgpallo[10].top += 120;
                       g.Imgpallo[12] = {0, 0, true};
                   },
                   field | Areas(Area::whole)},
        ChangeCase{"a ball leaves the field",
                   [](Frmskitter& g) {
                       // Both ends of a move count: the old place at 4800,4800 gives the field,
                       // the new one, at 1680 and so above it, gives the whole window.
                       g.Imgpallo[10] = {480, 1680, true};
                   },
                   field | Areas(Area::whole)}));

// Past its limit the changed region gives up on the field's pieces; what changed after that in
// the walk (labels come last, a ball outside every area may come after the limit) still counts.
TEST(ChangedRegion, PastItsLimitIsTheWholeFieldAndTheOtherChangedAreas) {
    // Builds a game with the given number of balls in view, moves each to the right by 120,
    // applies the further change to the later state alone and returns the region between the two.
    const auto moved = [](int balls, const std::function<void(Frmskitter&)>& also) {
        Frmskitter before;
        before.Cmdstart_Click();
        for (int b = 0; b < balls; ++b) {
            // A hundred balls to a row: ball 0 stands at 600,1920, ball 99 at 12480,1920 and ball
            // 299 at 12480,4320. A step of 120 takes a ball to where its right-hand neighbour in
            // the row stood.
            before.Imgpallo[static_cast<std::size_t>(b)] = {
                static_cast<float>(600 + 120 * (b % 100)),
                static_cast<float>(1920 + 1200 * (b / 100)), true};
        }
        Frmskitter after = before;
        for (int b = 0; b < balls; ++b)
            after.Imgpallo[static_cast<std::size_t>(b)].left += 120;
        also(after);
        return changedRegion(snapshotOf(before), snapshotOf(after));
    };
    const QRegion whole_field(rectOf(Area::field));
    const QRegion few = moved(3, [](Frmskitter&) {});
    // Three balls stay below the limit, so the region must lie inside the field and yet be smaller
    // than it.
    EXPECT_TRUE(whole_field.contains(few.boundingRect()));
    EXPECT_NE(few, whole_field) << "a few balls make a few strips";
    EXPECT_EQ(moved(300, [](Frmskitter&) {}), whole_field);
    // The field has already been given up as a whole when the label's turn comes, and its area
    // must still be added.
    EXPECT_EQ(moved(300, [](Frmskitter& g) { g.Lblscore2.caption = numberText(1); }),
              whole_field + rectOf(Area::status));
    EXPECT_EQ(moved(300,
                    [](Frmskitter& g) {
                        // Ball 319 comes after the 300 moved ones in the array, so it is met once
                        // the limit is passed; lying outside every area, it must still widen the
                        // result to the whole window.
                        g.Imgpallo[319] = {0, 0, true};
                    }),
              QRegion(rectOf(Area::whole)));
}

TEST(Areas, EachThingLiesInOneAreaOrCountsAsTheWholeWindow) {
    EXPECT_EQ(areaOf(spriteRect({480, 1800, true}, 7)), Areas(Area::field));
    // The far corner of the field. The larger size, 14, is tried 120 nearer in both directions
    // than the size 7.
    EXPECT_EQ(areaOf(spriteRect({13920, 8280, true}, 7)), Areas(Area::field));
    EXPECT_EQ(areaOf(spriteRect({13800, 8160, true}, 14)), Areas(Area::field));
    EXPECT_EQ(areaOf(lineRect({480, 8400, 14040, 8400, true})), Areas(Area::field));
    // A shown label that fitted no single area would make each change of its text count as the
    // whole window.
    for (const layout::GameLabel* label : shownLabels()) {
        EXPECT_NE(areaOf(label->look.rect), Areas(Area::whole)) << label->look.rect.y();
    }
    EXPECT_EQ(areaOf(layout::credit_right.look.rect), Areas(Area::bottom));
    // Just 15 higher than the first place checked above, and already no longer in the field.
    EXPECT_EQ(areaOf(spriteRect({480, 1785, true}, 7)), Areas(Area::whole));
}

} // namespace
} // namespace skitter::view
