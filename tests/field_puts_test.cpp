// SPDX-License-Identifier: MIT
// The real window under an X server of the test's own (field_puts_test.sh starts it, with or
// without MIT-SHM): what the X server holds of the field after frames of moving balls, read back
// from it, equals a full repaint; also after the window was covered and shown again.
#include "paint/frame_painter.h"
#include "window_fixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace skitter {
namespace {

// The window's pixels as the X server holds them, 24-bit colour in 32-bit words.
QImage readBack(GameWindow& w) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* const c = x11->connection();
    const QSize size = w.size() * w.devicePixelRatioF();
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                          static_cast<xcb_drawable_t>(w.winId()), 0, 0,
                                          static_cast<std::uint16_t>(size.width()),
                                          static_cast<std::uint16_t>(size.height()), ~0u),
                            nullptr),
        &std::free);
    if (!reply) return {};
    const QImage view(xcb_get_image_data(reply.get()), size.width(), size.height(),
                      QImage::Format_RGB32);
    return view.copy();
}

// The field as a full repaint has it, except under the widgets shown above it.
void expectTheFieldAsAFullRepaint(GameWindow& w, const char* what) {
    const qreal dpr = w.devicePixelRatioF();
    const QRect field = FieldImage::deviceRectOf(view::rectOf(view::Area::field), dpr);
    QRegion widgets;
    for (const QWidget* child : {static_cast<QWidget*>(probe(w).startButton()),
                                 static_cast<QWidget*>(probe(w).newGameButton())}) {
        if (child->isVisible()) widgets += FieldImage::deviceRectOf(child->geometry(), dpr);
    }
    const QImage shown = readBack(w);
    ASSERT_FALSE(shown.isNull()) << what;
    const QImage full = paintedAfresh(w);
    for (int y = field.top(); y <= field.bottom(); ++y) {
        for (int x = field.left(); x <= field.right(); ++x) {
            if (widgets.contains(QPoint(x, y))) continue;
            ASSERT_EQ(shown.pixel(x, y) & 0xffffffu, full.pixel(x, y) & 0xffffffu)
                << what << " at " << x << ", " << y;
        }
    }
}

class FieldOnX : public WindowFixture {};

TEST_F(FieldOnX, WhatTheXServerShowsEqualsAFullRepaint) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs X";
    const bool puts = qgetenv("SKITTER_EXPECT_PUTS") == "1";
    EXPECT_EQ(probe(w).putsTheField(), puts);
    // The opening screen's field stands still: no image of it is kept yet.
    EXPECT_FALSE(probe(w).keepsTheField());
    expectTheFieldAsAFullRepaint(w, "on the opening screen");
    start();
    spreadBalls(w);
    for (int frame = 0; frame < 6; ++frame) {
        const int before = probe(w).framesPainted();
        for (int t = 0; t < 1 + frame * 3; ++t)
            probe(w).fireTimer(Id::Tmr3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return probe(w).framesPainted() > before; }));
        QTest::qWait(40); // a frame that follows for a change made during the first
        expectTheFieldAsAFullRepaint(w, "after motion ticks");
    }
    EXPECT_EQ(probe(w).keepsTheField(), puts);

    // Covered and shown again: the X server asks for the field back.
    QWidget cover;
    cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    cover.setGeometry(w.geometry());
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    QTest::qWait(50);
    probe(w).fireTimer(Id::Tmr3);
    cover.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe(w).onScreen(); }));
    QTest::qWait(80);
    expectTheFieldAsAFullRepaint(w, "after an expose");

    // The title again, its balls laid out under the Start button: the puts leave the button be.
    probe(w).game().peliloppu();
    probe(w).followGame();
    QTest::qWait(50);
    QTest::mouseClick(probe(w).newGameButton(), Qt::LeftButton);
    ASSERT_TRUE(probe(w).startButton()->isVisible());
    QTest::qWait(80);
    // A blue ball (the button is yellow) that passes under the button.
    Frmskitter& title = probe(w).game();
    title.Imgpallo[300] = {static_cast<float>(layout::cmdstart_rect.left() * 15 + 60),
                           static_cast<float>((layout::cmdstart_rect.center().y() - 3) * 15), true};
    probe(w).followGame();
    QTest::qWait(80);
    expectTheFieldAsAFullRepaint(w, "on the title screen");
    const QImage button = probe(w).startButton()->grab().toImage();
    const QImage shown = readBack(w);
    const QRect face = FieldImage::deviceRectOf(layout::cmdstart_rect, w.devicePixelRatioF());
    for (int x = face.left() + 4; x < face.left() + 40; ++x) {
        const QPoint at(x, face.center().y());
        EXPECT_EQ(shown.pixel(at) & 0xffffffu, button.pixel(at - face.topLeft()) & 0xffffffu)
            << "the Start button at " << x;
    }
}

} // namespace
} // namespace skitter
