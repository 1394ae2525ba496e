// SPDX-License-Identifier: MIT
// The window's two seams, through the real window on a fake time: what it reports to a listener
// as it plays (the inputs, the second ticks, a stall, its going), and the game a driver gives it
// to show, with the keys going to the driver and nothing reaching a game.
#include "game/play_listener.h"
#include "window/game_window.h"
#include "window/window_driver.h"
#include "window/window_probe.h"

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace skitter {
namespace {

using namespace std::chrono_literals;
using Time = GameWindow::Time;

// Everything the window said, in its order.
struct Heard : PlayListener {
    struct Tick {
        Time at{};
        std::int16_t score = 0;
    };
    struct Stall {
        Time at{};
        Time put_off{};
    };
    void delivered(const Input& input) override {
        said.emplace_back("input");
        inputs.push_back(input);
    }
    void secondTick(Time at, const Frmskitter& game) override {
        said.emplace_back("second");
        ticks.push_back({at, game.score});
    }
    void stalled(Time at, Time put_off) override {
        said.emplace_back("stall");
        stalls.push_back({at, put_off});
    }
    void windowGoing(Time at, const Frmskitter& game) override {
        said.emplace_back("going");
        going = at;
        going_score = game.score;
    }
    std::vector<std::string> said;
    std::vector<Input> inputs;
    std::vector<Tick> ticks;
    std::vector<Stall> stalls;
    std::optional<Time> going;
    std::int16_t going_score = -1;
};

// A window on a fake time of its own, shown and active.
struct OnFakeTime {
    OnFakeTime() : time(std::make_shared<Time>(5h)) {}
    [[nodiscard]] std::unique_ptr<GameWindow> open() const {
        auto w = std::make_unique<GameWindow>(nullptr, [t = time] { return *t; });
        return w;
    }
    static void show(GameWindow& w) {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    void wakeAt(GameWindow& w, Time at) {
        *time = w.openedAt() + at;
        probe(w).wakeUp();
    }
    std::shared_ptr<Time> time;
};

TEST(WindowSeams, TheListenerHearsEachInputSecondTickStallAndTheWindowGoing) {
    OnFakeTime clock;
    Heard heard;
    auto w = clock.open();
    w->reportTo(&heard);
    OnFakeTime::show(*w);
    // A key on the title screen reaches no handler, so nobody hears of it.
    QTest::keyClick(w.get(), Qt::Key_Right);
    clock.wakeAt(*w, 400ms);
    QTest::mouseClick(probe(*w).startButton(), Qt::LeftButton);
    ASSERT_EQ(heard.inputs.size(), 1u);
    EXPECT_EQ(heard.inputs[0].kind, InputKind::start);
    EXPECT_EQ(heard.inputs[0].at, 400ms);

    clock.wakeAt(*w, 1400ms);
    ASSERT_EQ(heard.ticks.size(), 1u);
    EXPECT_EQ(heard.ticks[0].at, 1400ms) << "one second after Start";
    EXPECT_EQ(heard.ticks[0].score, 1) << "the game as the tick left it";

    QTest::keyPress(probe(*w).keyPanel(), Qt::Key_Right);
    ASSERT_EQ(heard.inputs.size(), 2u);
    EXPECT_EQ(heard.inputs[1].kind, InputKind::key_down);
    EXPECT_EQ(heard.inputs[1].code, vk_right);

    // Stopped for three seconds: the stall is told before the clock drops its backlog.
    const Time due = *probe(*w).clock().nextViewTick() - w->openedAt();
    heard.said.clear();
    clock.wakeAt(*w, 4500ms);
    ASSERT_EQ(heard.stalls.size(), 1u);
    EXPECT_EQ(heard.stalls[0].at, 4500ms);
    EXPECT_EQ(heard.stalls[0].put_off, 4500ms - due);
    ASSERT_FALSE(heard.said.empty());
    EXPECT_EQ(heard.said.front(), "stall");

    const std::int16_t score = w->game().score;
    const Time at = w->gameTime();
    w.reset();
    EXPECT_EQ(heard.said.back(), "going");
    EXPECT_EQ(heard.going, at);
    EXPECT_EQ(heard.going_score, score);
}

TEST(WindowSeams, AListenerClearedBeforeTheWindowGoesHearsNoMore) {
    OnFakeTime clock;
    Heard heard;
    auto w = clock.open();
    w->reportTo(&heard);
    OnFakeTime::show(*w);
    w->reportTo(nullptr);
    QTest::mouseClick(probe(*w).startButton(), Qt::LeftButton);
    clock.wakeAt(*w, 1500ms);
    w.reset();
    EXPECT_TRUE(heard.said.empty());
}

// A driver whose game a test sets, which takes every key and says which.
struct Driver : WindowDriver {
    void advanceTo(Time now) override { advanced_to = now; }
    [[nodiscard]] const Frmskitter& game() const override { return on_show; }
    [[nodiscard]] std::uint64_t changes() const override { return change_count; }
    bool keyPressed(const QKeyEvent& key, Time /*now*/) override {
        keys.push_back(key.key());
        return true;
    }
    [[nodiscard]] std::optional<Time> nextWakeUp(Time /*now*/) const override { return wake; }
    void shown() override { ++times_shown; }

    Frmskitter on_show;
    std::uint64_t change_count = 1;
    std::vector<int> keys;
    std::optional<Time> wake;
    Time advanced_to{};
    int times_shown = 0;
};

TEST(WindowSeams, ADrivenWindowShowsTheDriversGameAndItsKeysGoToTheDriver) {
    OnFakeTime clock;
    Driver driver;
    driver.on_show.Cmdstart_Click(); // a game in play, which the window's own is not
    auto w = clock.open();
    w->driveBy(&driver);
    OnFakeTime::show(*w);
    EXPECT_EQ(w->game(), driver.on_show);
    EXPECT_FALSE(probe(*w).startButton()->isVisible()) << "the widgets follow the driver's game";

    QTest::keyClick(w.get(), Qt::Key_Space);
    QTest::keyClick(w.get(), Qt::Key_Left);
    EXPECT_EQ(driver.keys, (std::vector<int>{Qt::Key_Space, Qt::Key_Left}));
    EXPECT_EQ(w->game(), driver.on_show) << "no key reaches a game";
    w->deliver({.kind = InputKind::key_down, .code = vk_left});
    EXPECT_EQ(w->game(), driver.on_show) << "nor any other input";

    // The driver's next change is taken at the next wake-up, at the window's time.
    driver.on_show.Tmr2_Timer();
    ++driver.change_count;
    clock.wakeAt(*w, 2s);
    EXPECT_EQ(driver.advanced_to, w->openedAt() + 2s);
    EXPECT_EQ(w->game(), driver.on_show);
    EXPECT_EQ(w->game().score, 1);
    EXPECT_GT(driver.times_shown, 0);

    // Nothing new to show: nothing wakes the window; something due: the window wakes for it.
    driver.wake.reset();
    clock.wakeAt(*w, 3s);
    EXPECT_FALSE(probe(*w).nextWakeUp());
    driver.wake = w->openedAt() + 4s;
    QTest::keyClick(w.get(), Qt::Key_Up);
    ASSERT_TRUE(probe(*w).nextWakeUp());
    EXPECT_EQ(*probe(*w).nextWakeUp(), w->openedAt() + 4s);
}

} // namespace
} // namespace skitter
