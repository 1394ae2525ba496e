// SPDX-License-Identifier: MIT
// Draws the title banner and the ball icon at every size the icon theme has, and writes them
// as PNG files. Run it by hand after changing a picture, then commit the files; the game's
// build only reads them:
//
//   bash scripts/setup pictures
//   cmake --preset release -DSKITTER_BUILD_TOOLS=ON
//   cmake --build --preset release --target make_pictures
//   QT_QPA_PLATFORM=offscreen ./build/release/tools/make_pictures assets
//
// Fonts are loaded from their files, not looked up by name, so the banner does not change with
// what fontconfig happens to offer on the machine.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* serif_file = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
constexpr const char* sans_file = "/usr/share/fonts/truetype/lato/Lato-Black.ttf";

constexpr QSize banner_size{679, 69};
constexpr int lettering_left = 14;   // first column the letters may touch
constexpr int lettering_right = 667; // last column
constexpr int high_top = 13;         // top row of the high letters
constexpr int low_drop = 8;          // the low letters stand this much lower
constexpr int low_bottom = 57;       // bottom row of the low letters
constexpr int letter_height = low_bottom - low_drop - high_top + 1;
constexpr double letter_gap = 5.0; // columns of black between two letters

const QString title = QStringLiteral("SKITTERBLASTER");

// The sizes of the icon theme; 16 and 32 are also the window's icon.
constexpr std::array<int, 6> icon_sizes{16, 32, 48, 64, 128, 256};

// One colour per letter from the left; letters past the end of the list are red.
const std::array<QColor, 10> letter_colours{
    QColor(255, 0, 255), QColor(255, 128, 0), QColor(0, 255, 255), QColor(255, 255, 0),
    QColor(0, 0, 255),   QColor(0, 255, 0),   QColor(255, 0, 255), QColor(255, 128, 0),
    QColor(0, 255, 255), QColor(255, 255, 0),
};
const QColor last_letters_colour(255, 0, 0);

QFont loadFont(const char* file, QFont::Weight weight) {
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (id < 0 || families.isEmpty()) qFatal("Cannot load the font %s", file);
    QFont font(families.front());
    font.setWeight(weight);
    font.setPixelSize(200); // large outlines; every letter is scaled to its box anyway
    return font;
}

QColor colourOf(qsizetype letter) {
    return letter < static_cast<qsizetype>(letter_colours.size())
               ? letter_colours[static_cast<std::size_t>(letter)]
               : last_letters_colour;
}

// The letters alternate between the two faces and between high and low, each one stretched to
// fill its box. Box widths follow the letters' own proportions, so an I stays narrow.
QImage drawBanner(const QFont& serif, const QFont& sans) {
    std::vector<QPainterPath> outlines;
    double natural_width = 0;
    for (qsizetype i = 0; i < title.size(); ++i) {
        QPainterPath outline;
        outline.addText(0, 0, i % 2 == 0 ? serif : sans, QString(title[i]));
        const QRectF bounds = outline.boundingRect();
        natural_width += bounds.width() * letter_height / bounds.height();
        outlines.push_back(outline);
    }
    const double span = lettering_right + 1 - lettering_left;
    const double gaps = letter_gap * static_cast<double>(outlines.size() - 1);
    const double stretch = (span - gaps) / natural_width;

    QImage banner(banner_size, QImage::Format_RGB32);
    banner.fill(Qt::black);
    QPainter painter(&banner);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    double left = lettering_left;
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        const QRectF bounds = outlines[i].boundingRect();
        const double width = bounds.width() * letter_height / bounds.height() * stretch;
        // Whole-pixel box edges keep the outer stems crisp.
        const double box_left = std::round(left);
        const double box_right =
            i + 1 == outlines.size() ? lettering_right + 1 : std::round(left + width);
        const double top = high_top + (i % 2 == 0 ? 0 : low_drop);
        const QRectF box(box_left, top, box_right - box_left, letter_height);

        QTransform fit;
        fit.translate(box.left(), box.top());
        fit.scale(box.width() / bounds.width(), box.height() / bounds.height());
        fit.translate(-bounds.left(), -bounds.top());

        painter.setClipRect(box); // smoothing must not spill past the box
        painter.setBrush(colourOf(static_cast<qsizetype>(i)));
        painter.drawPath(fit.map(outlines[i]));
        left += width + letter_gap;
    }
    return banner;
}

// The ball icon: a black outline round a face of yellow and white in a checkerboard, and from
// 32 pixels up a grey shadow to the lower right. Everything else is transparent. The 16 and 32
// pixel icons are the window's own; the larger ones are the 32 pixel ball drawn afresh at their
// size, outline, checks and shadow growing with it, so they stay crisp rather than blurred.
QImage drawIcon(int size) {
    enum Ink : uint { clear, outline, yellow, white, shadow };
    const bool small = size < 32;
    const double scale = size / 32.0;
    const double radius = small ? 7.8 : 14.2 * scale;
    const double shadow_offset = small ? 0.0 : 2.0 * scale;
    const int cell = std::max(1, static_cast<int>(std::lround(scale))); // check and outline width

    QImage icon(size, size, QImage::Format_Indexed8);
    icon.setColorTable({qRgba(0, 0, 0, 0), qRgb(0, 0, 0), qRgb(255, 255, 0), qRgb(255, 255, 255),
                        qRgb(128, 128, 128)});
    const double centre = (size - shadow_offset) / 2.0;
    const auto inBall = [&](int x, int y, double offset) {
        const double dx = x + 0.5 - centre - offset;
        const double dy = y + 0.5 - centre - offset;
        return dx * dx + dy * dy <= radius * radius;
    };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Ink ink = clear;
            if (inBall(x, y, 0)) {
                const bool edge = !inBall(x - cell, y, 0) || !inBall(x + cell, y, 0) ||
                                  !inBall(x, y - cell, 0) || !inBall(x, y + cell, 0);
                ink = edge ? outline : (x / cell + y / cell) % 2 == 0 ? yellow : white;
            } else if (shadow_offset > 0 && inBall(x, y, shadow_offset)) {
                ink = shadow;
            }
            icon.setPixel(x, y, ink);
        }
    }
    return icon;
}

void save(const QImage& image, const QDir& dir, const std::string& name) {
    const QString path = dir.filePath(QString::fromStdString(name));
    if (!image.save(path, "PNG")) qFatal("Cannot write %s", qPrintable(path));
    std::printf("wrote %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    const QDir dir(args.size() > 1 ? args[1] : QStringLiteral("assets"));
    if (!dir.exists()) qFatal("No such directory: %s", qPrintable(dir.path()));

    const QFont serif = loadFont(serif_file, QFont::Bold);
    const QFont sans = loadFont(sans_file, QFont::Black);
    save(drawBanner(serif, sans), dir, "banner.png");
    for (const int size : icon_sizes) {
        save(drawIcon(size), dir, "icon" + std::to_string(size) + ".png");
    }
    return 0;
}
