// SPDX-License-Identifier: MIT
// The real window on a headless weston of the test's own (field_surface_test.sh starts it, at
// output scale 1 or 2): what the window last gave the compositor, the subsurface's buffer over
// the field where it shows one and the window's own buffer for the rest, equals a full repaint
// through moving balls, a control over the field and back, a window made smaller and again as
// big, and a window hidden and shown again; without subsurfaces the window falls back to Qt's
// buffers and, with --verbose's setting, says so once.
#include "paint/frame_painter.h"
#include "window_fixture.h"

#include <QApplication>
#include <QBackingStore>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <qpa/qplatformbackingstore.h>

#include <string>

namespace skitter {
namespace {

QImage fullRepaint(GameWindow& w) {
    const qreal dpr = w.devicePixelRatioF();
    QImage image(w.size() * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    FramePainter fresh;
    fresh.paint(painter, QRegion(view::rectOf(view::Area::whole)), view::snapshotOf(w.game()), dpr);
    return image;
}

// What the window last gave the compositor: Qt's buffer, with the subsurface's buffer over the
// field while it shows one.
QImage given(GameWindow& w) {
    QImage image = w.backingStore()->handle()->toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    const FieldSurfaceWayland* const surface = probe(w).fieldSurface();
    if (surface != nullptr && surface->mapped()) {
        const QRect field =
            FieldImage::deviceRectOf(view::rectOf(view::Area::field), w.devicePixelRatioF());
        QPainter painter(&image);
        painter.drawImage(field.topLeft(), surface->shown());
    }
    return image;
}

// The window as a full repaint has it, except under the widgets shown (Qt paints them).
void expectAFullRepaint(GameWindow& w, const char* what) {
    const qreal dpr = w.devicePixelRatioF();
    QRegion widgets;
    for (const QWidget* child : {static_cast<QWidget*>(probe(w).startButton()),
                                 static_cast<QWidget*>(probe(w).newGameButton()),
                                 static_cast<QWidget*>(probe(w).keyPanel())}) {
        if (child->isVisible()) widgets += FieldImage::deviceRectOf(child->geometry(), dpr);
    }
    const QImage shown = given(w);
    const QImage full = fullRepaint(w);
    ASSERT_FALSE(shown.isNull()) << what;
    const QRect both = QRect(QPoint(0, 0), shown.size()) & QRect(QPoint(0, 0), full.size());
    for (int y = both.top(); y <= both.bottom(); ++y) {
        for (int x = both.left(); x <= both.right(); ++x) {
            if (widgets.contains(QPoint(x, y))) continue;
            ASSERT_EQ(shown.pixel(x, y) & 0xffffffu, full.pixel(x, y) & 0xffffffu)
                << what << " at " << x << ", " << y;
        }
    }
}

// Balls all over the field of a paused game, each going its own way; only the ticks fired
// move them.
void spreadBalls(GameWindow& w) {
    QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
    QApplication::sendEvent(probe(w).keyPanel(), &f12);
    Frmskitter& g = probe(w).game();
    for (std::size_t b = 0; b < 120; ++b) {
        const auto k = static_cast<float>(b);
        g.Imgpallo[b] = {600 + 120 * static_cast<float>((b * 37) % 100), 1800 + 60 * k, true};
        g.launched[b] = 1;
        g.balldir[b] = static_cast<int16_t>(1 + b % 8);
    }
    probe(w).followGame();
}

// A few motion ticks and the frames that show them.
void move(GameWindow& w, int ticks) {
    const int before = probe(w).framesPainted();
    for (int t = 0; t < ticks; ++t)
        probe(w).fireTimer(Id::Tmr3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe(w).framesPainted() > before; }));
    QTest::qWait(60); // a frame that follows for a change made during the first
}

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

class FieldSurface : public WindowFixture {};

TEST_F(FieldSurface, WhatTheCompositorIsGivenEqualsAFullRepaint) {
    if (!onWayland()) GTEST_SKIP() << "needs Wayland";
    // The title: the Start button lies over the field, which Qt paints.
    QTest::qWait(60);
    ASSERT_NE(probe(w).fieldSurface(), nullptr);
    EXPECT_FALSE(probe(w).fieldSurface()->mapped());
    expectAFullRepaint(w, "on the title screen");

    start();
    spreadBalls(w);
    for (int frame = 0; frame < 5; ++frame) {
        move(w, 1 + frame * 3);
        ASSERT_TRUE(probe(w).fieldSurface()->mapped());
        expectAFullRepaint(w, "after motion ticks");
    }

    // A control over the field: the subsurface goes, and Qt shows the field and the control.
    Frmskitter& g = probe(w).game();
    g.Cmdstart.visible = true;
    probe(w).followGame();
    move(w, 2);
    EXPECT_FALSE(probe(w).fieldSurface()->mapped());
    expectAFullRepaint(w, "under the Start button");
    g.Cmdstart.visible = false;
    probe(w).followGame();
    move(w, 2);
    EXPECT_TRUE(probe(w).fieldSurface()->mapped());
    expectAFullRepaint(w, "the Start button gone");

    // A window smaller than the field: nothing may reach out of it.
    const QSize size = w.size();
    w.resize(size / 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.size() == size / 2; }));
    move(w, 2);
    EXPECT_FALSE(probe(w).fieldSurface()->mapped());
    expectAFullRepaint(w, "in a smaller window");
    w.resize(size);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.size() == size; }));
    move(w, 2);
    EXPECT_TRUE(probe(w).fieldSurface()->mapped());
    expectAFullRepaint(w, "as big again");

    // Hidden, the window's surface goes, and the subsurface with it; shown, both come back.
    w.hide();
    QTest::qWait(60);
    EXPECT_EQ(probe(w).fieldSurface(), nullptr);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(60);
    move(w, 2);
    ASSERT_NE(probe(w).fieldSurface(), nullptr);
    EXPECT_TRUE(probe(w).fieldSurface()->mapped());
    expectAFullRepaint(w, "shown again");
}

TEST(FieldSurfaceFallback, WithoutSubsurfacesQtPaintsTheFieldAndTheWindowSaysWhyOnce) {
    if (!onWayland()) GTEST_SKIP() << "needs Wayland";
    GameWindow w;
    probe(w).hideSubcompositor();
    w.setVerbose(true);
    testing::internal::CaptureStderr();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(60);
    EXPECT_FALSE(probe(w).putsTheField());
    QTest::mouseClick(probe(w).startButton(), Qt::LeftButton);
    spreadBalls(w);
    for (int frame = 0; frame < 3; ++frame) {
        move(w, 3);
        expectAFullRepaint(w, "after motion ticks, through Qt");
    }
    // Hidden and shown again, the set-up is tried afresh and says nothing more.
    w.hide();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    move(w, 2);
    EXPECT_FALSE(probe(w).putsTheField());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "skitterblaster: the field goes through Qt's backing store: the compositor "
                    "has no wl_subcompositor\n");
}

} // namespace
} // namespace skitter
