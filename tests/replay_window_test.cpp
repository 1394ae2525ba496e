// SPDX-License-Identifier: MIT
#include "game/replay_check.h"
#include "game/replay_file.h"
#include "game/state_hash.h"
#include "window/game_window.h"
#include "window/replay_session.h"
#include "window/window_probe.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <variant>

#include <unistd.h>

namespace skitter {
namespace {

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

    [[nodiscard]] QImage frame() {
        return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    std::shared_ptr<Time> time;
    GameWindow w;
};

class ReplayWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        path = (std::filesystem::path(::testing::TempDir()) /
                ("replay_window_" + std::to_string(::getpid()) + ".rec"))
                   .string();
        std::filesystem::remove(path);
    }
    void TearDown() override { std::filesystem::remove(path); }

    // A game played with real key events and clicks through the window, recorded; the frames it
    // showed at the chosen game times are kept.
    void recordAGame() {
        auto made = replay::Writer::create(path, false, "test");
        ASSERT_TRUE(std::holds_alternative<replay::Writer>(made))
            << std::get<replay::WriteError>(made).message;
        auto& writer = std::get<replay::Writer>(made);
        ASSERT_FALSE(writer.commit());
        FakeTimeWindow r(7h);
        r.w.recordTo(&writer);
        r.show();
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
        r.w.endRecording();
        end = r.gameTime();
        recorded = replay::summarize(r.w.game());
    }

    std::string path;
    std::map<Time, QImage> shown;
    Time end{};
    replay::Summary recorded;
};

TEST_F(ReplayWindow, AGameRecordedThroughTheWindowChecksAndReplaysFrameForFrame) {
    recordAGame();
    const auto read = replay::readFile(path);
    ASSERT_TRUE(std::holds_alternative<replay::Recording>(read))
        << std::get<replay::ReadError>(read).message;
    const replay::Recording& recording = std::get<replay::Recording>(read);
    EXPECT_EQ(recording.summary, recorded);
    EXPECT_GT(recording.summary.highscore, 0);
    EXPECT_EQ(replay::check(recording).replayed, recorded) << "the check";

    // The replay, on another clock: at every kept moment the same frame. The keyboard and the
    // mouse reach nothing meanwhile.
    ReplaySession session;
    ASSERT_FALSE(session.open(path, "test"));
    FakeTimeWindow p(19h);
    session.attach(p.w);
    p.show();
    EXPECT_TRUE(p.w.windowTitle().contains(QStringLiteral("Replay")));
    for (const auto& [at, image] : shown) {
        p.playTo(at - 300ms);
        p.key(Qt::Key_Up, true);
        QTest::mouseClick(probe(p.w).startButton(), Qt::LeftButton);
        p.key(Qt::Key_Up, false);
        p.playTo(at);
        EXPECT_TRUE(p.frame() == image) << "at " << at.count() << " ns";
    }
    // At its end the replay stays on the final screen.
    p.playTo(end + 10s);
    EXPECT_EQ(replay::summarize(p.w.game()), recorded);
    EXPECT_FALSE(probe(p.w).nextWakeUp()) << "nothing more to do";
    EXPECT_TRUE(p.w.windowTitle().contains(QStringLiteral("end")));
}

} // namespace
} // namespace skitter
