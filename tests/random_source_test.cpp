#include "game/frmskitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace skitter {
namespace {

TEST(RandomSource, DrawNeverReachesItsBound) {
    const float just_below_one = std::nextafter(1.0f, 0.0f);
    for (int n : {320, 8, 110, 52, 23, 49}) {
        RandomSource rnd;
        rnd.script({just_below_one, 0.0f});
        EXPECT_EQ(rnd.draw(n), n - 1) << "n = " << n;
        EXPECT_EQ(rnd.draw(n), 0) << "n = " << n;
    }
}

TEST(RandomSource, ValuesAreFineGrainedAndInRange) {
    RandomSource rnd;
    std::set<int> seen;
    for (int k = 0; k < 100000; ++k) {
        const float r = rnd.next();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        seen.insert(static_cast<int>(std::floor(static_cast<double>(r) * 320)));
    }
    EXPECT_EQ(seen.size(), 320u) << "every ball must be able to come up";
}

TEST(RandomSource, SameStartEveryRunAndChurnShiftsLaterChoices) {
    RandomSource a;
    RandomSource b;
    for (int k = 0; k < 50; ++k)
        ASSERT_EQ(a.draw(320), b.draw(320));

    RandomSource churned;
    RandomSource fresh;
    [[maybe_unused]] const float skipped = churned.next();
    std::vector<int> fromFresh, fromChurned;
    for (int k = 0; k < 20; ++k) {
        fromFresh.push_back(fresh.draw(320));
        fromChurned.push_back(churned.draw(320));
    }
    EXPECT_NE(fromFresh, fromChurned);
    EXPECT_EQ(std::vector<int>(fromFresh.begin() + 1, fromFresh.end()),
              std::vector<int>(fromChurned.begin(), fromChurned.end() - 1));
}

TEST(RandomSource, ScriptComesFirstThenTheGeneratorGoesOn) {
    RandomSource scripted;
    RandomSource plain;
    scripted.script({0.25f, 0.5f});
    EXPECT_EQ(scripted.draw(8), 2);
    EXPECT_EQ(scripted.draw(8), 4);
    EXPECT_EQ(scripted.scriptedLeft(), 0u);
    EXPECT_EQ(scripted.next(), plain.next());
}

TEST(ChurnTick, TakesOneValuePerTick) {
    Frmskitter g;
    RandomSource reference;
    for (int k = 0; k < 5; ++k) {
        g.Tmr1_Timer();
        EXPECT_EQ(g.pick, static_cast<float>(reference.draw(320)));
    }
    EXPECT_EQ(g.rnd, reference);
}

TEST(NumberText, BlankOrMinusBeforeTheDigits) {
    EXPECT_EQ(numberText(0), " 0");
    EXPECT_EQ(numberText(30), " 30");
    EXPECT_EQ(numberText(57), " 57");
    EXPECT_EQ(numberText(-5), "-5");
    EXPECT_EQ(numberText(32767), " 32767");
    EXPECT_EQ(numberText(-32768), "-32768");
}

} // namespace
} // namespace skitter
