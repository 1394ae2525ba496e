// SPDX-License-Identifier: MIT
// The replay as a player uses it: the bar, the mouse, steps, the keys held, where it starts,
// and taking the game over into a new recording.
#include "replay_fixture.h"

#include "replay/check.h"
#include "replay/player.h"
#include "replay/reader.h"
#include "replay/report.h"
#include "replay/writer.h"

#include <QBackingStore>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <variant>

namespace skitter {
namespace {

using ReplayTheatre = RecordedGame;

// What the frames left in the backing store (offscreen, an image) against a full repaint.
bool paintedAsAFullRepaint(FakeTimeWindow& p) {
    // Partial paints still queued have to reach the backing store first, or the comparison would
    // read an older frame.
    QCoreApplication::processEvents();
    // The cast gives null when the platform's paint device is not an image; the helper then
    // answers false and the expectation fails instead of crashing.
    const auto* store = dynamic_cast<const QImage*>(p.w.backingStore()->paintDevice());
    // QImage equality also compares the pixel format, so the store is brought to RGB32 before its
    // contents are compared.
    return store != nullptr && store->convertToFormat(QImage::Format_RGB32) == p.wholeFrame();
}

// The bar's ground shows at its corner.
bool barShows(FakeTimeWindow& p) {
    const QImage frame = p.wholeFrame();
    // pixel() counts device pixels while bar_rect is in window units: at a ratio of 2, a point 11
    // units from the left is read at pixel 22.
    const qreal dpr = frame.devicePixelRatio();
    return frame.pixel(static_cast<int>((view::bar_rect.left() + 1) * dpr),
                       static_cast<int>((view::bar_rect.bottom() - 1) * dpr)) == qRgb(20, 20, 36);
}

// Every event names the left button, moves included, so `held` is what tells a drag from a plain
// move. sendEvent() delivers at once: the window has handled the event when this returns.
void mouse(FakeTimeWindow& p, QEvent::Type type, QPoint at, bool held) {
    QMouseEvent event(type, QPointF(at), p.w.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&p.w, &event);
}

// The release is sent with no button held, since Qt's buttons() gives the state after the event.
void click(FakeTimeWindow& p, QPoint at) {
    mouse(p, QEvent::MouseButtonPress, at, true);
    mouse(p, QEvent::MouseButtonRelease, at, false);
}

void press(FakeTimeWindow& p, Qt::Key key) {
    p.key(key, true);
    p.key(key, false);
}

// Where the timeline shows a game time.
QPoint onTimeline(Time at, Time length) {
    const QRect line = view::timelineRect();
    return {line.left() + static_cast<int>(at * (line.width() - 1) / length), line.center().y()};
}

TEST_F(ReplayTheatre, TheBarShowsOnKeysAndMovesAndHidesTwoSecondsAfterWhilePlaying) {
    recordAGame();
    Watching v(path);
    // 1.9 s and 2 s stand on either side of the limit: at exactly two seconds the bar has to be
    // gone already. The times rise because a single window plays through them.
    const struct {
        Time at;
        bool shows;
    } moments[] = {{100ms, true}, {1900ms, true}, {2000ms, false}, {5s, false}};
    for (const auto& m : moments) {
        v.p.playTo(m.at);
        EXPECT_EQ(barShows(v.p), m.shows) << m.at.count();
        // After the hiding this also shows that the partial paint has put the game back where the
        // bar was.
        EXPECT_TRUE(paintedAsAFullRepaint(v.p)) << m.at.count();
    }
    // Hidden, the window wakes only for the game; the hiding came from a wake-up of its own.
    press(v.p, Qt::Key_K);
    v.p.playTo(5100ms);
    EXPECT_TRUE(barShows(v.p));
    EXPECT_TRUE(paintedAsAFullRepaint(v.p));
    mouse(v.p, QEvent::MouseMove, {300, 300}, false);
    v.p.playTo(6900ms);
    EXPECT_TRUE(barShows(v.p)) << "a move of the mouse shows it anew";
    // The mouse moved at 5.1 s, so two seconds later, at exactly 7.1 s, the bar is hidden again.
    v.p.playTo(7100ms);
    EXPECT_FALSE(barShows(v.p));
    EXPECT_TRUE(paintedAsAFullRepaint(v.p));
    // Paused, it stays, and nothing wakes.
    v.p.playTo(8s);
    // Twelve seconds pass on the window's clock while the game stands at 8 s, which is why the
    // frame kept for 8 s is the one expected below.
    press(v.p, Qt::Key_Space);
    v.p.playTo(20s);
    EXPECT_TRUE(barShows(v.p));
    EXPECT_FALSE(probe(v.p.w).nextWakeUp());
    EXPECT_TRUE(v.p.frame() == shown.at(8s)) << "the game under the bar is the recorded one";
}

TEST_F(ReplayTheatre, AClickOnTheTimelineSeeksThereAndADragScrubs) {
    recordAGame();
    // The division gives a whole count of tenths, so 23.57 s becomes 235 and then 23.5 s.
    const auto tenth = [](Time t) { return t / 100ms * 100ms; };
    view::Bar bar;
    // The bar counts in tenths of a second, so times are divided by 100 ms on the way in and
    // multiplied by it on the way out.
    bar.length = end / 100ms;
    // A pixel stands for a span of times, so a click at the middle need not land on end / 2. The
    // expected time goes through the same pixel as the click.
    const Time half = tenth(view::timelineTimeAt(bar, onTimeline(end / 2, end).x()) * 100ms);
    // The expected time comes from the bar's own conversion; this bound keeps an error there from
    // passing unseen.
    EXPECT_LT(std::chrono::abs(half - end / 2), 1s);
    // Straight play first: only one window is active at a time.
    const QImage straight_half = straightAt(half);
    Watching v(path);
    v.p.playTo(1s);
    click(v.p, onTimeline(end / 2, end));
    EXPECT_TRUE(v.title().contains(QString::fromStdString(replay::clockText(half))))
        << v.title().toStdString() << " " << replay::clockText(half);
    EXPECT_TRUE(v.p.frame() == straight_half);
    // Pressed at a quarter, dragged to three quarters, let go there.
    mouse(v.p, QEvent::MouseButtonPress, onTimeline(end / 4, end), true);
    mouse(v.p, QEvent::MouseMove, onTimeline(end * 3 / 4, end), true);
    // The title is read before the button is let go: the move itself has to seek, and the release
    // at the same place must change nothing.
    const QString dragged = v.title();
    mouse(v.p, QEvent::MouseButtonRelease, onTimeline(end * 3 / 4, end), false);
    EXPECT_EQ(v.title(), dragged);
    // Three quarters of the 47 seconds is about 35 s, hence a clock text that begins with 0:3.
    EXPECT_TRUE(v.title().startsWith(QStringLiteral("Skitterblaster \u2013 Replay 0:3")))
        << v.title().toStdString();
    // A click on the field pauses and resumes; the wheel doubles and halves the speed.
    click(v.p, {400, 300});
    EXPECT_TRUE(v.title().contains(QStringLiteral("paused")));
    click(v.p, {400, 300});
    EXPECT_FALSE(v.title().contains(QStringLiteral("paused")));
    // An angle delta of 120 is one notch, so 240 is two: the speed goes from 1 to 2 to 4.
    QWheelEvent wheel(QPointF(400, 300), v.p.w.mapToGlobal(QPointF(400, 300)), {}, {0, 240},
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&v.p.w, &wheel);
    EXPECT_TRUE(v.title().contains(QStringLiteral("\u00d74"))) << v.title().toStdString();
    // A touchpad's small steps add up to a notch.
    for (int k = 0; k < 2; ++k) {
        // Each event is half a notch. The first must leave the speed at 4, and the second
        // completes 120 and takes it to 8, so the remainder has to be carried from one event to
        // the next.
        QWheelEvent small(QPointF(400, 300), v.p.w.mapToGlobal(QPointF(400, 300)), {}, {0, 60},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&v.p.w, &small);
        EXPECT_EQ(v.title().contains(QStringLiteral("\u00d78")), k == 1) << v.title().toStdString();
    }
}

TEST_F(ReplayTheatre, StepsGiveTheFramesOfStraightPlayAtEachMotionTick) {
    recordAGame();
    // The motion ticks after 2.3 s, as a player of the recording finds them.
    const auto read = replay::readFile(path);
    ASSERT_TRUE(std::holds_alternative<replay::Recording>(read));
    // This player runs without a window and tells which ticks to expect, independently of the
    // stepping keys under test.
    replay::Player ticks(std::get<replay::Recording>(read));
    ticks.seek(2300ms);
    std::vector<Time> at;
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(ticks.nextMotionTick());
        at.push_back(*ticks.nextMotionTick());
        // Seeking to the tick just found makes the next call look beyond it; without this the loop
        // would collect the same tick three times.
        ticks.seek(at.back());
    }
    EXPECT_LT(at.front(), at.back());
    std::map<Time, QImage> straight;
    for (const Time t : at)
        straight[t] = straightAt(t);
    Watching v(path);
    v.p.playTo(2300ms);
    // Paused at 2.3 s, the moment the player above searched from, so the first step should land on
    // at[0].
    press(v.p, Qt::Key_Space);
    for (const Time t : at) {
        press(v.p, Qt::Key_Period);
        EXPECT_TRUE(v.p.frame() == straight.at(t)) << t.count();
    }
    // Three steps forward ended on at[2], so the two steps back land on at[1] and then at[0].
    press(v.p, Qt::Key_Comma);
    EXPECT_TRUE(v.p.frame() == straight.at(at[1]));
    press(v.p, Qt::Key_Comma);
    EXPECT_TRUE(v.p.frame() == straight.at(at[0]));
    EXPECT_TRUE(v.title().contains(QStringLiteral("paused")));
    EXPECT_TRUE(paintedAsAFullRepaint(v.p));
}

// The four arrows of the bar: whether each is lit.
std::array<bool, 4> arrowsLit(FakeTimeWindow& p) {
    const QImage frame = p.wholeFrame();
    // The arrows are placed from the bar's right edge, 15 pixels apart; these offsets have to
    // follow the layout of the painted bar.
    const int right_edge = view::bar_rect.right() - 8;
    std::array<bool, 4> lit{};
    const std::array<int, 4> x{right_edge - 59, right_edge - 44, right_edge - 29,
                               right_edge - 14}; // left, up, down, right
    // One point inside each arrow is compared with the exact lit yellow; any other colour counts
    // as unlit, a hidden bar's included.
    for (std::size_t k = 0; k < lit.size(); ++k)
        lit[k] = frame.pixel(x[k] + 6, view::bar_rect.top() + 12) == qRgb(255, 255, 0);
    return lit;
}

TEST_F(ReplayTheatre, KLightsTheArrowsTheRecordedPlayerHeld) {
    recordAGame();
    Watching v(path);
    v.p.playTo(2000ms);
    press(v.p, Qt::Key_K);
    using Lit = std::array<bool, 4>;
    EXPECT_EQ(arrowsLit(v.p), (Lit{false, false, false, true})) << "Right";
    v.p.playTo(2500ms);
    press(v.p, Qt::Key_Space);
    EXPECT_EQ(arrowsLit(v.p), (Lit{false, false, true, false})) << "Down, Right let go";
    press(v.p, Qt::Key_K);
    // The replay is paused, so the recorded player still holds Down at this game time. The arrows
    // are dark because K was pressed again, not because a key was let go.
    v.p.playTo(2600ms);
    EXPECT_EQ(arrowsLit(v.p), (Lit{false, false, false, false})) << "hidden";
}

TEST_F(ReplayTheatre, AtAndPausedStartWhereTheySay) {
    recordAGame();
    const QImage there = straightAt(8s);
    const QImage first_start = straightAt(600ms);
    ReplaySession session;
    ASSERT_FALSE(session.open(path, "test"));
    FakeTimeWindow p(19h);
    // The start time and the pause are given before the window is shown, so the 30 s played next
    // must leave the game at 8 s.
    session.attach(p.w, 8s, true);
    p.show();
    p.playTo(30s);
    EXPECT_TRUE(p.w.windowTitle().endsWith(QStringLiteral("0:08 / 0:47 paused")))
        << p.w.windowTitle().toStdString();
    EXPECT_TRUE(p.frame() == there);
    EXPECT_TRUE(barShows(p));
    EXPECT_FALSE(probe(p.w).nextWakeUp());
    // Once the scout is through, the bar marks the game over ahead, with no key.
    const replay::CheckResult games =
        replay::check(std::get<replay::Recording>(replay::readFile(path)));
    ASSERT_FALSE(games.games.empty());
    // A game's start plus how long it lasted gives the time of its game over, here turned into a
    // pixel of the timeline.
    const QPoint over = onTimeline(games.games[0].began + games.games[0].lasted, end);
    // The mark arrives through the event loop in real time, not on the fake clock, so the test
    // polls until it is painted or the wait runs out.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return p.wholeFrame().pixel(over.x(), view::timelineRect().top() - 3) == qRgb(255, 60, 60);
    })) << "the game over's mark";
    // B: the start of the best game, the first.
    press(p, Qt::Key_B);
    // The first game starts at 600 ms; the title shows whole seconds, cut down, so it reads 0:00.
    // The jump keeps the pause.
    EXPECT_TRUE(p.w.windowTitle().endsWith(QStringLiteral("0:00 / 0:47 paused")))
        << p.w.windowTitle().toStdString();
    EXPECT_TRUE(p.frame() == first_start);
}

// The recording watched with `next` waiting to be taken over, played by `play`; what the
// recording said at the end.
std::string watchedInto(const std::string& old, const std::string& next,
                        const std::function<void(FakeTimeWindow&)>& play) {
    RecordingSession recording;
    EXPECT_FALSE(recording.open(next, false, "test"));
    // From here the new file waits for the T key: if `play` never presses it, no file is made.
    recording.awaitTakeOver();
    ReplaySession session;
    EXPECT_FALSE(session.open(old, "test"));
    session.takeOverInto(recording);
    FakeTimeWindow p(19h);
    recording.attach(p.w);
    session.attach(p.w);
    p.show();
    play(p);
    ::testing::internal::CaptureStderr();
    // Only finish() runs under the capture, so the returned text holds nothing written during
    // play. It gives 0 whether or not the replay was taken over.
    EXPECT_EQ(recording.finish(), 0);
    return ::testing::internal::GetCapturedStderr();
}

TEST_F(ReplayTheatre, ATakenOverReplayRecordsTheOldLinesThenTheNewPlayAndChecks) {
    recordAGame();
    const auto old = std::get<replay::Recording>(replay::readFile(path));
    // Taken over at several moments: Right held, paused by F12, the game over, the title.
    for (const Time moment : {Time(2000ms), Time(3300ms), Time(8s), Time(40500ms), Time(42s)}) {
        const std::string next = path + ".new";
        // The same name serves each moment, and a failed assertion can leave a file behind, so it
        // is cleared before use as well as after.
        std::filesystem::remove(next);
        replay::Summary played;
        watchedInto(path, next, [&](FakeTimeWindow& p) {
            p.playTo(moment);
            const QImage before = p.frame();
            press(p, Qt::Key_T);
            EXPECT_TRUE(p.w.windowTitle().endsWith(QStringLiteral("Recording")))
                << p.w.windowTitle().toStdString();
            EXPECT_TRUE(p.frame() == before) << "the game as it stood";
            EXPECT_FALSE(barShows(p));
            // The new player plays on: keys and clicks reach the game now.
            if (p.w.game().Cmdnew.visible)
                QTest::mouseClick(probe(p.w).newGameButton(), Qt::LeftButton);
            if (p.w.game().Cmdstart.visible)
                QTest::mouseClick(probe(p.w).startButton(), Qt::LeftButton);
            // F12 toggles the pause, so pressing it in a running game would stop it.
            if (p.w.game().paused != 0) press(p, Qt::Key_F12);
            p.key(Qt::Key_Up, true);
            p.playTo(moment + 3s);
            p.key(Qt::Key_Up, false);
            p.playTo(moment + 5s);
            // The summary has to be taken here, as the window is gone once watchedInto() returns.
            played = replay::summarize(p.w.game());
        });

        const auto read = replay::readFile(next);
        ASSERT_TRUE(std::holds_alternative<replay::Recording>(read))
            << std::get<replay::ReadError>(read).message;
        const replay::Recording& taken = std::get<replay::Recording>(read);
        // Counts the old events up to and including the moment: with events at 1 s, 2 s and 2.1 s
        // and a moment of 2 s, two are shared. What the old player did later must not be carried
        // over.
        const auto shared =
            static_cast<std::size_t>(std::find_if(old.events.begin(), old.events.end(),
                                                  [&](const Input& e) { return e.at > moment; }) -
                                     old.events.begin());
        // An assertion that ends the test, since the loop below indexes the new events up to this
        // count.
        ASSERT_GE(taken.events.size(), shared);
        for (std::size_t k = 0; k < shared; ++k)
            EXPECT_EQ(replay::eventLine(taken.events[k]), replay::eventLine(old.events[k]))
                << moment.count();
        const replay::CheckResult result = replay::check(taken);
        EXPECT_FALSE(result.divergence) << moment.count() << ": " << result.divergence->message;
        // The events replayed, the summary in the file and the game as it stood in the window must
        // all agree.
        EXPECT_EQ(result.replayed, played) << moment.count();
        EXPECT_EQ(taken.summary, played);
        std::filesystem::remove(next);
    }
}

TEST_F(ReplayTheatre, ATakenOverReplayLetsGoOfTheArrowsHeldAndAnUntakenOneLeavesNoFile) {
    recordAGame();
    const std::string next = path + ".new";
    std::filesystem::remove(next);
    watchedInto(path, next, [](FakeTimeWindow& p) {
        p.playTo(2s);
        press(p, Qt::Key_T);
        p.playTo(3s);
    });
    const auto taken = std::get<replay::Recording>(replay::readFile(next));
    // The old recording's own release comes after the moment and is not carried over. The release
    // must therefore be written at exactly 2 s, or Right would stay held in the new game.
    const auto up = std::find_if(taken.events.begin(), taken.events.end(), [](const Input& e) {
        return e.kind == InputKind::key_up && e.at == 2s;
    });
    ASSERT_NE(up, taken.events.end()) << "Right, held at the moment, let go then";
    EXPECT_EQ(up->code, 39);
    EXPECT_FALSE(replay::check(taken).divergence);
    // The second half expects that no file exists, so the one just made has to go first.
    std::filesystem::remove(next);

    const std::string said = watchedInto(path, next, [](FakeTimeWindow& p) { p.playTo(2s); });
    EXPECT_NE(said.find("not taken over"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(next));
}

} // namespace
} // namespace skitter

namespace skitter {
namespace {

TEST_F(ReplayTheatre, WithoutARecordingTTakesTheGameOverUnrecorded) {
    recordAGame();
    Watching v(path);
    v.p.playTo(1s);
    press(v.p, Qt::Key_T);
    EXPECT_EQ(v.title(), QStringLiteral("Skitterblaster"));
    // The keys steer the game now, and the game goes on on the window's own clock.
    const float left = v.p.w.game().Imgpelaaja.left;
    v.p.key(Qt::Key_Left, true);
    v.p.playTo(2s);
    EXPECT_LT(v.p.w.game().Imgpelaaja.left, left);
    EXPECT_TRUE(probe(v.p.w).nextWakeUp());
}

TEST_F(ReplayTheatre, ARecordingBeingMadeIsFollowedLineByLineToItsEnd) {
    recordAGame();
    const auto old = std::get<replay::Recording>(replay::readFile(path));
    const std::string live = path + ".live";
    std::filesystem::remove(live);
    auto made = replay::Writer::create(live, false, "test");
    ASSERT_TRUE(std::holds_alternative<replay::Writer>(made));
    // A reference into the variant, so the calls below act on the writer held there.
    replay::Writer& writer = std::get<replay::Writer>(made);
    ASSERT_FALSE(writer.commit());
    std::size_t written = 0;
    // `written` carries over between calls, so each event goes into the file once and in order.
    // The result is the time of the last event written, often earlier than `until`. The first call
    // has to write at least one event, as the last one is looked up by index.
    const auto writeTo = [&](Time until) {
        for (; written < old.events.size() && old.events[written].at <= until; ++written)
            writer.input(old.events[written]);
        return old.events[written - 1].at;
    };
    const Time first = writeTo(8s);
    const std::map<Time, QImage> straight{{first, straightAt(first)}};

    ::testing::internal::CaptureStderr();
    // With no end line yet, the file counts as cut short, but the message must tell a recording
    // still under way from a broken one.
    EXPECT_EQ(replay::checkFile(live, live, "test"), replay::status_cut_short);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("being recorded"), std::string::npos);

    Watching v(live);
    EXPECT_TRUE(v.title().endsWith(QStringLiteral("live"))) << v.title().toStdString();
    EXPECT_TRUE(v.p.frame() == straight.at(first)) << "from where the game has got to";
    v.p.playTo(5s);
    // The game has reached the last line written and cannot go further until the file grows, so
    // the clock has nothing to wait for.
    EXPECT_FALSE(probe(v.p.w).nextWakeUp()) << "nothing wakes it but the file";
    // Line by line as the recorder writes them.
    for (const Time until : {Time(8500ms), Time(12s), Time(30s)}) {
        const Time last = writeTo(until);
        // The growth of the file is noticed through the event loop in real time; the title's
        // length then moves to the time of the newest event.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return v.title().contains(
                QString::fromStdString(" / " + replay::clockText(last) + " live"));
        })) << v.title().toStdString();
    }
    writeTo(old.end);
    // The end line goes in after the last event, and its arrival is what takes "live" out of the
    // title.
    writer.end(old.end, old.summary);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v.title().contains(QStringLiteral("live")); }));
    // The window's clock is not at zero here, so the whole length is added to it: enough to play
    // what is left from any point.
    v.p.playTo(v.p.gameTime() + old.end);
    EXPECT_TRUE(v.title().contains(QStringLiteral("(end)"))) << v.title().toStdString();
    EXPECT_EQ(replay::summarize(v.p.w.game()), old.summary);
    std::filesystem::remove(live);
}

TEST_F(ReplayTheatre, ARecorderThatGoesWithoutItsEndLineLeavesARecordingCutShort) {
    recordAGame();
    const auto old = std::get<replay::Recording>(replay::readFile(path));
    const std::string live = path + ".live";
    std::filesystem::remove(live);
    auto made = replay::Writer::create(live, false, "test");
    ASSERT_TRUE(std::holds_alternative<replay::Writer>(made));
    ASSERT_FALSE(std::get<replay::Writer>(made).commit());
    for (const Input& e : old.events) {
        // Stopping at 8 s leaves a recording with play in it but neither its later events nor an
        // end.
        if (e.at <= 8s) std::get<replay::Writer>(made).input(e);
    }
    Watching v(live);
    EXPECT_TRUE(v.title().endsWith(QStringLiteral("live"))) << v.title().toStdString();
    // Killed, say: its file closes with no end line.
    made = replay::WriteError{};
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v.title().contains(QStringLiteral("live")); }))
        << v.title().toStdString();
    // A second more lets the replay run past the last event, where it must report a cut recording
    // and not a proper end.
    v.p.playTo(v.p.gameTime() + 1s);
    EXPECT_TRUE(v.title().contains(QStringLiteral("(cut short)"))) << v.title().toStdString();
    std::filesystem::remove(live);
}

} // namespace
} // namespace skitter
