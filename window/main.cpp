// SPDX-License-Identifier: MIT
#include "window/command_line.h"
#include "window/fonts.h"
#include "window/game_window.h"
#include "window/pictures.h"
#include "window/quit_on_signal.h"
#include "window/quit_when_destroyed.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    skitter::setApplicationIdentity();
    if (const auto status = skitter::readCommandLine(QApplication::arguments())) return *status;
    skitter::quitOnSignals();
    QApplication::setWindowIcon(skitter::pictures::windowIcon());
    if (!skitter::fonts::isBlackFace(skitter::fonts::heavy(16))) {
        std::fprintf(stderr, "skitterblaster: the Lato Black face is missing (Debian package "
                             "fonts-lato); captions fall back to a lighter face.\n");
    }
    skitter::GameWindow window;
    skitter::quitWhenDestroyed(&window);
    window.show();
    return QApplication::exec();
}
