// SPDX-License-Identifier: MIT
#pragma once

#include "paint/frame_painter.h"
#include "paint/view_areas.h"
#include "window/game_window.h"
#include "window/window_probe.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QRegion>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>

// The window tests' shared fixture: a shown, active game window and the few steps of play
// that many cases begin with.
namespace skitter {

using Id = GameWindow::TimerId;

// The game's state without the random stream, which the churn tick moves on in real time.
inline Frmskitter withoutChurn(Frmskitter g) {
    g.rnd = RandomSource{};
    g.pick = 0;
    return g;
}

// The whole window as a fresh painter draws the game it shows: what every frame must equal.
inline QImage paintedAfresh(GameWindow& w) {
    const qreal dpr = w.devicePixelRatioF();
    QImage image(w.size() * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    FramePainter fresh;
    fresh.paint(painter, QRegion(view::rectOf(view::Area::whole)), view::snapshotOf(w.game()), dpr);
    return image;
}

// Balls all over the field of a paused game, each going its own way, so that only the ticks a
// test fires move them: the field's outputs are checked on such frames.
inline void spreadBalls(GameWindow& w) {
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

class WindowFixture : public ::testing::Test {
  protected:
    explicit WindowFixture(GameWindow::TimeSource time = {}) : w(nullptr, std::move(time)) {}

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
        QTest::mouseClick(probe(w).startButton(), Qt::LeftButton);
        ASSERT_TRUE(w.game().Pic1.enabled);
    }

    // Runs the second tick through the window until the visit time has run out.
    void runOutTheVisitTime() {
        for (int s = 0; s < 31 && w.game().Pic1.enabled; ++s)
            probe(w).fireTimer(Id::Tmr2);
        ASSERT_TRUE(w.game().Cmdnew.visible);
    }

    // The clock holds a due time for every timer that runs.
    bool running(Id id) { return probe(w).clock().nextDue(id).has_value(); }

    QImage frame() {
        w.repaint();
        return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    GameWindow w;
};

} // namespace skitter
