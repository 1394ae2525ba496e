// SPDX-License-Identifier: MIT
// A minute of play on the real window: random keys as fast as the event loop takes them, the
// real timers running between them, second and motion ticks fired on top so that games grow long
// and the pace climbs, and now and then a player that heads for the red square. Then a pause, a
// game over, New game and the window closed. It checks the transitions it forces and that the
// run ends; under the sanitizers a report ends it first. It asserts nothing about how much got
// done in the time.
//
// SKITTER_SOAK_SECONDS (default 60) and SKITTER_SOAK_SEED (default 1) change the run.
#include "closing.h"
#include "window/game_window.h"
#include "window/window_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>

namespace skitter {
namespace {

using Id = GameWindow::TimerId;

int fromEnvironment(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

class Soak {
  public:
    explicit Soak(unsigned seed) : random_(seed) {
        w_.show();
        w_.activateWindow();
    }

    GameWindow& window() { return w_; }

    // One random event, then whatever the event loop has due. Stretches of wild keys alternate
    // with stretches of steady play that visits the square, so that some games grow long.
    void step() {
        if (++steps_ % 5000 == 0) steady_ = !steady_;
        const int roll = below(1000);
        const int keysUpTo = steady_ ? 50 : 600;
        const int headingUpTo = steady_ ? 900 : 700;
        if (roll < keysUpTo) {
            key();
        } else if (roll < headingUpTo) {
            headForTheSquare();
        } else if (roll < 985) {
            // About as many motion ticks to a second tick as at the opening pace.
            if (w_.game().Tmr3.enabled) probe(w_).fireTimer(Id::Tmr3);
        } else if (roll < 990) {
            if (w_.game().Tmr2.enabled) probe(w_).fireTimer(Id::Tmr2);
        } else if (roll < 998) {
            clickAShownButton();
        } else {
            loseAndRegainTheFocus();
        }
        QCoreApplication::processEvents();
        const Frmskitter& g = w_.game();
        highest_ballcount_ = std::max(highest_ballcount_, static_cast<int>(g.ballcount));
        if (g.Cmdnew.visible && !over_) ++games_over_;
        over_ = g.Cmdnew.visible;
    }

    [[nodiscard]] long steps() const { return steps_; }
    [[nodiscard]] long keys() const { return keys_; }
    [[nodiscard]] int gamesOver() const { return games_over_; }
    [[nodiscard]] int highestBallcount() const { return highest_ballcount_; }

  private:
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    QWidget* target() { return w_.focusWidget() != nullptr ? w_.focusWidget() : &w_; }

    void key() {
        static constexpr std::array<Qt::Key, 12> keys{
            Qt::Key_Left,   Qt::Key_Up,    Qt::Key_Right, Qt::Key_Down, Qt::Key_F12,    Qt::Key_Tab,
            Qt::Key_Return, Qt::Key_Space, Qt::Key_S,     Qt::Key_N,    Qt::Key_Escape, Qt::Key_F1};
        static constexpr std::array<Qt::KeyboardModifiers, 4> modifiers{
            Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier};
        const Qt::Key k = keys[static_cast<std::size_t>(below(static_cast<int>(keys.size())))];
        // Mostly plain keys; Alt often enough that the mnemonics fire.
        const Qt::KeyboardModifiers m =
            below(4) == 0
                ? modifiers[static_cast<std::size_t>(below(static_cast<int>(modifiers.size())))]
                : Qt::NoModifier;
        switch (below(3)) {
        case 0:
            QTest::keyClick(target(), k, m);
            break;
        case 1: // held: a press, perhaps repeated, and its release some time later
            QTest::keyPress(target(), k, m);
            break;
        default:
            QTest::keyRelease(target(), k, m);
            break;
        }
        ++keys_;
    }

    // Steers by the arrow that brings the player towards the inside of the red square.
    void headForTheSquare() {
        const Frmskitter& g = w_.game();
        if (!g.Pic1.enabled) return;
        const Sprite& player = g.Imgpelaaja;
        const LineSegment& left = g.Line2[0];
        const LineSegment& top = g.Line2[2];
        Qt::Key k = Qt::Key_unknown;
        if (player.left < left.x1 + grid_twips)
            k = Qt::Key_Right;
        else if (player.left + 2 * grid_twips > g.Line2[1].x1)
            k = Qt::Key_Left;
        else if (player.top < top.y1 + grid_twips)
            k = Qt::Key_Down;
        else if (player.top + 2 * grid_twips > g.Line2[3].y1)
            k = Qt::Key_Up;
        if (k == Qt::Key_unknown) {
            // Inside: let go of the arrow in force, so as to stay.
            static constexpr std::array<Qt::Key, 5> by_steer{
                Qt::Key_unknown, Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up};
            if (g.steer >= 1 && g.steer <= 4)
                QTest::keyRelease(target(), by_steer[static_cast<std::size_t>(g.steer)]);
            return;
        }
        QTest::keyPress(target(), k);
        ++keys_;
    }

    void clickAShownButton() {
        for (QPushButton* b : {probe(w_).startButton(), probe(w_).newGameButton()}) {
            if (b->isVisible()) QTest::mouseClick(b, Qt::LeftButton);
        }
    }

    void loseAndRegainTheFocus() {
        QWidget other;
        other.show();
        other.activateWindow();
        (void)QTest::qWaitForWindowActive(&other);
        other.hide();
        w_.activateWindow();
        (void)QTest::qWaitForWindowActive(&w_);
    }

    GameWindow w_;
    std::mt19937 random_;
    long steps_ = 0;
    long keys_ = 0;
    bool steady_ = false;
    bool over_ = false;
    int games_over_ = 0;
    int highest_ballcount_ = 0;
};

TEST(Soak, AMinuteOfRandomPlayThenPauseGameOverNewGameAndClose) {
    const int seconds = fromEnvironment("SKITTER_SOAK_SECONDS", 60);
    const auto seed = static_cast<unsigned>(fromEnvironment("SKITTER_SOAK_SEED", 1));
    Soak soak(seed);
    GameWindow& w = soak.window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000L)
        soak.step();
    std::printf("seed %u: %ld steps, %ld keys, %d games over, up to %d balls\n", seed, soak.steps(),
                soak.keys(), soak.gamesOver(), soak.highestBallcount());

    // Whatever state the random run left: into a game, a pause and out of it, game over.
    if (w.game().Cmdnew.visible) QTest::mouseClick(probe(w).newGameButton(), Qt::LeftButton);
    if (w.game().Cmdstart.visible) QTest::mouseClick(probe(w).startButton(), Qt::LeftButton);
    ASSERT_TRUE(w.game().Pic1.enabled);
    probe(w).keyPanel()->setFocus();
    QTest::keyClick(probe(w).keyPanel(), Qt::Key_F12);
    if (w.game().paused == 0) QTest::keyClick(probe(w).keyPanel(), Qt::Key_F12);
    ASSERT_EQ(w.game().paused, 1);
    QTest::keyClick(probe(w).keyPanel(), Qt::Key_F12);
    ASSERT_EQ(w.game().paused, 0);
    for (int s = 0; s < 31 && w.game().Pic1.enabled; ++s)
        probe(w).fireTimer(Id::Tmr2);
    ASSERT_TRUE(w.game().Cmdnew.visible);
    QTest::keyClick(w.focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(w.game().Cmdstart.visible);

    EXPECT_TRUE(testing::closingEndsTheEventLoop(w, std::chrono::seconds(30)));
}

} // namespace
} // namespace skitter
