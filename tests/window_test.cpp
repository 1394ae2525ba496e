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
    EXPECT_TRUE(w.timerSource(Id::Tmr1).armed());
    EXPECT_EQ(w.timerSource(Id::Tmr1).intervalMs(), 2);
    EXPECT_FALSE(w.timerSource(Id::Tmr2).armed());
    EXPECT_FALSE(w.timerSource(Id::Tmr3).armed());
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
    EXPECT_TRUE(w.timerSource(Id::Tmr2).armed());
    EXPECT_EQ(w.timerSource(Id::Tmr2).intervalMs(), 1000);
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
    ASSERT_TRUE(w.timerSource(Id::Tmr3).armed());
    press(Qt::Key_F12);
    EXPECT_FALSE(w.timerSource(Id::Tmr2).armed());
    EXPECT_FALSE(w.timerSource(Id::Tmr3).armed());
    EXPECT_TRUE(w.game().Lblpause.visible);
    const QRect pauseBox = layout::pause.look.rect;
    const QImage paused = frame().copy(pauseBox);
    EXPECT_TRUE(std::any_of(paused.constBits(), paused.constBits() + paused.sizeInBytes(),
                            [](uchar c) { return c != 0; }))
        << "\"Paused!\" is drawn";

    press(Qt::Key_F12, Qt::ShiftModifier);
    EXPECT_TRUE(w.timerSource(Id::Tmr2).armed());
    EXPECT_TRUE(w.timerSource(Id::Tmr3).armed());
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
    EXPECT_FALSE(w.timerSource(Id::Tmr2).armed());
    EXPECT_FALSE(w.timerSource(Id::Tmr3).armed());
    EXPECT_TRUE(w.timerSource(Id::Tmr1).armed()) << "the churn tick runs on";
    const Frmskitter over = withoutChurn(w.game());
    QTest::qWait(50);
    EXPECT_EQ(withoutChurn(w.game()), over);
}

TEST_F(Window, AMotionTickAlreadyDueWhenTheGameEndsNeverRuns) {
    start();
    for (int s = 0; s < 29; ++s)
        w.fireTimer(Id::Tmr2); // one second of visit time left
    ASSERT_EQ(w.game().visittime, 1);
    ASSERT_TRUE(w.timerSource(Id::Tmr3).armed());
    // Stall past the second tick's time, so that it and several motion ticks fall due at once.
    QThread::msleep(1100);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !w.game().Pic1.enabled; }, 5000));
    const Frmskitter over = withoutChurn(w.game());
    QTest::qWait(150);
    EXPECT_EQ(withoutChurn(w.game()), over);
}

TEST_F(Window, PaceChangesReachTheMotionTimer) {
    start();
    w.fireTimer(Id::Tmr2);
    EXPECT_EQ(w.timerSource(Id::Tmr3).intervalMs(), 60);
    runOutTheVisitTime();
    press(Qt::Key_Space);
    EXPECT_EQ(w.timerSource(Id::Tmr3).intervalMs(), 60);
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
    bool gaveUp = false;
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&gaveUp] {
        gaveUp = true;
        QCoreApplication::quit();
    });
    safety.start(10'000);
    QTimer::singleShot(0, &w, [this] { w.close(); });
    QApplication::exec();
    EXPECT_FALSE(gaveUp);
    EXPECT_FALSE(w.isVisible());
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

TEST_F(Window, ButtonFacesInTheirColours) {
    const auto face = [](const QImage& img, QPushButton* b) {
        return img.pixelColor(b->geometry().left() + 12, b->geometry().center().y());
    };
    const QImage title = frame();
    const QColor startFace = face(title, w.startButton());
    EXPECT_TRUE(startFace.red() > 200 && startFace.green() > 200 && startFace.blue() < 140)
        << startFace.name().toStdString();
    EXPECT_TRUE(w.startButton()->text() == "&Start");

    start();
    runOutTheVisitTime();
    const QColor newFace = face(frame(), w.newGameButton());
    EXPECT_TRUE(newFace.red() < 140 && newFace.green() > 200 && newFace.blue() < 140)
        << newFace.name().toStdString();
    EXPECT_TRUE(w.newGameButton()->text() == "&New game");
}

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
