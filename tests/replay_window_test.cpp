// SPDX-License-Identifier: MIT
#include "app/recording_session.h"
#include "app/replay_session.h"
#include "paint/replay_bar.h"
#include "replay/check.h"
#include "replay/reader.h"
#include "replay/state_hash.h"
#include "replay/writer.h"
#include "replay_fixture.h"
#include "window/game_window.h"
#include "window/window_probe.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <variant>

#include <unistd.h>

namespace skitter {
namespace {

using namespace std::chrono_literals;
using Time = GameWindow::Time;

using ReplayWindow = RecordedGame;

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
        // Keys of the game that watch nothing.
        // A click on a button of the recorded game is one on the field: twice, a pause and a
        // resume at the same instant.
        p.key(Qt::Key_F12, true);
        QTest::mouseClick(probe(p.w).startButton(), Qt::LeftButton);
        QTest::mouseClick(probe(p.w).startButton(), Qt::LeftButton);
        p.key(Qt::Key_F12, false);
        p.playTo(at);
        EXPECT_TRUE(p.frame() == image) << "at " << at.count() << " ns";
    }
    // At its end the replay stays on the final screen.
    p.playTo(end + 10s);
    EXPECT_EQ(replay::summarize(p.w.game()), recorded);
    EXPECT_FALSE(probe(p.w).nextWakeUp()) << "nothing more to do";
    EXPECT_EQ(session.finish(), 0);
    EXPECT_TRUE(p.w.windowTitle().contains(QStringLiteral("end")));
}

TEST_F(ReplayWindow, PauseFreezesTheFrameAndTheGameTimeAndWakesNothing) {
    recordAGame();
    Watching v(path);
    v.p.playTo(2300ms);
    v.p.key(Qt::Key_Space, true);
    v.p.key(Qt::Key_Space, false);
    EXPECT_TRUE(v.title().endsWith(QStringLiteral("Replay 0:02 / 0:47 paused")))
        << v.title().toStdString();
    // Once the frame that shows the bar's pause sign is painted.
    v.p.playTo(2316ms);
    EXPECT_FALSE(probe(v.p.w).nextWakeUp()) << "a paused replay wakes nothing";
    v.p.playTo(30s);
    EXPECT_TRUE(v.p.frame() == shown.at(2300ms));
    EXPECT_TRUE(v.title().contains(QStringLiteral("0:02 / 0:47 paused")));
    // Resumed, it goes on from where it stood: 1.2 s later it is at 3.5 s of game time.
    v.p.key(Qt::Key_Space, true);
    v.p.playTo(31200ms);
    EXPECT_TRUE(v.p.frame() == shown.at(3500ms));
    EXPECT_FALSE(v.title().contains(QStringLiteral("paused")));
}

TEST_F(ReplayWindow, DoubleSpeedReachesTheEndInHalfTheTimeAndQuarterSpeedInFourTimes) {
    recordAGame();
    {
        Watching v(path);
        v.p.key(Qt::Key_Up, true);
        EXPECT_TRUE(v.title().contains(QStringLiteral("\u00d72"))) << v.title().toStdString();
        v.p.playTo(end / 2 - 100ms);
        EXPECT_FALSE(v.title().contains(QStringLiteral("(end)")));
        v.p.playTo(end / 2);
        EXPECT_TRUE(v.title().contains(QStringLiteral("(end)"))) << v.title().toStdString();
        EXPECT_EQ(replay::summarize(v.p.w.game()), recorded);
        EXPECT_FALSE(probe(v.p.w).nextWakeUp());
    }
    Watching v(path);
    // Slower no further than a quarter.
    for (int k = 0; k < 3; ++k)
        v.p.key(Qt::Key_Down, true);
    EXPECT_TRUE(v.title().contains(QStringLiteral("\u00d71/4"))) << v.title().toStdString();
    v.p.playTo(4 * 8s);
    EXPECT_TRUE(v.p.frame() == shown.at(8s));
}

TEST_F(ReplayWindow, EverySeekShowsTheFrameOfStraightPlayThere) {
    recordAGame();
    const struct {
        Qt::Key key;
        Time lands;
        const char* title;
    } steps[] = {
        {Qt::Key_Left, 8s, "0:08 / 0:47"},
        {Qt::Key_Left, 3s, "0:03 / 0:47"},
        {Qt::Key_Right, 8s, "0:08 / 0:47"},
        {Qt::Key_End, end, "0:47 / 0:47 (end)"},
        {Qt::Key_Left, end - 5s, "0:42 / 0:47"},
        {Qt::Key_Home, 0s, "0:00 / 0:47"},
        {Qt::Key_Right, 5s, "0:05 / 0:47"},
        {Qt::Key_Right, 10s, "0:10 / 0:47"},
        // A game begins with its Start: the next, none after the last, then back.
        {Qt::Key_PageDown, second_start, "0:41 / 0:47"},
        {Qt::Key_PageDown, second_start, "0:41 / 0:47"},
        {Qt::Key_PageUp, 600ms, "0:00 / 0:47"},
        {Qt::Key_PageUp, 0s, "0:00 / 0:47"},
    };
    // Straight play first, each on a window of its own: only one window is active at a time.
    std::map<Time, QImage> straight;
    for (const auto& s : steps) {
        if (!straight.contains(s.lands)) straight[s.lands] = straightAt(s.lands);
    }
    Watching v(path);
    v.p.playTo(13s);
    for (const auto& s : steps) {
        v.p.key(s.key, true);
        v.p.key(s.key, false);
        EXPECT_TRUE(v.title().contains(QString::fromLatin1(s.title)))
            << v.title().toStdString() << " after key " << s.key;
        EXPECT_TRUE(v.p.frame() == straight.at(s.lands)) << "at " << s.lands.count() << " ns";
    }
    // And from there it plays on as straight play does.
    v.p.playTo(v.p.gameTime() + 2300ms);
    EXPECT_TRUE(v.p.frame() == shown.at(2300ms));
}

TEST_F(ReplayWindow, ACutShortRecordingPlaysToItsLastInput) {
    recordAGame();
    std::string text;
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    // The end line gone, and a line in flight as a kill leaves it.
    text.erase(text.rfind(" end ") - std::to_string(end.count()).size());
    text += "45000000000 Pic1_Key";
    const std::string cut = path + ".cut";
    std::ofstream(cut) << text;
    const auto read = replay::readFile(cut);
    ASSERT_TRUE(std::holds_alternative<replay::Recording>(read));
    const replay::Recording& r = std::get<replay::Recording>(read);
    ASSERT_TRUE(r.cut_short);
    Watching v(cut);
    v.p.playTo(end + 10s);
    EXPECT_TRUE(v.title().contains(QStringLiteral("(cut short)"))) << v.title().toStdString();
    EXPECT_EQ(replay::summarize(v.p.w.game()), replay::check(r).replayed);
    EXPECT_EQ(v.p.gameTime() - 10s > r.end, true);
    EXPECT_FALSE(probe(v.p.w).nextWakeUp());
    std::filesystem::remove(cut);
}

TEST_F(ReplayWindow, AReplayThatPartsFromTheRecordingSaysWhereInItsTitle) {
    recordAGame();
    // Without its stall the ticks run otherwise: the next sync point differs.
    std::ifstream in(path);
    std::string text;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" stall ") == std::string::npos) text += line + "\n";
    }
    const std::string other = path + ".other";
    std::ofstream(other) << text;
    Watching v(other);
    v.p.playTo(end);
    EXPECT_TRUE(v.title().contains(QStringLiteral("parts from the recording at line")))
        << v.title().toStdString();
    EXPECT_FALSE(probe(v.p.w).nextWakeUp());
    EXPECT_EQ(v.session.finish(), 1) << "the window ends as --check does";
    std::filesystem::remove(other);
}

TEST_F(ReplayWindow, ARecordingShowsInTheTitleAndSaysAtTheEndWhereItWentAndWhatItHolds) {
    RecordingSession recording;
    ASSERT_FALSE(recording.open(path, false, "test"));
    FakeTimeWindow r(3h);
    recording.attach(r.w);
    r.show();
    EXPECT_TRUE(r.w.windowTitle().contains(QStringLiteral("Recording")));
    for (int game = 0; game < 2; ++game) {
        r.playTo(r.gameTime() + 700ms);
        if (r.w.game().Cmdnew.visible)
            QTest::mouseClick(probe(r.w).newGameButton(), Qt::LeftButton);
        r.playTo(r.gameTime() + 700ms);
        QTest::mouseClick(probe(r.w).startButton(), Qt::LeftButton);
        r.playTo(r.gameTime() + 40s);
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(recording.finish(), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("recorded to " + path + ": 2 games in 1:22 of game time"),
              std::string::npos)
        << said;
    const auto read = replay::readFile(path);
    ASSERT_TRUE(std::holds_alternative<replay::Recording>(read));
    const replay::Recording& rec = std::get<replay::Recording>(read);
    EXPECT_EQ(rec.format_version, replay::format_version);
    const auto syncs = std::count_if(rec.events.begin(), rec.events.end(),
                                     [](const auto& e) { return e.kind == InputKind::sync; });
    EXPECT_EQ(static_cast<std::uint64_t>(syncs), probe(r.w).clock().ticksRun(TimerId::Tmr2))
        << "a sync point at every second tick";
    EXPECT_GT(syncs, 20);
    EXPECT_FALSE(replay::check(rec).divergence);
}

} // namespace
} // namespace skitter
