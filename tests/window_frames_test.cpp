// SPDX-License-Identifier: MIT
// Painting follows frames, not ticks: at most one paint per display frame, none while nothing
// changes, and the areas a frame repaints leave the same pixels as a full repaint, at any scale.
#include "paint/frame_painter.h"
#include "paint/pictures.h"
#include "window_fixture.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>

#include <functional>

namespace skitter {
namespace {

class Frames : public WindowFixture {};

TEST_F(Frames, PaintsPerFrameNotPerTick) {
    start();
    probe(w).fireTimer(Id::Tmr2);
    probe(w).fireTimer(Id::Tmr2); // a ball flies: every motion tick changes the field
    QTest::qWait(50);
    const int before = probe(w).framesPainted();
    for (int t = 0; t < 200 && w.game().Pic1.enabled; ++t)
        probe(w).fireTimer(Id::Tmr3);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(100);
    const int painted = probe(w).framesPainted() - before;
    EXPECT_GE(painted, 1);
    EXPECT_LE(painted, clock.elapsed() / 16 + 2) << "at most one paint per display frame";
}

TEST_F(Frames, NothingIsRepaintedWhileNothingChanges) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return probe(w).framesPainted() > 0; }));
    const int before = probe(w).framesPainted();
    QTest::qWait(100); // only the churn tick runs on the title screen
    EXPECT_EQ(probe(w).framesPainted(), before);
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
        const int before = probe(w).framesPainted();
        change();
        ASSERT_TRUE(QTest::qWaitFor([&] { return probe(w).framesPainted() > before; })) << what;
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
        QApplication::sendEvent(probe(w).keyPanel(), &event);
    };
    ASSERT_TRUE(QTest::qWaitFor([&w] { return probe(w).framesPainted() > 0; }));
    step("start and pause", [&] {
        QTest::mouseClick(probe(w).startButton(), Qt::LeftButton);
        key(Qt::Key_F12);
    });
    const auto secondTick = [&] {
        probe(w).fireTimer(Id::Tmr2);
        key(Qt::Key_F12);
        key(Qt::Key_F12);
    };
    step("first marker", secondTick);
    step("first ball", secondTick);
    step("ball and player move", [&] {
        key(Qt::Key_Right);
        for (int t = 0; t < 4; ++t)
            probe(w).fireTimer(Id::Tmr3);
    });
    // A few balls on rows that straddle the strips a frame's pieces are cut into, passing over
    // each other; then so many that the frame takes the whole field instead.
    for (const int balls : {6, 200}) {
        step(balls == 6 ? "a few balls fly" : "many balls fly", [&w, balls] {
            Frmskitter& g = probe(w).game();
            for (int b = 0; b < balls; ++b) {
                const auto k = static_cast<std::size_t>(b);
                g.Imgpallo[k] = {static_cast<float>(600 + 97 * ((b * 37) % 130)),
                                 static_cast<float>(1800 + 53 * (b % 113)), true};
                g.launched[k] = 1;
                g.balldir[k] = static_cast<int16_t>(b % 2 == 0 ? 3 : 7);
            }
            g.ballcount = static_cast<int16_t>(balls);
            probe(w).followGame();
            for (int t = 0; t < 3; ++t)
                probe(w).fireTimer(Id::Tmr3);
        });
    }
    step("game over", [&] {
        for (int s = 0; s < 31 && w.game().Pic1.enabled; ++s)
            probe(w).fireTimer(Id::Tmr2);
    });
    step("new game", [&] { QTest::mouseClick(probe(w).newGameButton(), Qt::LeftButton); });
}

TEST_F(Frames, FramesOfChangedAreasMatchAFullRepaint) {
    expectFramesToMatchFullRepaints(w);
}

TEST_F(Frames, AFrameWithNothingChangedPaintsNothing) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return probe(w).framesPainted() > 0; }));
    QTest::qWait(30);
    const int before = probe(w).framesPainted();
    // On the title screen a motion tick moves nothing: every ball holds code 0.
    for (int t = 0; t < 3; ++t)
        probe(w).fireTimer(Id::Tmr3);
    QTest::qWait(100);
    EXPECT_EQ(probe(w).framesPainted(), before);
}

TEST_F(Frames, AWindowMadeSmallerStopsRepaintingOnceItHasPaintedAChange) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return probe(w).framesPainted() > 0; }));
    w.resize(500, 300);
    start(); // the field and the status row change, and reach beyond the window now
    ASSERT_TRUE(QTest::qWaitFor(
        [this, before = probe(w).framesPainted()] { return probe(w).framesPainted() > before; }));
    QTest::qWait(50);
    const int settled = probe(w).framesPainted();
    QTest::qWait(100);
    EXPECT_EQ(probe(w).framesPainted(), settled);
}

// The opening captions are drawn ahead on a thread of their own: a frame painted with them must
// be the frame painted without, also when the screen's scale is another by the time it paints.
TEST(CaptionsDrawnAhead, PaintTheSameFrameAsCaptionsDrawnAtThePaint) {
    const GameWindow w;
    const view::Snapshot opening = view::snapshotOf(w.game());
    const auto paint = [&opening](FramePainter& painter, qreal dpr) {
        QImage image(QSize(969, 609) * dpr, QImage::Format_RGB32);
        image.setDevicePixelRatio(dpr);
        QPainter p(&image);
        const QRegion all(0, 0, 969, 609);
        p.setClipRegion(all);
        painter.paint(p, all, opening, dpr);
        return image;
    };
    struct Case {
        qreal ahead;
        qreal at_paint;
    };
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{1, 2}}) {
        FramePainter plain;
        FramePainter ahead;
        ahead.prepareCaptions(opening, c.ahead);
        EXPECT_EQ(paint(ahead, c.at_paint), paint(plain, c.at_paint))
            << "drawn ahead at " << c.ahead << ", painted at " << c.at_paint;
    }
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

// Run with QT_SCALE_FACTOR=1.5 by its own ctest entry: device pixels that straddle the edge of
// a changed place.
TEST(OneAndAHalfDensity, FramesOfChangedAreasMatchAFullRepaint) {
    GameWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    if (w.devicePixelRatioF() != 1.5) GTEST_SKIP() << "needs QT_SCALE_FACTOR=1.5";
    expectFramesToMatchFullRepaints(w);
}

} // namespace
} // namespace skitter
