// SPDX-License-Identifier: MIT
#include "closing.h"
#include "window/fonts.h"
#include "window/game_window.h"
#include "window/layout.h"
#include "window/pictures.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>

namespace skitter {
namespace {

using Id = GameWindow::TimerId;

// The game's state without the random stream, which the churn tick moves on in real time.
Frmskitter withoutChurn(Frmskitter g) {
    g.rnd = RandomSource{};
    g.pick = 0;
    return g;
}

class Window : public ::testing::Test {
  protected:
    explicit Window(GameWindow::TimeSource time = {}) : w(nullptr, std::move(time)) {}

    void SetUp() override {
        w.show();
        w.activateWindow();
        // Mnemonics need the window to be the active one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    // A key as the keyboard delivers it: to whatever has the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = w.focusWidget() != nullptr ? w.focusWidget() : &w;
        QTest::keyClick(target, key, modifiers);
    }

    void start() {
        QTest::mouseClick(w.startButton(), Qt::LeftButton);
        ASSERT_TRUE(w.game().Pic1.enabled);
    }

    // Runs the second tick through the window until the visit time has run out.
    void runOutTheVisitTime() {
        for (int s = 0; s < 31 && w.game().Pic1.enabled; ++s)
            w.fireTimer(Id::Tmr2);
        ASSERT_TRUE(w.game().Cmdnew.visible);
    }

    // The clock holds a due time for every timer that runs.
    bool running(Id id) const { return w.clock().nextDue(id).has_value(); }

    QImage frame() {
        w.repaint();
        return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    GameWindow w;
};

TEST_F(Window, OpensOnTheTitleScreenWithStartFocused) {
    EXPECT_EQ(w.windowTitle(), "Skitterblaster");
    EXPECT_EQ(w.size(), QSize(969, 609));
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_EQ(w.focusWidget(), w.startButton());
    EXPECT_FALSE(w.newGameButton()->isVisibleTo(&w));
    EXPECT_FALSE(w.keyPanel()->isEnabled());
    EXPECT_TRUE(running(Id::Tmr1));
    EXPECT_EQ(w.clock().intervalMs(Id::Tmr1), 2);
    EXPECT_FALSE(running(Id::Tmr2));
    EXPECT_FALSE(running(Id::Tmr3));
}

struct StartKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

void PrintTo(const StartKey& k, std::ostream* os) {
    *os << k.name;
}

class StartFromTheKeyboard : public Window, public ::testing::WithParamInterface<StartKey> {};

TEST_P(StartFromTheKeyboard, StartsAGameAndHandsTheFocusToTheKeyPanel) {
    press(GetParam().key, GetParam().modifiers);
    // A mnemonic clicks after a short press animation.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !w.game().Cmdstart.visible; }));
    EXPECT_FALSE(w.game().Cmdstart.visible);
    EXPECT_FALSE(w.startButton()->isVisibleTo(&w));
    EXPECT_TRUE(w.keyPanel()->isEnabled());
    EXPECT_EQ(w.focusWidget(), w.keyPanel());
    EXPECT_TRUE(running(Id::Tmr2));
    EXPECT_EQ(w.clock().intervalMs(Id::Tmr2), 1000);
}

INSTANTIATE_TEST_SUITE_P(Keys, StartFromTheKeyboard,
                         ::testing::Values(StartKey{"Return", Qt::Key_Return, Qt::NoModifier},
                                           StartKey{"Enter", Qt::Key_Enter, Qt::KeypadModifier},
                                           StartKey{"Space", Qt::Key_Space, Qt::NoModifier},
                                           StartKey{"Alt+S", Qt::Key_S, Qt::AltModifier}));

TEST_F(Window, ArrowsAndF12OnTheTitleScreenChangeNothing) {
    const Frmskitter before = withoutChurn(w.game());
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_F12}) {
        press(key);
        QTest::keyClick(w.keyPanel(), key); // disabled: nothing reaches the game
    }
    EXPECT_EQ(withoutChurn(w.game()), before);
    EXPECT_EQ(w.focusWidget(), w.startButton());
}

TEST_F(Window, F12PausesAndResumesBothGameTimers) {
    start();
    w.fireTimer(Id::Tmr2); // announces the first ball and starts the motion tick
    ASSERT_TRUE(running(Id::Tmr3));
    press(Qt::Key_F12);
    EXPECT_FALSE(running(Id::Tmr2));
    EXPECT_FALSE(running(Id::Tmr3));
    EXPECT_TRUE(w.game().Lblpause.visible);
    const QRect pauseBox = layout::pause.look.rect;
    const QImage paused = frame().copy(pauseBox);
    EXPECT_TRUE(std::any_of(paused.constBits(), paused.constBits() + paused.sizeInBytes(),
                            [](uchar c) { return c != 0; }))
        << "\"Paused!\" is drawn";

    press(Qt::Key_F12, Qt::ShiftModifier);
    EXPECT_TRUE(running(Id::Tmr2));
    EXPECT_TRUE(running(Id::Tmr3));
    EXPECT_FALSE(w.game().Lblpause.visible);
    EXPECT_EQ(frame().copy(pauseBox).pixelColor(10, 10), QColor(Qt::black));
}

TEST_F(Window, FocusFollowsTheGameFromStartToPanelToNewGameAndBack) {
    EXPECT_EQ(w.focusWidget(), w.startButton());
    start();
    EXPECT_EQ(w.focusWidget(), w.keyPanel());
    press(Qt::Key_Space); // must not click the hidden Start button
    EXPECT_FALSE(w.game().Cmdstart.visible);
    press(Qt::Key_Tab);
    EXPECT_EQ(w.focusWidget(), w.keyPanel()) << "nothing else can take the focus in play";

    runOutTheVisitTime();
    EXPECT_EQ(w.focusWidget(), w.newGameButton());
    EXPECT_FALSE(w.keyPanel()->isEnabled());
    press(Qt::Key_Space);
    EXPECT_TRUE(w.game().Cmdstart.visible);
    EXPECT_EQ(w.focusWidget(), w.startButton());
    EXPECT_FALSE(w.newGameButton()->isVisibleTo(&w));
}

TEST_F(Window, AltNStartsANewGameOnlyWhileTheButtonShows) {
    start();
    press(Qt::Key_N, Qt::AltModifier);
    QTest::qWait(200); // a mnemonic clicks after a short press animation
    EXPECT_FALSE(w.game().Cmdnew.visible);
    EXPECT_TRUE(w.game().Pic1.enabled);
    runOutTheVisitTime();
    press(Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return w.game().Cmdstart.visible; }));
}

TEST_F(Window, AutoRepeatedReleasesDoNotStopThePlayer) {
    start();
    QWidget* panel = w.keyPanel();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(panel, &down);
    ASSERT_EQ(w.game().steer, 1);
    for (int repeat = 0; repeat < 3; ++repeat) {
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(panel, &up);
        EXPECT_EQ(w.game().steer, 1);
        QApplication::sendEvent(panel, &again);
    }
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(panel, &up);
    EXPECT_EQ(w.game().steer, 0);
}

// --- Keys held while the focus goes ---

enum class FocusGoes { toAnotherWindow, offThePanel };

struct HeldAtFocusLoss {
    const char* name;
    std::vector<Qt::Key> held;
    FocusGoes how;
    int16_t pausedAfter;
};

void PrintTo(const HeldAtFocusLoss& c, std::ostream* os) {
    *os << c.name;
}

class KeysHeldAtFocusLoss : public Window, public ::testing::WithParamInterface<HeldAtFocusLoss> {};

TEST_P(KeysHeldAtFocusLoss, AreReleasedAndNothingElseChanges) {
    // The key-ups go to whatever has the focus then; to the game, the keys were released.
    start();
    w.fireTimer(Id::Tmr2);
    for (Qt::Key key : GetParam().held)
        QTest::keyPress(w.keyPanel(), key);
    ASSERT_NE(w.game().steer, 0);
    QWidget other;
    if (GetParam().how == FocusGoes::toAnotherWindow) {
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    } else {
        w.keyPanel()->clearFocus();
    }
    EXPECT_FALSE(w.keyPanel()->hasFocus());
    EXPECT_EQ(w.game().steer, 0);
    EXPECT_EQ(w.game().paused, GetParam().pausedAfter);

    // Back in focus, the arrows steer as before.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.keyPanel()->setFocus();
    EXPECT_EQ(w.game().steer, 0);
    QTest::keyPress(w.keyPanel(), Qt::Key_Down);
    EXPECT_EQ(w.game().steer, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeysHeldAtFocusLoss,
    ::testing::Values(
        HeldAtFocusLoss{"RightToAnotherWindow", {Qt::Key_Right}, FocusGoes::toAnotherWindow, 0},
        HeldAtFocusLoss{"RightThenUpToAnotherWindow",
                        {Qt::Key_Right, Qt::Key_Up},
                        FocusGoes::toAnotherWindow,
                        0},
        HeldAtFocusLoss{"LeftOffThePanel", {Qt::Key_Left}, FocusGoes::offThePanel, 0},
        HeldAtFocusLoss{"LeftAndF12ToAnotherWindow",
                        {Qt::Key_Left, Qt::Key_F12},
                        FocusGoes::toAnotherWindow,
                        1}));

TEST(WindowGoing, WithAnArrowHeldLeavesTheGameAlone) {
    // The panel loses the focus while the window is taken apart; the sanitizer build sees any
    // key-up that still reaches the game.
    auto w = std::make_unique<GameWindow>();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::mouseClick(w->startButton(), Qt::LeftButton);
    QTest::keyPress(w->keyPanel(), Qt::Key_Right);
    ASSERT_EQ(w->game().steer, 1);
    w.reset();
}

TEST_F(Window, AnArrowHeldAtGameOverKeepsItsCodeUntilTheNextStart) {
    // The panel is disabled by then: no key-up reaches the game, as none would while it is.
    start();
    QTest::keyPress(w.keyPanel(), Qt::Key_Right);
    runOutTheVisitTime();
    EXPECT_NE(w.focusWidget(), w.keyPanel());
    EXPECT_EQ(w.game().steer, 1);
}

TEST_F(Window, ArrowsSteerThePlayerOnScreen) {
    start();
    w.fireTimer(Id::Tmr2); // the motion tick runs from the first announcement
    QTest::keyPress(w.focusWidget(), Qt::Key_Up); // held
    w.fireTimer(Id::Tmr3);
    w.fireTimer(Id::Tmr3);
    EXPECT_EQ(w.game().Imgpelaaja.top, 4920 - 240);
    QTest::keyRelease(w.focusWidget(), Qt::Key_Up);
    w.fireTimer(Id::Tmr3);
    EXPECT_EQ(w.game().Imgpelaaja.top, 4920 - 240) << "released: the player stops";
    QTest::keyPress(w.focusWidget(), Qt::Key_Left, Qt::ControlModifier);
    w.fireTimer(Id::Tmr3);
    EXPECT_EQ(w.game().Imgpelaaja.left, 7080 - 120);
    const QRect playerBox(6960 / 15, 4680 / 15, 14, 14);
    const bool markerInFront =
        std::any_of(w.game().Imgnuoli.begin(), w.game().Imgnuoli.end(), [&](const Sprite& m) {
            return m.visible &&
                   playerBox.intersects(QRect(layout::px(m.left), layout::px(m.top), 7, 7));
        });
    if (!markerInFront) {
        EXPECT_EQ(frame().copy(playerBox), pictures::player());
    }
}

TEST_F(Window, HeldF12TogglesWithEveryRepeat) {
    start();
    QWidget* panel = w.keyPanel();
    for (int k = 0; k < 3; ++k) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier, QString(), k > 0);
        QApplication::sendEvent(panel, &down);
    }
    EXPECT_EQ(w.game().paused, 1);
}

TEST_F(Window, TimersStoppedByAHandlerNeverFireAgain) {
    start();
    w.fireTimer(Id::Tmr2);
    w.fireTimer(Id::Tmr3);
    runOutTheVisitTime();
    EXPECT_FALSE(running(Id::Tmr2));
    EXPECT_FALSE(running(Id::Tmr3));
    EXPECT_TRUE(running(Id::Tmr1)) << "the churn tick runs on";
    const Frmskitter over = withoutChurn(w.game());
    QTest::qWait(50);
    EXPECT_EQ(withoutChurn(w.game()), over);
}

TEST_F(Window, PaceChangesReachTheMotionTimer) {
    start();
    w.fireTimer(Id::Tmr2);
    EXPECT_EQ(w.clock().intervalMs(Id::Tmr3), 60);
    runOutTheVisitTime();
    press(Qt::Key_Space);
    EXPECT_EQ(w.clock().intervalMs(Id::Tmr3), 60);
}

TEST_F(Window, PaintsPerFrameNotPerTick) {
    start();
    w.fireTimer(Id::Tmr2);
    w.fireTimer(Id::Tmr2); // a ball flies: every motion tick changes the field
    QTest::qWait(50);
    const int before = w.framesPainted();
    for (int t = 0; t < 200 && w.game().Pic1.enabled; ++t)
        w.fireTimer(Id::Tmr3);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(100);
    const int painted = w.framesPainted() - before;
    EXPECT_GE(painted, 1);
    EXPECT_LE(painted, clock.elapsed() / 16 + 2) << "at most one paint per display frame";
}

TEST_F(Window, NothingIsRepaintedWhileNothingChanges) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return w.framesPainted() > 0; }));
    const int before = w.framesPainted();
    QTest::qWait(100); // only the churn tick runs on the title screen
    EXPECT_EQ(w.framesPainted(), before);
}

TEST_F(Window, ClosingTheWindowEndsTheProgram) {
    // The program's event loop ends as soon as the window closes, whatever the game's state.
    start();
    EXPECT_TRUE(testing::closingEndsTheEventLoop(w, std::chrono::seconds(10)));
    EXPECT_FALSE(w.isVisible());
}

// --- The game clock through the window, on a fake time ---

using namespace std::chrono_literals;
using Time = GameWindow::Time;

class OnFakeTime : public Window {
  protected:
    // The time lives apart from the fixture: the window reads it while the fixture is still
    // being built.
    OnFakeTime() : OnFakeTime(std::make_shared<Time>(1h)) {} // any start will do
    explicit OnFakeTime(const std::shared_ptr<Time>& time)
        : Window([time] { return *time; }), time_(time), now(*time) {}

    // Wakes the window for every frame up to `t`, as the display would.
    void playTo(Time t) {
        while (now + 16ms < t) {
            now += 16ms;
            w.wakeUp();
        }
        now = t;
        w.wakeUp();
    }

    std::shared_ptr<Time> time_;
    Time& now;
};

TEST_F(OnFakeTime, AKeyBetweenTwoMotionTicksActsFromTheNextOne) {
    const Time started = now;
    start();
    w.fireTimer(Id::Tmr2); // announces the first ball and starts the motion tick
    w.gameForProbes().Tmr3.interval_ms = 1;
    w.followGame();
    const auto before = w.clock().ticksRun(Id::Tmr3);
    now = started + 7500us;
    QTest::keyPress(w.focusWidget(), Qt::Key_Right);
    EXPECT_EQ(w.clock().ticksRun(Id::Tmr3) - before, 7u);
    EXPECT_EQ(w.game().Imgpelaaja.left, 7080) << "the ticks before the key saw the player still";
    now += 1ms;
    w.wakeUp();
    EXPECT_EQ(w.game().Imgpelaaja.left, 7080 + 120);
}

TEST_F(OnFakeTime, NothingWakesTheTitlePausedOrGameOverScreen) {
    EXPECT_FALSE(w.nextWakeUp());
    start();
    ASSERT_TRUE(w.nextWakeUp()) << "the play screen is painted, the second tick is due";
    playTo(now + 1500ms);
    press(Qt::Key_F12);
    playTo(now + 100ms); // the one paint of "Paused!"
    EXPECT_FALSE(w.nextWakeUp());
    const Frmskitter paused = withoutChurn(w.game());
    QTest::keyPress(w.focusWidget(), Qt::Key_Left); // held while paused: nothing moves
    EXPECT_EQ(w.game().steer, 3);
    playTo(now + 500ms);
    EXPECT_EQ(withoutChurn(w.game()).Imgpelaaja, paused.Imgpelaaja);
    QTest::keyRelease(w.focusWidget(), Qt::Key_Left);
    press(Qt::Key_F12);
    EXPECT_TRUE(w.nextWakeUp());
    runOutTheVisitTime();
    playTo(now + 100ms);
    EXPECT_FALSE(w.nextWakeUp());
}

TEST_F(OnFakeTime, AtFullPaceTheWindowWakesOncePerFrameNotPerTick) {
    start();
    w.fireTimer(Id::Tmr2);
    w.gameForProbes().Tmr3.interval_ms = 1;
    w.followGame();
    w.wakeUp();
    const auto before = w.clock().ticksRun(Id::Tmr3);
    for (int frame = 0; frame < 30; ++frame) {
        ASSERT_TRUE(w.nextWakeUp());
        EXPECT_GE(*w.nextWakeUp() - now, 16ms) << "never sooner than a frame after the last";
        now = *w.nextWakeUp();
        w.wakeUp();
        if (!w.game().Pic1.enabled) break; // a ball may end the game early
    }
    if (w.game().Pic1.enabled) {
        const auto ran = w.clock().ticksRun(Id::Tmr3) - before;
        EXPECT_GE(ran, 30u * 16u);
        EXPECT_LE(ran, 30u * 17u + 1u);
    }
}

TEST_F(OnFakeTime, AfterAStallPlayGoesOnWithoutABurst) {
    start();
    w.fireTimer(Id::Tmr2); // the motion tick runs
    playTo(now + 500ms);
    const auto second = w.clock().ticksRun(Id::Tmr2);
    const auto motion = w.clock().ticksRun(Id::Tmr3);
    const int16_t visittime = w.game().visittime;
    now += 3s; // stopped, say by SIGSTOP, then continued
    w.wakeUp();
    EXPECT_EQ(w.clock().ticksRun(Id::Tmr2), second);
    EXPECT_LE(w.clock().ticksRun(Id::Tmr3) - motion, 1u);
    EXPECT_EQ(w.game().visittime, visittime);
}

TEST_F(OnFakeTime, AMotionTickAlreadyDueWhenTheGameEndsNeverRuns) {
    const Time started = now;
    start();
    w.fireTimer(Id::Tmr2); // the motion tick is due every 60 ms from here, no ball flies yet
    w.gameForProbes().visittime = 1; // one second of visit time left
    w.followGame();
    playTo(started + 950ms);
    const auto before = w.clock().ticksRun(Id::Tmr3);
    // One late wake-up finds the second tick due at 1000 ms and a motion tick at 1020 ms.
    now = started + 1050ms;
    w.wakeUp();
    ASSERT_FALSE(w.game().Pic1.enabled);
    EXPECT_EQ(w.clock().ticksRun(Id::Tmr3) - before, 1u) << "960 ms ran, 1020 ms never";
    const Frmskitter over = withoutChurn(w.game());
    playTo(now + 5s);
    EXPECT_EQ(withoutChurn(w.game()), over);
}

TEST_F(Window, CtrlQClosesTheWindowOnTheTitleScreenAndInPlay) {
    for (const bool inPlay : {false, true}) {
        SCOPED_TRACE(inPlay ? "in play" : "on the title screen");
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        if (inPlay) start();
        const Frmskitter before = withoutChurn(w.game());
        press(Qt::Key_Q); // without Ctrl the key is nobody's
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(withoutChurn(w.game()), before);
        press(Qt::Key_Q, Qt::ControlModifier);
        EXPECT_FALSE(w.isVisible());
    }
}

// --- What the window shows ---

const QColor block_colour[8] = {{255, 255, 0}, {0, 255, 0},   {248, 191, 36}, {255, 0, 255},
                                {255, 0, 0},   {172, 79, 10}, {0, 255, 255},  {0, 0, 255}};

TEST_F(Window, TheYellowBorderAndTheRedSquareAtItsTitlePlace) {
    const QImage img = frame();
    const QColor yellow(255, 255, 0);
    const QColor red(255, 0, 0);
    for (QPoint p : {QPoint(32, 300), QPoint(936, 300), QPoint(500, 120), QPoint(500, 560),
                     QPoint(32, 120), QPoint(936, 560)}) {
        EXPECT_EQ(img.pixelColor(p), yellow) << p.x() << "," << p.y();
    }
    EXPECT_EQ(img.pixelColor(33, 300), QColor(Qt::black));
    for (QPoint p : {QPoint(296, 490), QPoint(336, 490), QPoint(316, 472), QPoint(316, 512)}) {
        EXPECT_EQ(img.pixelColor(p), red) << p.x() << "," << p.y();
    }
    EXPECT_EQ(img.pixelColor(316, 490), QColor(Qt::black));
}

// The colour seen at the centre of each row of the ball formation, top down.
std::vector<QColor> formationRows(const QImage& img) {
    std::vector<QColor> rows;
    for (int row = 0; row < 8; ++row)
        rows.push_back(img.pixelColor(320 + 3, 184 + 8 * row + 3));
    return rows;
}

TEST_F(Window, BallRowsAsTheWindowOpensAndAfterNewGame) {
    std::vector<QColor> opening;
    for (int block : {0, 7, 1, 3, 2, 4, 5, 6})
        opening.push_back(block_colour[block]);
    EXPECT_EQ(formationRows(frame()), opening);

    start();
    runOutTheVisitTime();
    press(Qt::Key_Space);
    EXPECT_EQ(formationRows(frame()), std::vector<QColor>(block_colour, block_colour + 8));
}

struct ButtonFace {
    const char* name;
    QPushButton* (GameWindow::*button)() const;
    const char* caption;
    QColor colour;
};

void PrintTo(const ButtonFace& f, std::ostream* os) {
    *os << f.name;
}

class ButtonFaces : public Window, public ::testing::WithParamInterface<ButtonFace> {
  protected:
    // The button's part of a frame of the window, with the button shown.
    QImage look() {
        QPushButton* b = (w.*GetParam().button)();
        return frame().copy(b->geometry());
    }

    // Whether every pixel of the box is the face colour.
    bool flat(const QImage& img, const QRect& box) const {
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                if (img.pixelColor(x, y) != GetParam().colour) return false;
            }
        }
        return true;
    }

    // The smallest box holding every pixel off the face colour inside the bevel.
    QRect offFace(const QImage& img) const {
        QRect box;
        for (int y = 2; y < img.height() - 2; ++y) {
            for (int x = 2; x < img.width() - 2; ++x) {
                if (img.pixelColor(x, y) != GetParam().colour) box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

    static int lightness(const QImage& img, int y) {
        int sum = 0;
        for (int x = 0; x < img.width(); ++x)
            sum += img.pixelColor(x, y).lightness();
        return sum / img.width();
    }
};

TEST_P(ButtonFaces, AreFlatInTheirColourAtRestPressedAndFocused) {
    if (GetParam().button == &GameWindow::newGameButton) {
        start();
        runOutTheVisitTime();
    }
    QPushButton* b = (w.*GetParam().button)();
    EXPECT_EQ(b->text(), GetParam().caption);
    ASSERT_TRUE(b->hasFocus());
    const QImage focused = look();
    b->clearFocus();
    const QImage rest = look();
    b->setDown(true);
    const QImage pressed = look();
    b->setDown(false);

    // Left of the caption the face is nothing but its colour, inside the bevel and the focus mark.
    const QRect left(2, 2, 40, rest.height() - 4);
    EXPECT_TRUE(flat(rest, left));
    EXPECT_TRUE(flat(pressed, left));
    EXPECT_TRUE(flat(focused, left.adjusted(6, 6, 0, -6)));

    // Pressed, the bevel turns over and the caption moves down and right by a pixel.
    EXPECT_LT(lightness(pressed, 0), lightness(rest, 0));
    EXPECT_GT(lightness(pressed, rest.height() - 1), lightness(rest, rest.height() - 1));
    const QRect caption = offFace(rest);
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_EQ(offFace(pressed), caption.translated(1, 1));

    // Focused, a dark mark stands around the caption.
    const QRect marked = offFace(focused);
    EXPECT_TRUE(marked.contains(caption.adjusted(-3, -3, 3, 3))) << "mark around the caption";
    int darkest = 255;
    for (int y = marked.top(); y <= marked.bottom(); ++y)
        darkest = std::min(darkest, focused.pixelColor(marked.left(), y).lightness());
    EXPECT_LT(darkest, 64);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ButtonFaces,
    ::testing::Values(ButtonFace{"Start", &GameWindow::startButton, "&Start", {255, 255, 0}},
                      ButtonFace{"NewGame", &GameWindow::newGameButton, "&New game", {0, 255, 0}}));

TEST_F(Window, SpritesAreDrawnPixelForPixelAtTheirPlaces) {
    const QImage img = frame();
    EXPECT_EQ(img.copy(7080 / 15, 4920 / 15, 14, 14), pictures::player());
    EXPECT_EQ(img.copy(4800 / 15, 2760 / 15, 7, 7), pictures::ball(0));
    // Ball 319 (blue, row 1 as the window opens) at the end of its row.
    EXPECT_EQ(img.copy(9480 / 15, 2880 / 15, 7, 7), pictures::ball(7));
    EXPECT_EQ(img.copy(2280 / 15, 120 / 15, 679, 69), pictures::banner());
}

TEST_F(Window, TheWreckCoversThePlayersPlaceAtTheEnd) {
    start();
    runOutTheVisitTime();
    const Sprite& wreck = w.game().Imgkuollut;
    EXPECT_EQ(frame().copy(layout::px(wreck.left), layout::px(wreck.top), 14, 14),
              pictures::wreck());
}

TEST(Captions, FitTheirBoxesInARealBlackFace) {
    struct Case {
        layout::LabelLook look;
        std::string widest;
    };
    std::vector<Case> cases;
    const Frmskitter g;
    // The value labels at their widest; the others with their own captions.
    const std::vector<std::pair<Label Frmskitter::*, std::string>> widestNumber{
        {&Frmskitter::Lblscore2, " 32767"},
        {&Frmskitter::Lblhigh2, " 32767"},
        {&Frmskitter::Lblballs2, " 320"},
        {&Frmskitter::Lblvat2, " 30"}};
    const auto add = [&](const layout::GameLabel& l) {
        std::string caption = (g.*l.label).caption;
        for (const auto& [label, widest] : widestNumber) {
            if (label == l.label) caption = widest;
        }
        cases.push_back({l.look, caption});
    };
    for (const auto& l : layout::status_labels_back)
        add(l);
    for (const auto& l : layout::balls_labels)
        add(l);
    for (const auto& l : {layout::teksti, layout::vatxt, layout::vatxt2, layout::pause})
        add(l);
    cases.push_back({layout::credit_left.look, layout::credit_left.text});
    cases.push_back({layout::credit_right.look, layout::credit_right.text});

    for (const Case& c : cases) {
        const QFont font = fonts::forFace(c.look.face);
        if (c.look.face != layout::Face::plain) {
            EXPECT_TRUE(fonts::isBlackFace(font)) << c.widest;
        }
        const QFontMetrics metrics(font);
        const QRect needed = metrics.boundingRect(QString::fromStdString(c.widest));
        EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(c.widest)), c.look.rect.width())
            << c.widest;
        EXPECT_LE(needed.height(), c.look.rect.height()) << c.widest;
    }
}

// --- Frames repaint only what changed ---

// What the window has painted so far: its backing store, which keeps every pixel of earlier
// frames that later ones left out. On the offscreen platform it is an image in device pixels.
QImage onScreen(GameWindow& w) {
    const auto* store = dynamic_cast<const QImage*>(w.backingStore()->paintDevice());
    if (store == nullptr) return {};
    return store->convertToFormat(QImage::Format_RGB32);
}

// The same state painted afresh, every pixel of it.
QImage fullRepaint(GameWindow& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Takes the window through changes in every area, one frame after each, and compares what the
// frames left on screen with a full repaint. Paused from the start, and paused again after
// every announcement (which starts the motion timer), so that only the steps change the game.
void expectFramesToMatchFullRepaints(GameWindow& w) {
    const auto step = [&w](const char* what, const std::function<void()>& change) {
        const int before = w.framesPainted();
        change();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.framesPainted() > before; })) << what;
        QTest::qWait(30); // a frame that follows for a change made during the first
        const QImage painted = onScreen(w);
        const QImage full = fullRepaint(w);
        ASSERT_EQ(painted.size(), full.size()) << what;
        for (int y = 0; y < full.height(); ++y) {
            for (int x = 0; x < full.width(); ++x) {
                ASSERT_EQ(painted.pixel(x, y), full.pixel(x, y))
                    << what << " at " << x << ", " << y;
            }
        }
    };
    const auto key = [&w](Qt::Key k, QEvent::Type type = QEvent::KeyPress) {
        QKeyEvent event(type, k, Qt::NoModifier);
        QApplication::sendEvent(w.keyPanel(), &event);
    };
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w.framesPainted() > 0; }));
    step("start and pause", [&] {
        QTest::mouseClick(w.startButton(), Qt::LeftButton);
        key(Qt::Key_F12);
    });
    const auto secondTick = [&] {
        w.fireTimer(Id::Tmr2);
        key(Qt::Key_F12);
        key(Qt::Key_F12);
    };
    step("first marker", secondTick);
    step("first ball", secondTick);
    step("ball and player move", [&] {
        key(Qt::Key_Right);
        for (int t = 0; t < 4; ++t)
            w.fireTimer(Id::Tmr3);
    });
    step("game over", [&] {
        for (int s = 0; s < 31 && w.game().Pic1.enabled; ++s)
            w.fireTimer(Id::Tmr2);
    });
    step("new game", [&] { QTest::mouseClick(w.newGameButton(), Qt::LeftButton); });
}

TEST_F(Window, FramesOfChangedAreasMatchAFullRepaint) {
    expectFramesToMatchFullRepaints(w);
}

TEST_F(Window, AFrameWithNothingChangedPaintsNothing) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return w.framesPainted() > 0; }));
    QTest::qWait(30);
    const int before = w.framesPainted();
    // On the title screen a motion tick moves nothing: every ball holds code 0.
    for (int t = 0; t < 3; ++t)
        w.fireTimer(Id::Tmr3);
    QTest::qWait(100);
    EXPECT_EQ(w.framesPainted(), before);
}

TEST_F(Window, AWindowMadeSmallerStopsRepaintingOnceItHasPaintedAChange) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return w.framesPainted() > 0; }));
    w.resize(500, 300);
    start(); // the field and the status row change, and reach beyond the window now
    ASSERT_TRUE(
        QTest::qWaitFor([this, before = w.framesPainted()] { return w.framesPainted() > before; }));
    QTest::qWait(50);
    const int settled = w.framesPainted();
    QTest::qWait(100);
    EXPECT_EQ(w.framesPainted(), settled);
}

// Run with QT_SCALE_FACTOR=2 by its own ctest entry.
TEST(DoubleDensity, EverythingScalesAndSpritesStayCrisp) {
    GameWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    if (w.devicePixelRatioF() != 2) GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
    w.repaint();
    const QImage img = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(img.size(), QSize(2 * 969, 2 * 609));
    const QImage player = pictures::player();
    for (int y = 0; y < 28; ++y) {
        for (int x = 0; x < 28; ++x) {
            ASSERT_EQ(img.pixel(2 * 472 + x, 2 * 328 + y), player.pixel(x / 2, y / 2))
                << x << "," << y;
        }
    }
    EXPECT_EQ(img.pixelColor(2 * 32, 2 * 300), QColor(255, 255, 0));
    EXPECT_EQ(img.pixelColor(2 * 32 + 1, 2 * 300), QColor(255, 255, 0)) << "lines scale too";
    EXPECT_EQ(img.pixelColor(2 * 32 + 2, 2 * 300), QColor(Qt::black));
}

TEST(DoubleDensity, FramesOfChangedAreasMatchAFullRepaint) {
    GameWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    if (w.devicePixelRatioF() != 2) GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
    expectFramesToMatchFullRepaints(w);
}

} // namespace
} // namespace skitter
