// SPDX-License-Identifier: MIT
// Draws the screenshots in docs/ from the real window on the offscreen platform:
//   screenshot DIR   writes DIR/title-screen.png and DIR/play-screen.png
// (`cmake --build --preset release --target screenshots` writes them into docs/).
#include "tools/screens.h"

#include <QApplication>
#include <QDir>
#include <QImageWriter>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshot DIR\n");
        return 2;
    }
    // The window as every player sees it at normal density, whatever this desktop is.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    QApplication app(argc, argv);
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    for (const auto& screen : skitter::screens::draw()) {
        const QString path = dir.filePath(screen.file);
        QImage image = screen.image;
        // No resolution chunk: nothing in the file but the pixels.
        image.setDotsPerMeterX(0);
        image.setDotsPerMeterY(0);
        QImageWriter writer(path, "png");
        writer.setQuality(0); // the smallest file: PNG is lossless whatever the quality
        if (!writer.write(image)) {
            std::fprintf(stderr, "screenshot: cannot write %s: %s\n", qPrintable(path),
                         qPrintable(writer.errorString()));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
