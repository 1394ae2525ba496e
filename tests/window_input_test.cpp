// SPDX-License-Identifier: MIT
// What a player does at the window reaches the game as the game's own events: clicks, keys
// and mnemonics, the focus from button to key panel and back, and closing the window.
#include "closing.h"
#include "paint/layout.h"
#include "paint/pictures.h"
#include "window_fixture.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

namespace skitter {
namespace {

// Drives a real window with mouse and key events and checks what the game, the timers and the
// focus make of them. The fixture shows and activates a new window for each case, and the probe
// reaches its buttons, key panel and clock. Ticks that a case depends on are fired by hand instead
// of waited for. Keys sent through press go to whatever has the focus, while those sent straight
// to the panel bypass that choice, so a case can test the route or only the handling.
class PlayerInput : public WindowFixture {};

TEST_F(PlayerInput, OpensOnTheTitleScreenWithStartFocused) {
    EXPECT_EQ(w.windowTitle(), "Skitterblaster");
    EXPECT_EQ(w.size(), QSize(969, 609));
    // The icon comes after the first frame.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !w.windowIcon().isNull(); }));
    EXPECT_EQ(w.focusWidget(), probe(w).startButton());
    // isVisibleTo asks whether the button itself is hidden within the window, whatever the state
    // of the window on screen.
    EXPECT_FALSE(probe(w).newGameButton()->isVisibleTo(&w));
    EXPECT_FALSE(probe(w).keyPanel()->isEnabled());
    EXPECT_TRUE(running(Id::Tmr1));
    EXPECT_EQ(probe(w).clock().intervalMs(Id::Tmr1), 2);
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

// WindowFixture is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StartFromTheKeyboard : public WindowFixture,
                             public ::testing::WithParamInterface<StartKey> {};

TEST_P(StartFromTheKeyboard, StartsAGameAndHandsTheFocusToTheKeyPanel) {
    press(GetParam().key, GetParam().modifiers);
    // A mnemonic clicks after a short press animation.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !w.game().Cmdstart.visible; }));
    EXPECT_FALSE(w.game().Cmdstart.visible);
    EXPECT_FALSE(probe(w).startButton()->isVisibleTo(&w));
    EXPECT_TRUE(probe(w).keyPanel()->isEnabled());
    EXPECT_EQ(w.focusWidget(), probe(w).keyPanel());
    EXPECT_TRUE(running(Id::Tmr2));
    EXPECT_EQ(probe(w).clock().intervalMs(Id::Tmr2), 1000);
}

// The first three keys act on the focused button; Alt+S is the mnemonic and does not depend on
// which widget has the focus.
INSTANTIATE_TEST_SUITE_P(Keys, StartFromTheKeyboard,
                         ::testing::Values(StartKey{"Return", Qt::Key_Return, Qt::NoModifier},
                                           StartKey{"Enter", Qt::Key_Enter, Qt::KeypadModifier},
                                           StartKey{"Space", Qt::Key_Space, Qt::NoModifier},
                                           StartKey{"Alt+S", Qt::Key_S, Qt::AltModifier}));

TEST_F(PlayerInput, ArrowsAndF12OnTheTitleScreenChangeNothing) {
    const Frmskitter before = withoutChurn(w.game());
    // Each key is tried both ways: through the focused Start button, and straight at the panel.
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_F12}) {
        press(key);
        QTest::keyClick(probe(w).keyPanel(), key); // disabled: nothing reaches the game
    }
    EXPECT_EQ(withoutChurn(w.game()), before);
    EXPECT_EQ(w.focusWidget(), probe(w).startButton());
}

TEST_F(PlayerInput, F12PausesAndResumesBothGameTimers) {
    start();
    probe(w).fireTimer(Id::Tmr2); // announces the first ball and starts the motion tick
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

    // Shift is held this time: the pause must answer to F12 whatever the modifiers.
    press(Qt::Key_F12, Qt::ShiftModifier);
    EXPECT_TRUE(running(Id::Tmr2));
    EXPECT_TRUE(running(Id::Tmr3));
    EXPECT_FALSE(w.game().Lblpause.visible);
    EXPECT_EQ(frame().copy(pauseBox).pixelColor(10, 10), QColor(Qt::black));
}

TEST_F(PlayerInput, FocusFollowsTheGameFromStartToPanelToNewGameAndBack) {
    EXPECT_EQ(w.focusWidget(), probe(w).startButton());
    start();
    EXPECT_EQ(w.focusWidget(), probe(w).keyPanel());
    press(Qt::Key_Space); // must not click the hidden Start button
    EXPECT_FALSE(w.game().Cmdstart.visible);
    press(Qt::Key_Tab);
    EXPECT_EQ(w.focusWidget(), probe(w).keyPanel()) << "nothing else can take the focus in play";

    runOutTheVisitTime();
    EXPECT_EQ(w.focusWidget(), probe(w).newGameButton());
    EXPECT_FALSE(probe(w).keyPanel()->isEnabled());
    // Space clicks whichever button has the focus. Here that is New game, so the title screen
    // returns and no game starts yet.
    press(Qt::Key_Space);
    EXPECT_TRUE(w.game().Cmdstart.visible);
    EXPECT_EQ(w.focusWidget(), probe(w).startButton());
    EXPECT_FALSE(probe(w).newGameButton()->isVisibleTo(&w));
}

TEST_F(PlayerInput, TheFocusLeavesEachControlBeforeItGoes) {
    // The window moves the focus itself while the control that has it is still shown and
    // enabled, rather than leave the move to Qt's own rule for a control that goes away (the
    // next in the tab chain, or none, and then a hidden button keeps the focus that Space uses).
    struct Watch : QObject {
        std::vector<QObject*> lostWhileGone;
        bool eventFilter(QObject* watched, QEvent* event) override {
            const auto* widget = static_cast<QWidget*>(watched);
            if (event->type() == QEvent::FocusOut && (!widget->isVisible() || !widget->isEnabled()))
                lostWhileGone.push_back(watched);
            return false;
        }
    } watch;
    const std::array<QWidget*, 3> controls{probe(w).startButton(), probe(w).keyPanel(),
                                           probe(w).newGameButton()};
    for (QWidget* control : controls)
        control->installEventFilter(&watch);
    press(Qt::Key_Space); // Start
    ASSERT_EQ(w.focusWidget(), probe(w).keyPanel());
    QTest::keyPress(probe(w).keyPanel(), Qt::Key_Right); // held through the game over
    runOutTheVisitTime();
    ASSERT_EQ(w.focusWidget(), probe(w).newGameButton());
    press(Qt::Key_Space); // New game
    ASSERT_EQ(w.focusWidget(), probe(w).startButton());
    const auto name = [&](QObject* control) {
        return control == probe(w).startButton() ? "Start"
               : control == probe(w).keyPanel()  ? "key panel"
                                                 : "New game";
    };
    for (QObject* control : watch.lostWhileGone)
        ADD_FAILURE() << "the " << name(control) << " lost the focus after it went";
}

TEST_F(PlayerInput, AltNStartsANewGameOnlyWhileTheButtonShows) {
    start();
    press(Qt::Key_N, Qt::AltModifier);
    // The wait gives a delayed click time to arrive; checked at once, the lines below would pass
    // even if one was on its way.
    QTest::qWait(200); // a mnemonic clicks after a short press animation
    EXPECT_FALSE(w.game().Cmdnew.visible);
    EXPECT_TRUE(w.game().Pic1.enabled);
    runOutTheVisitTime();
    press(Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return w.game().Cmdstart.visible; }));
}

TEST_F(PlayerInput, AutoRepeatedReleasesDoNotStopThePlayer) {
    start();
    QWidget* panel = probe(w).keyPanel();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(panel, &down);
    ASSERT_EQ(w.game().steer, 1);
    // A held key can arrive as release and press pairs marked as auto-repeat, the last argument
    // here. If such a release counted, the player would halt between repeats; only the unmarked
    // release after the loop may set `steer` to 0.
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

// `held` lists the keys in the order they go down, and none of them is let go. `pausedAfter` is 1
// where F12 is among them: its press has paused the game, and losing the focus must not undo that.
struct HeldAtFocusLoss {
    const char* name;
    std::vector<Qt::Key> held;
    FocusGoes how;
    int16_t pausedAfter;
};

void PrintTo(const HeldAtFocusLoss& c, std::ostream* os) {
    *os << c.name;
}

class KeysHeldAtFocusLoss : public WindowFixture,
                            public ::testing::WithParamInterface<HeldAtFocusLoss> {};

TEST_P(KeysHeldAtFocusLoss, AreReleasedAndNothingElseChanges) {
    // The key-ups go to whatever has the focus then; to the game, the keys were released.
    start();
    probe(w).fireTimer(Id::Tmr2);
    // keyPress sends no release, so the keys are still down when the focus goes.
    for (Qt::Key key : GetParam().held)
        QTest::keyPress(probe(w).keyPanel(), key);
    ASSERT_NE(w.game().steer, 0);
    // Declared outside the branch so that it lives through the checks; destroyed earlier, it could
    // not keep the focus away from the game's window.
    QWidget other;
    if (GetParam().how == FocusGoes::toAnotherWindow) {
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    } else {
        // The window stays active here and only the panel loses the focus, so a reaction to window
        // changes alone would not be enough.
        probe(w).keyPanel()->clearFocus();
    }
    EXPECT_FALSE(probe(w).keyPanel()->hasFocus());
    EXPECT_EQ(w.game().steer, 0);
    EXPECT_EQ(w.game().paused, GetParam().pausedAfter);

    // Back in focus, the arrows steer as before.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Activating the window does not bring the focus back to a panel that gave it up by
    // clearFocus, so it is set by hand.
    probe(w).keyPanel()->setFocus();
    // Getting the focus back must not revive the arrow that was held before.
    EXPECT_EQ(w.game().steer, 0);
    QTest::keyPress(probe(w).keyPanel(), Qt::Key_Down);
    EXPECT_EQ(w.game().steer, 2);
}

// The row with two arrows makes sure that no code of either is left over, and the last row that
// pausing and steering are handled apart.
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

// The window is held by pointer, not by the fixture, so that reset() destroys it at a chosen
// moment, with the arrow still down. Nothing is checked afterwards: the case passes if the
// destruction runs through.
TEST(WindowGoing, WithAnArrowHeldLeavesTheGameAlone) {
    // The panel loses the focus while the window is taken apart; the sanitizer build sees any
    // key-up that still reaches the game.
    auto w = std::make_unique<GameWindow>();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::mouseClick(probe(*w).startButton(), Qt::LeftButton);
    QTest::keyPress(probe(*w).keyPanel(), Qt::Key_Right);
    ASSERT_EQ(w->game().steer, 1);
    w.reset();
}

TEST_F(PlayerInput, AnArrowHeldAtGameOverKeepsItsCodeUntilTheNextStart) {
    // The panel is disabled by then: no key-up reaches the game, as none would while it is.
    start();
    QTest::keyPress(probe(w).keyPanel(), Qt::Key_Right);
    runOutTheVisitTime();
    EXPECT_NE(w.focusWidget(), probe(w).keyPanel());
    // In play, losing the focus sets `steer` to 0; here the game is over, so the code for Right,
    // 1, stays.
    EXPECT_EQ(w.game().steer, 1);
}

TEST_F(PlayerInput, ArrowsSteerThePlayerOnScreen) {
    start();
    probe(w).fireTimer(Id::Tmr2); // the motion tick runs from the first announcement
    QTest::keyPress(w.focusWidget(), Qt::Key_Up); // held
    probe(w).fireTimer(Id::Tmr3);
    probe(w).fireTimer(Id::Tmr3);
    // Each motion tick moves the player by 120, so two ticks take it from 4920 to 4680.
    EXPECT_EQ(w.game().Imgpelaaja.top, 4920 - 240);
    QTest::keyRelease(w.focusWidget(), Qt::Key_Up);
    probe(w).fireTimer(Id::Tmr3);
    EXPECT_EQ(w.game().Imgpelaaja.top, 4920 - 240) << "released: the player stops";
    // Ctrl is held as well: a modifier must not keep an arrow from steering.
    QTest::keyPress(w.focusWidget(), Qt::Key_Left, Qt::ControlModifier);
    probe(w).fireTimer(Id::Tmr3);
    EXPECT_EQ(w.game().Imgpelaaja.left, 7080 - 120);
    // Positions are 15 units to the pixel, so 6960 and 4680 put the 14-pixel picture at 464, 312.
    const QRect playerBox(6960 / 15, 4680 / 15, 14, 14);
    // A visible marker that overlaps the player would change pixels inside its box, so the picture
    // is compared only when none does.
    const bool markerInFront =
        std::any_of(w.game().Imgnuoli.begin(), w.game().Imgnuoli.end(), [&](const Sprite& m) {
            return m.visible &&
                   playerBox.intersects(QRect(layout::px(m.left), layout::px(m.top), 7, 7));
        });
    if (!markerInFront) {
        EXPECT_EQ(frame().copy(playerBox), pictures::player());
    }
}

TEST_F(PlayerInput, HeldF12TogglesWithEveryRepeat) {
    start();
    QWidget* panel = probe(w).keyPanel();
    for (int k = 0; k < 3; ++k) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier, QString(), k > 0);
        QApplication::sendEvent(panel, &down);
    }
    EXPECT_EQ(w.game().paused, 1);
}

TEST_F(PlayerInput, CtrlQClosesTheWindowOnTheTitleScreenAndInPlay) {
    for (const bool inPlay : {false, true}) {
        SCOPED_TRACE(inPlay ? "in play" : "on the title screen");
        // The first round closes the window, so the second has to show and activate it again.
        // Closing only hides it, and the same game goes on to the round in play.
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

TEST_F(PlayerInput, ClosingTheWindowEndsTheProgram) {
    // The program's event loop ends as soon as the window closes, whatever the game's state.
    start();
    // A game is under way and its second tick is running, so this also shows that a live timer
    // does not keep the event loop going.
    EXPECT_TRUE(testing::closingEndsTheEventLoop(w, std::chrono::seconds(10)));
    EXPECT_FALSE(w.isVisible());
}

} // namespace
} // namespace skitter
