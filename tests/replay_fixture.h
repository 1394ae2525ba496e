// SPDX-License-Identifier: MIT
// A game recorded through the offscreen window on a fake time, and its replays: what the replay
// window tests share.
#pragma once

#include "app/recording_session.h"
#include "app/replay_session.h"
#include "paint/replay_bar.h"
#include "replay/state_hash.h"
#include "window/game_window.h"
#include "window/window_probe.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

namespace skitter {

using namespace std::chrono_literals;
using Time = GameWindow::Time;

// A window on a fake time of its own, shown and active, woken frame by frame as the display
// would.
struct FakeTimeWindow {
    explicit FakeTimeWindow(Time start)
        : time(std::make_shared<Time>(start)), w(nullptr, [t = time] { return *t; }) {}

    void show() {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    // Game time since the window opened.
    [[nodiscard]] Time gameTime() const { return *time - w.openedAt(); }

    void playTo(Time gameTime) {
        const Time until = w.openedAt() + gameTime;
        while (*time + 16ms < until) {
            *time += 16ms;
            probe(w).wakeUp();
        }
        *time = until;
        probe(w).wakeUp();
    }

    void key(Qt::Key key, bool press) {
        QWidget* target = w.focusWidget() != nullptr ? w.focusWidget() : &w;
        if (press) {
            QTest::keyPress(target, key);
        } else {
            QTest::keyRelease(target, key);
        }
    }

    // The game's pixels: where a replay's bar may lie, black (the bar's own tests look there).
    [[nodiscard]] QImage frame() {
        QImage image = wholeFrame();
        view::Bar tallest;
        tallest.help = true;
        QPainter(&image).fillRect(view::barRect(tallest), Qt::black);
        return image;
    }
    [[nodiscard]] QImage wholeFrame() {
        return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    std::shared_ptr<Time> time;
    GameWindow w;
};

class RecordedGame : public ::testing::Test {
  protected:
    void SetUp() override {
        path = (std::filesystem::path(::testing::TempDir()) /
                ("replay_window_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "_" + std::to_string(::getpid()) + ".rec"))
                   .string();
        std::filesystem::remove(path);
    }
    void TearDown() override { std::filesystem::remove(path); }

    // A game played with real key events and clicks through the window, recorded; the frames it
    // showed at the chosen game times are kept.
    void recordAGame() {
        RecordingSession recording;
        ASSERT_FALSE(recording.open(path, false, "test"));
        FakeTimeWindow r(7h);
        recording.attach(r.w);
        r.show();
        recording.nameOnceOpen();
        // The frame of a moment, and the inputs after it: at the very moment of an input the
        // game shows both what came before and what came after.
        const auto keep = [&] {
            shown[r.gameTime()] = r.frame();
            r.playTo(r.gameTime() + 1ms);
        };
        r.playTo(600ms);
        QTest::mouseClick(probe(r.w).startButton(), Qt::LeftButton);
        r.playTo(1700ms);
        r.key(Qt::Key_Right, true);
        r.playTo(2300ms);
        keep();
        r.key(Qt::Key_Down, true); // turns down; letting go of Right then changes nothing
        r.key(Qt::Key_Right, false);
        r.playTo(3100ms);
        r.key(Qt::Key_F12, true);
        r.key(Qt::Key_F12, false);
        r.playTo(3500ms);
        keep();
        r.key(Qt::Key_F12, true);
        r.key(Qt::Key_F12, false);
        r.playTo(4200ms);
        keep();
        // Stopped, say by SIGSTOP: the backlog of ticks is dropped, and the file says so.
        *r.time += 2s;
        probe(r.w).wakeUp();
        r.key(Qt::Key_Down, false);
        r.playTo(8s);
        keep();
        // Then the visit time runs out, or a ball hits.
        r.key(Qt::Key_Left, true);
        r.playTo(40s);
        keep();
        ASSERT_TRUE(r.w.game().Cmdnew.visible);
        QTest::mouseClick(probe(r.w).newGameButton(), Qt::LeftButton);
        r.playTo(41s);
        keep();
        // A second game.
        QTest::mouseClick(probe(r.w).startButton(), Qt::LeftButton);
        second_start = r.gameTime();
        r.playTo(47s);
        keep();
        ASSERT_EQ(recording.finish(), 0);
        end = r.gameTime();
        recorded = replay::summarize(r.w.game());
    }

    // A replay of the recording, watched: on a fresh window whose fake time starts with the
    // game.
    struct Watching {
        explicit Watching(const std::string& file) {
            EXPECT_FALSE(session.open(file, "test"));
            session.attach(p.w);
            p.show();
        }
        [[nodiscard]] QString title() const { return p.w.windowTitle(); }
        ReplaySession session;
        FakeTimeWindow p{19h};
    };

    // What straight play shows at game time `at`.
    [[nodiscard]] QImage straightAt(Time at) const {
        Watching v(path);
        v.p.playTo(at);
        return v.p.frame();
    }

    std::string path;
    Time second_start{};
    std::map<Time, QImage> shown;
    Time end{};
    replay::Summary recorded;
};

} // namespace skitter
