// SPDX-License-Identifier: MIT
#include "paint/pictures.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The window icon carries every size installed for the desktop, each pixel for pixel the
// installed picture, so that no task bar has to scale a small one up.
TEST(WindowIcon, CarriesEveryInstalledSizeAsDrawn) {
    const QIcon icon = skitter::pictures::windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : skitter::pictures::window_icon_sizes) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(std::count(sizes.begin(), sizes.end(), QSize(size, size)) == 1);
        const QImage installed = QImage(QStringLiteral(SKITTER_ASSETS_DIR "/icon%1.png").arg(size))
                                     .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(installed.size(), QSize(size, size));
        EXPECT_EQ(icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32),
                  installed);
    }
}

} // namespace
