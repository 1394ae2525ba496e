// SPDX-License-Identifier: MIT
#include "tools/screens.h"

#include "window/game_window.h"
#include "window/window_probe.h"

#include <QCoreApplication>

namespace skitter::screens {

namespace {

using Id = GameWindow::TimerId;

// The seconds of play on the play screen: a few balls in flight, the player still standing.
constexpr int play_seconds = 9;

QImage shot(GameWindow& window) {
    QCoreApplication::processEvents();
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

std::vector<Screen> draw() {
    // A clock that never moves: no tick runs but those fired here, so the random source
    // draws the same balls every time.
    GameWindow window(nullptr, [] { return GameWindow::Time{}; });
    window.show();
    std::vector<Screen> screens;
    screens.push_back({QStringLiteral("title-screen.png"), shot(window)});

    probe(window).startButton()->click();
    for (int second = 0; second < play_seconds; ++second) {
        probe(window).fireTimer(Id::Tmr2);
        const Frmskitter& g = window.game();
        for (int ms = 0; g.Tmr3.enabled && ms < 1000; ms += g.Tmr3.interval_ms) {
            probe(window).fireTimer(Id::Tmr3);
        }
    }
    if (!window.game().Pic1.enabled) qFatal("The play screen shows a game that is over");
    screens.push_back({QStringLiteral("play-screen.png"), shot(window)});
    return screens;
}

} // namespace skitter::screens
