// SPDX-License-Identifier: MIT
#include "tools/screens.h"

#include <QFile>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string redraw = "; redraw the screenshots with: cmake --build --preset release "
                           "--target screenshots (the screenshot tool in tools/)";

// The chunk types of a PNG file, in order.
std::vector<std::string> chunks(const QByteArray& png) {
    std::vector<std::string> types;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto length = qFromBigEndian<quint32>(png.constData() + at);
        types.emplace_back(png.constData() + at + 4, 4);
        at += 12 + static_cast<qsizetype>(length);
    }
    return types;
}

// The screenshots in docs/ show the window as it draws those screens now, at its own size and
// with no virtual canvas or offset around it (a viewer would show the empty margin).
TEST(Screenshots, MatchWhatTheWindowDrawsNow) {
    for (const auto& screen : skitter::screens::draw()) {
        const QString path = QStringLiteral(SKITTER_DOCS_DIR "/") + screen.file;
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "missing" << redraw;
        const QByteArray png = file.readAll();
        for (const std::string& type : chunks(png)) {
            EXPECT_TRUE(type != "oFFs" && type != "vpAg" && type != "caNv")
                << "the file carries a canvas or offset chunk " << type << redraw;
        }
        const QImage committed = QImage::fromData(png).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(screen.image.size(), QSize(969, 609));
        EXPECT_TRUE(committed == screen.image)
            << "the committed picture no longer matches the window's rendering" << redraw;
    }
}

} // namespace
