// SPDX-License-Identifier: MIT
#pragma once

#include "window/game_window.h"
#include "window/window_probe.h"

#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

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
