// SPDX-License-Identifier: MIT
#include "game/motion.h"

#include <gtest/gtest.h>

namespace skitter {
namespace {

struct ReboundCase {
    int16_t code;
    float left;
    float top;
    int16_t expected;
};

void PrintTo(const ReboundCase& c, std::ostream* os) {
    *os << "code " << c.code << " at " << c.left << "," << c.top;
}

class ReboundRule : public ::testing::TestWithParam<ReboundCase> {};

TEST_P(ReboundRule, TurnsAtWallsAndCorners) {
    const ReboundCase c = GetParam();
    EXPECT_EQ(rebound(c.code, c.left, c.top), c.expected)
        << "code " << c.code << " at (" << c.left << ", " << c.top << ")";
}

// Each of the sixteen rules, the corners where a diagonal only half meets the wall, and
// codes that point away from the wall they stand on.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReboundRule,
    ::testing::Values(
        ReboundCase{1, 4800, 1800, 5}, ReboundCase{1, 480, 1800, 5}, ReboundCase{1, 13920, 1800, 5},
        ReboundCase{2, 13920, 1800, 6}, ReboundCase{2, 13920, 4800, 8},
        ReboundCase{2, 4800, 1800, 4}, ReboundCase{2, 480, 1800, 4}, ReboundCase{3, 13920, 4800, 7},
        ReboundCase{7, 480, 4800, 3}, ReboundCase{4, 13920, 8280, 8},
        ReboundCase{4, 13920, 1800, 6}, ReboundCase{4, 480, 8280, 2}, ReboundCase{4, 4800, 1800, 4},
        ReboundCase{5, 4800, 8280, 1}, ReboundCase{6, 480, 8280, 2}, ReboundCase{6, 480, 1800, 4},
        ReboundCase{6, 13920, 8280, 8}, ReboundCase{8, 480, 1800, 4}, ReboundCase{8, 480, 8280, 2},
        ReboundCase{8, 13920, 1800, 6}, ReboundCase{6, 13920, 4800, 6},
        ReboundCase{7, 13920, 4800, 7}, ReboundCase{3, 480, 4800, 3}, ReboundCase{5, 4800, 1800, 5},
        ReboundCase{1, 4800, 8280, 1}, ReboundCase{0, 480, 1800, 0}, ReboundCase{0, 13920, 8280, 0},
        ReboundCase{2, 4800, 4800, 2}, ReboundCase{8, 4800, 4800, 8}));

struct Step {
    int dx;
    int dy;
};

constexpr Step steps[9] = {{0, 0}, {0, -1}, {1, -1}, {1, 0},  {1, 1},
                           {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};

int16_t codeOf(Step s) {
    for (int16_t code = 0; code <= 8; ++code) {
        if (steps[code].dx == s.dx && steps[code].dy == s.dy) return code;
    }
    return -1;
}

// The rules, taken together, are a reflection: the part of the step that points into a wall
// the ball stands on reverses. From there the next step stays in the ball range.
TEST(Rebound, IsAReflectionThatKeepsEveryNextMoveInside) {
    for (int16_t code = 0; code <= 8; ++code) {
        for (int left = 480; left <= 13920; left += 120) {
            for (int top = 1800; top <= 8280; top += 120) {
                const auto L = static_cast<float>(left);
                const auto T = static_cast<float>(top);
                Step s = steps[code];
                if ((left == 480 && s.dx < 0) || (left == 13920 && s.dx > 0)) s.dx = -s.dx;
                if ((top == 1800 && s.dy < 0) || (top == 8280 && s.dy > 0)) s.dy = -s.dy;

                const int16_t turned = rebound(code, L, T);
                ASSERT_EQ(turned, codeOf(s)) << "code " << code << " at " << left << ", " << top;
                const int nextLeft = left + 120 * steps[turned].dx;
                const int nextTop = top + 120 * steps[turned].dy;
                ASSERT_TRUE(nextLeft >= 480 && nextLeft <= 13920 && nextTop >= 1800 &&
                            nextTop <= 8280)
                    << "code " << code << " at " << left << ", " << top;
            }
        }
    }
}

// The motion tick asks the rules only about a ball on or beyond a wall; strictly between the
// walls, on every cell of the grid and between the cells, no rule may change any code.
TEST(Rebound, NoRuleMatchesBetweenTheWalls) {
    for (int16_t code = -1; code <= 9; ++code) {
        for (int x = 1; 480 + 30 * x < 13920; ++x) {
            for (int y = 1; 1800 + 30 * y < 8280; ++y) {
                const auto L = static_cast<float>(480 + 30 * x);
                const auto T = static_cast<float>(1800 + 30 * y);
                ASSERT_EQ(rebound(code, L, T), code) << "code " << code << " at " << L << ", " << T;
            }
        }
    }
}

} // namespace
} // namespace skitter
