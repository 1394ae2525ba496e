// SPDX-License-Identifier: MIT
#include "game/frmskitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace skitter {
namespace {

// These tests hold RandomSource to one rule: a given number of values taken leaves one particular
// state, whether they come from a script, the generator, a jump or timer ticks. Scripted values
// are queued ahead of the generator, and a source compared with another made alike shows which
// values were used. The ChurnTick tests carry the rule over to Frmskitter, whose Tmr1_Timer and
// churn both draw pick from its rnd. The last test covers the text form of numbers.
TEST(RandomSource, DrawNeverReachesItsBound) {
    const float just_below_one = std::nextafter(1.0f, 0.0f);
    for (int n : {320, 8, 110, 52, 23, 49}) {
        RandomSource rnd;
        // The largest float below one gives 320 * r of about 319.99998, so the draw must cut down
        // to 319 and not round up to 320.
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
        // In double the product of a float and 320 is exact, so a value just below one cannot
        // round up to 320 and add a 321st entry to the set.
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
    // Taking this value moves churned one place ahead of fresh, so its draw k is fresh's draw k +
    // 1.
    [[maybe_unused]] const float skipped = churned.next();
    std::vector<int> fromFresh, fromChurned;
    for (int k = 0; k < 20; ++k) {
        fromFresh.push_back(fresh.draw(320));
        fromChurned.push_back(churned.draw(320));
    }
    EXPECT_NE(fromFresh, fromChurned);
    // Draws 1 to 19 of fresh face draws 0 to 18 of churned; the two left over have no partner.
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
    // Scripted values must not advance the generator: after two of them, the next value is still
    // the first that plain gives.
    EXPECT_EQ(scripted.next(), plain.next());
}

// Jumps across the bit boundaries of n, where a wrong power of the step matrix would show.
const std::vector<std::uint64_t> jump_lengths{0,
                                              1,
                                              2,
                                              3,
                                              7,
                                              8,
                                              9,
                                              255,
                                              256,
                                              257,
                                              65535,
                                              65536,
                                              65537,
                                              99991,
                                              1u << 20,
                                              (1u << 20) + 1,
                                              (1u << 21) - 1};

TEST(RandomSource, DiscardIsTheSameAsTakingTheValues) {
    for (const std::uint64_t n : jump_lengths) {
        // With three values scripted, jumps of 0, 1 and 2 stop inside the script, 3 just empties
        // it, and 7 leaves four values for the generator to skip.
        for (const std::size_t scripted : {std::size_t{0}, std::size_t{3}}) {
            RandomSource jumped;
            RandomSource stepped;
            const std::vector<float> values(scripted, 0.5f);
            jumped.script(values);
            stepped.script(values);
            jumped.discard(n);
            for (std::uint64_t k = 0; k < n; ++k)
                [[maybe_unused]] const float skipped = stepped.next();
            ASSERT_EQ(jumped, stepped) << n << " values, " << scripted << " scripted";
            ASSERT_EQ(jumped.next(), stepped.next()) << n << " values, " << scripted << " scripted";
        }
    }
}

TEST(ChurnTick, ManyAtOnceLeaveWhatSingleTicksLeave) {
    for (const std::uint64_t n : {0u, 1u, 2u, 5u, 1000u}) {
        for (const bool scripted : {false, true}) {
            Frmskitter at_once;
            // A pick set beforehand shows that churn(0) leaves it alone, as no tick at all does.
            at_once.pick = 17;
            if (scripted) at_once.rnd.script({0.1f, 0.99f});
            Frmskitter one_by_one = at_once;
            at_once.churn(n);
            for (std::uint64_t k = 0; k < n; ++k)
                one_by_one.Tmr1_Timer();
            EXPECT_EQ(at_once, one_by_one) << n << " ticks" << (scripted ? ", scripted" : "");
        }
    }
}

TEST(ChurnTick, ADayOnTheTitleScreenIsExact) {
    // One tick every 2 ms for 24 hours, checked against the generator stepped value by value.
    constexpr std::uint64_t day = 24ull * 60 * 60 * 1000 / 2;
    Frmskitter g;
    g.churn(day);
    RandomSource stepped;
    // One value fewer than there are ticks is skipped, because the draw below takes the last:
    // 43,199,999 and one make the day's 43,200,000.
    for (std::uint64_t k = 0; k + 1 < day; ++k)
        [[maybe_unused]] const float skipped = stepped.next();
    EXPECT_EQ(g.pick, static_cast<float>(stepped.draw(320)));
    EXPECT_EQ(g.rnd, stepped);
}

TEST(ChurnTick, TakesOneValuePerTick) {
    Frmskitter g;
    RandomSource reference;
    for (int k = 0; k < 5; ++k) {
        g.Tmr1_Timer();
        EXPECT_EQ(g.pick, static_cast<float>(reference.draw(320)));
    }
    // Equal sources after five ticks rule out a tick that takes a further value without using it
    // for pick.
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
