// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QString>

#include <vector>

// The screens that docs/ shows (the metainfo's screenshots), drawn from the real window in a
// fixed state: the same pixels on every run, so that a test can tell when they are stale.
namespace skitter::screens {

struct Screen {
    QString file; // under docs/
    QImage image;
};

// Needs the application object; draws at one device pixel per pixel whatever the screen.
std::vector<Screen> draw();

} // namespace skitter::screens
