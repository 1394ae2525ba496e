// SPDX-License-Identifier: MIT
// The real window on a headless weston of the test's own (field_surface_test.sh starts it, at
// output scale 1 or 2): what the window last gave the compositor, the subsurface's buffer over
// the field where it shows one and the window's own buffer for the rest, equals a full repaint
// through moving balls, a control over the field and back, a window made smaller and again as
// big, and a window hidden and shown again; so does what weston shows, read with its
// screenshooter (the subsurface's place and stacking too). Without subsurfaces the window falls
// back to Qt's buffers and, with --verbose's setting, says so once.
#include "paint/frame_painter.h"
#include "window_fixture.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <qpa/qplatformbackingstore.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace skitter {
namespace {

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
    const QImage full = paintedAfresh(w);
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

// What weston shows, read with its screenshooter (weston runs with --debug), in the output's
// pixels; null where there is no screenshooter.
QImage screenshot() {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter"));
    if (tool.isEmpty()) return {};
    QTemporaryDir dir;
    QProcess shooter;
    shooter.setWorkingDirectory(dir.path());
    shooter.start(tool, {});
    if (!shooter.waitForFinished(30000) || shooter.exitCode() != 0) {
        ADD_FAILURE() << "weston-screenshooter: " << shooter.readAllStandardError().toStdString();
        return {};
    }
    const QStringList shots = QDir(dir.path()).entryList({QStringLiteral("*.png")});
    if (shots.size() != 1) return {};
    return QImage(dir.filePath(shots.front())).convertToFormat(QImage::Format_RGB32);
}

// Where the window's device pixel (0, 0) lies on the screen: the place where a few pixels of the
// banner and the field's border, outside every widget, match a full repaint.
std::optional<QPoint> windowOn(const QImage& screen, const QImage& full, qreal dpr) {
    const QRect banner = FieldImage::deviceRectOf(layout::banner_rect, dpr);
    const QRect field = FieldImage::deviceRectOf(view::rectOf(view::Area::field), dpr);
    std::array<QPoint, 24> probes{};
    for (std::size_t k = 0; k < 16; ++k) {
        probes[k] = banner.topLeft() + QPoint(static_cast<int>(k) * banner.width() / 16,
                                              static_cast<int>(k % 4) * banner.height() / 4);
    }
    for (std::size_t k = 16; k < probes.size(); ++k)
        probes[k] = field.topLeft() + QPoint(static_cast<int>(k - 16) * field.width() / 8, 0);
    for (int y = 0; y + full.height() <= screen.height(); ++y) {
        for (int x = 0; x + full.width() <= screen.width(); ++x) {
            const bool all = std::all_of(probes.begin(), probes.end(), [&](const QPoint& p) {
                return (screen.pixel(p + QPoint(x, y)) & 0xffffffu) == (full.pixel(p) & 0xffffffu);
            });
            if (all) return QPoint(x, y);
        }
    }
    return std::nullopt;
}

// The window as the compositor shows it equals a full repaint, except under the widgets.
void expectOnScreen(GameWindow& w, const char* what) {
    const QImage screen = screenshot();
    if (screen.isNull()) {
        ADD_FAILURE() << "no screenshot from weston-screenshooter, " << what;
        return;
    }
    const qreal dpr = w.devicePixelRatioF();
    const QImage full = paintedAfresh(w);
    const std::optional<QPoint> at = windowOn(screen, full, dpr);
    ASSERT_TRUE(at.has_value()) << "the window not found on the screen, " << what;
    QRegion widgets;
    for (const QWidget* child : {static_cast<QWidget*>(probe(w).startButton()),
                                 static_cast<QWidget*>(probe(w).newGameButton()),
                                 static_cast<QWidget*>(probe(w).keyPanel())}) {
        if (child->isVisible()) widgets += FieldImage::deviceRectOf(child->geometry(), dpr);
    }
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x) {
            if (widgets.contains(QPoint(x, y))) continue;
            ASSERT_EQ(screen.pixel(QPoint(x, y) + *at) & 0xffffffu, full.pixel(x, y) & 0xffffffu)
                << what << ", on the screen, at " << x << ", " << y;
        }
    }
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
    // The field's first changes after the title make its kept image, which Qt shows whole; the
    // subsurface takes the frames after.
    move(w, 1);
    move(w, 1);
    expectAFullRepaint(w, "once the field is kept");
    for (int frame = 0; frame < 5; ++frame) {
        move(w, 1 + frame * 3);
        ASSERT_TRUE(probe(w).fieldSurface()->mapped());
        expectAFullRepaint(w, "after motion ticks");
    }
    expectOnScreen(w, "after motion ticks");

    // A control over the field: the subsurface goes, and Qt shows the field and the control.
    Frmskitter& g = probe(w).game();
    g.Cmdstart.visible = true;
    probe(w).followGame();
    move(w, 2);
    EXPECT_FALSE(probe(w).fieldSurface()->mapped());
    expectAFullRepaint(w, "under the Start button");
    expectOnScreen(w, "under the Start button");
    g.Cmdstart.visible = false;
    probe(w).followGame();
    move(w, 2);
    EXPECT_TRUE(probe(w).fieldSurface()->mapped());
    expectAFullRepaint(w, "the Start button gone");
    expectOnScreen(w, "the Start button gone");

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
    // The first change makes the kept field anew, which Qt shows whole.
    move(w, 2);
    move(w, 2);
    ASSERT_NE(probe(w).fieldSurface(), nullptr);
    EXPECT_TRUE(probe(w).fieldSurface()->mapped());
    expectAFullRepaint(w, "shown again");
    expectOnScreen(w, "shown again");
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
