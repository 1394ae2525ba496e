#include "window/tick_source.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>

namespace skitter {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until done() holds. The deadline only keeps a broken source from hanging
// the run; no assertion depends on how quickly things happen.
bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(100us);
    }
    return true;
}

// Lets the event loop handle a good number of timer wake-ups, counted by a 1 ms witness, so a
// source that should stay silent has had every chance to misfire.
void pumpWakeUps(int witnessRuns = 20) {
    int runs = 0;
    TickSource witness([&] { ++runs; });
    witness.apply(true, 1);
    ASSERT_TRUE(pumpUntil([&] { return runs >= witnessRuns; }));
}

// Blocks the main thread so that many 1 ms periods fall due at once.
void stall() {
    std::this_thread::sleep_for(20ms);
}

struct Counted {
    int runs = 0;
    TickSource source{[this] { ++runs; }};
};

TEST(TickSourceApply, StartsDisarmedAndNeverRuns) {
    Counted c;
    EXPECT_FALSE(c.source.armed());
    pumpWakeUps();
    EXPECT_EQ(c.runs, 0);
}

struct ApplyCase {
    const char* name;
    bool enabled;
    int intervalMs;
    bool armed;
    int expectedMs;
};

void PrintTo(const ApplyCase& c, std::ostream* os) {
    *os << c.name;
}

class TickSourceApplyTable : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(TickSourceApplyTable, FollowsTheTimerModel) {
    const ApplyCase& p = GetParam();
    Counted c;
    c.source.apply(p.enabled, p.intervalMs);
    EXPECT_EQ(c.source.armed(), p.armed);
    EXPECT_EQ(c.source.intervalMs(), p.expectedMs);
    if (p.armed) {
        EXPECT_TRUE(pumpUntil([&] { return c.runs > 0; }));
    } else {
        pumpWakeUps();
        EXPECT_EQ(c.runs, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TickSourceApplyTable,
                         ::testing::Values(ApplyCase{"Enable", true, 2, true, 2},
                                           ApplyCase{"ZeroClampsToOne", true, 0, true, 1},
                                           ApplyCase{"NegativeClampsToOne", true, -30, true, 1},
                                           ApplyCase{"DisableOnly", false, 1, false, 1}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TickSourceApply, SameStateAgainKeepsTheCadence) {
    Counted c;
    c.source.apply(true, 20);
    // Re-arming on every call would push the first period out forever.
    EXPECT_TRUE(pumpUntil([&] {
        c.source.apply(true, 20);
        return c.runs > 0;
    }));
}

TEST(TickSourceApply, IntervalChangeRestartsTheCadence) {
    Counted c;
    c.source.apply(true, 60'000);
    c.source.apply(true, 1);
    EXPECT_EQ(c.source.intervalMs(), 1);
    EXPECT_TRUE(pumpUntil([&] { return c.runs > 0; }));

    // Periods due under the old interval do not carry over to the new one.
    const int before = c.runs;
    stall();
    c.source.apply(true, 60'000);
    pumpWakeUps();
    EXPECT_EQ(c.runs, before);
}

TEST(TickSourceApply, DisableDropsPeriodsAlreadyDue) {
    Counted c;
    c.source.apply(true, 1);
    stall();
    c.source.apply(false, 1);
    pumpWakeUps();
    EXPECT_EQ(c.runs, 0);

    c.source.apply(true, 1);
    EXPECT_TRUE(pumpUntil([&] { return c.runs > 0; }));
}

TEST(TickSourceCatchUp, IsCappedAfterAStall) {
    std::map<std::uint64_t, int> runsPerWakeUp;
    int runs = 0;
    TickSource* self = nullptr;
    TickSource source([&] {
        ++runs;
        ++runsPerWakeUp[self->wakeUps()];
    });
    self = &source;
    source.apply(true, 1);
    std::this_thread::sleep_for(30ms); // far more periods due than the cap
    ASSERT_TRUE(pumpUntil([&] { return runs >= 4 * TickSource::max_catch_up; }));

    EXPECT_EQ(runsPerWakeUp.begin()->second, TickSource::max_catch_up);
    for (const auto& [wakeUp, n] : runsPerWakeUp) {
        EXPECT_LE(n, TickSource::max_catch_up) << "wake-up " << wakeUp;
    }
}

// What a handler does to its own source on its first run, e.g. game over or a new pace.
struct SelfCase {
    const char* name;
    std::function<void(TickSource&)> act;
};

void PrintTo(const SelfCase& c, std::ostream* os) {
    *os << c.name;
}

class TickSourceSelfStop : public ::testing::TestWithParam<SelfCase> {};

TEST_P(TickSourceSelfStop, EndsTheCatchUpAfterOneRun) {
    int runs = 0;
    TickSource* self = nullptr;
    TickSource source([&] {
        ++runs;
        GetParam().act(*self);
    });
    self = &source;
    source.apply(true, 1);
    stall();
    ASSERT_TRUE(pumpUntil([&] { return runs > 0; }));
    pumpWakeUps();
    EXPECT_EQ(runs, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TickSourceSelfStop,
    ::testing::Values(SelfCase{"Disable", [](TickSource& s) { s.apply(false, 1); }},
                      SelfCase{"SlowerInterval", [](TickSource& s) { s.apply(true, 60'000); }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(TickSourceCatchUp, SourceStoppedByAnotherHandlerInTheSamePassNeverRuns) {
    // Both are due in the same pass after the stall; whichever runs first stops the other.
    int runsA = 0;
    int runsB = 0;
    TickSource* a = nullptr;
    TickSource* b = nullptr;
    TickSource sourceA([&] {
        ++runsA;
        b->apply(false, 1);
    });
    TickSource sourceB([&] {
        ++runsB;
        a->apply(false, 1);
    });
    a = &sourceA;
    b = &sourceB;
    sourceA.apply(true, 1);
    sourceB.apply(true, 1);
    stall();
    ASSERT_TRUE(pumpUntil([&] { return runsA + runsB > 0; }));
    // The first to run keeps going; give the stopped one plenty of passes to misfire in.
    ASSERT_TRUE(pumpUntil([&] { return std::max(runsA, runsB) >= 20; }));
    EXPECT_EQ(std::min(runsA, runsB), 0) << "A ran " << runsA << ", B ran " << runsB;
}

TEST(TickSourceCatchUp, HandlerIsNeverReentered) {
    int runs = 0;
    int depth = 0;
    int maxDepth = 0;
    int witnessRuns = 0;
    TickSource witness([&] { ++witnessRuns; });
    TickSource source([&] {
        ++runs;
        maxDepth = std::max(maxDepth, ++depth);
        if (runs == 1) {
            // Spin a nested loop while this source's own periods fall due.
            stall();
            const int target = witnessRuns + 20;
            EXPECT_TRUE(pumpUntil([&] { return witnessRuns >= target; }));
        }
        --depth;
    });
    witness.apply(true, 1);
    source.apply(true, 1);
    // The source must go on ticking once the nested loop is over.
    ASSERT_TRUE(pumpUntil([&] { return runs >= 4 * TickSource::max_catch_up; }));
    EXPECT_EQ(maxDepth, 1);
}

} // namespace
} // namespace skitter
