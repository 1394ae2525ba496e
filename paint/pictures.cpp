// SPDX-License-Identifier: MIT
#include "paint/pictures.h"
#include "paint/fatal.h"
#include "paint/palette.h"

#include <QPixmap>
#include <QString>

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace skitter::pictures {
namespace {

// The sprites are drawn here as pixel art, one character per pixel. '.' is black; every other
// character is looked up in the legend that comes with the art.
struct Ink {
    char key;
    QRgb colour;
};

using Art = std::span<const std::string_view>;

using palette::black;
using palette::cyan;
using palette::red;
using palette::silver;
using palette::skin;
using palette::white;

// clang-format off
constexpr std::array<std::string_view, 7> ball_art{
    "..###..",
    ".#####.",
    "#######",
    "#######",
    "#######",
    ".#####.",
    "..###..",
};

constexpr std::array<std::string_view, 7> north_arrow_art{
    "...#...",
    "..###..",
    ".#.#.#.",
    "...#...",
    "...#...",
    "...#...",
    "...#...",
};

constexpr std::array<std::string_view, 7> north_east_arrow_art{
    ".......",
    "..####.",
    "....##.",
    "...#.#.",
    "..#..#.",
    ".#.....",
    "#......",
};

// k skin, c cyan shirt, s silver trousers, w white shoes.
constexpr std::array<std::string_view, 14> player_art{
    ".....kkkk.....",
    ".....kkkk.....",
    "......kk......",
    "....cccccc....",
    "..cccccccccc..",
    ".cc..cccc..cc.",
    "kk...cccc...kk",
    ".....cccc.....",
    "....ssssss....",
    "...ssssssss...",
    "..sss....sss..",
    "..ss......ss..",
    ".ww........ww.",
    ".ww........ww.",
};
// clang-format on

constexpr std::array<Ink, 4> player_legend{{
    {'k', skin},
    {'c', cyan},
    {'s', silver},
    {'w', white},
}};

QRgb inkFor(char key, std::span<const Ink> legend) {
    for (const Ink& ink : legend) {
        if (ink.key == key) return ink.colour;
    }
    throw PictureError(
        QString(
            QStringLiteral("sprite art uses the character '%1', which its legend does not define")
                .arg(QLatin1Char(key)))
            .toStdString());
}

QImage draw(Art art, std::span<const Ink> legend) {
    const auto height = static_cast<int>(art.size());
    const auto width = static_cast<int>(art.front().size());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(black);
    for (int y = 0; y < height; ++y) {
        const std::string_view row = art[static_cast<std::size_t>(y)];
        if (static_cast<int>(row.size()) != width)
            throw PictureError(
                QString(QStringLiteral("sprite art row %1 is ragged").arg(y)).toStdString());
        for (int x = 0; x < width; ++x) {
            const char key = row[static_cast<std::size_t>(x)];
            if (key != '.') image.setPixel(x, y, inkFor(key, legend));
        }
    }
    return image;
}

// Only two arrows are drawn; the other six markers are these turned in quarter turns.
QImage quarterTurnClockwise(const QImage& source) {
    QImage turned(source.height(), source.width(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            turned.setPixel(source.height() - 1 - y, x, source.pixel(x, y));
        }
    }
    return turned;
}

void checkIndex(const char* what, int index, int count) {
    if (index < 0 || index >= count) {
        throw PictureError(QString(QStringLiteral("no %1 picture %2: there are %3, numbered from 0")
                                       .arg(QLatin1String(what))
                                       .arg(index)
                                       .arg(count))
                               .toStdString());
    }
}

// A picture that is missing from the resource is a broken build; stop at once and say which.
QImage loadPicture(const char* path, QSize size) {
    QImage image(QString::fromLatin1(path));
    if (image.isNull()) {
        throw PictureError(
            QString(QStringLiteral("the picture %1 is missing from the program's resources")
                        .arg(QLatin1String(path)))
                .toStdString());
    }
    if (image.size() != size) {
        throw PictureError(
            QString(QStringLiteral("the picture %1 is %2x%3 pixels, but the window needs %4x%5")
                        .arg(QLatin1String(path))
                        .arg(image.width())
                        .arg(image.height())
                        .arg(size.width())
                        .arg(size.height()))
                .toStdString());
    }
    return image;
}

} // namespace

QImage ball(int colourBlock) {
    static const std::array<QImage, palette::ball_colours.size()> balls = [] {
        std::array<QImage, palette::ball_colours.size()> drawn;
        for (std::size_t block = 0; block < drawn.size(); ++block) {
            const std::array<Ink, 1> legend{{{'#', palette::ball_colours[block]}}};
            drawn[block] = draw(ball_art, legend);
        }
        return drawn;
    }();
    checkIndex("ball", colourBlock, static_cast<int>(balls.size()));
    return balls[static_cast<std::size_t>(colourBlock)];
}

QImage marker(int slot) {
    static const std::array<QImage, 8> markers = [] {
        constexpr std::array<Ink, 1> legend{{{'#', white}}};
        // Even slots are the north arrow, odd ones the north-east arrow; every second slot
        // adds a quarter turn.
        const std::array<QImage, 2> arrows{draw(north_arrow_art, legend),
                                           draw(north_east_arrow_art, legend)};
        std::array<QImage, 8> drawn;
        for (std::size_t k = 0; k < drawn.size(); ++k) {
            QImage arrow = arrows[k % 2];
            for (std::size_t turn = 0; turn < k / 2; ++turn)
                arrow = quarterTurnClockwise(arrow);
            drawn[k] = arrow;
        }
        return drawn;
    }();
    checkIndex("marker", slot, static_cast<int>(markers.size()));
    return markers[static_cast<std::size_t>(slot)];
}

QImage player() {
    static const QImage figure = draw(player_art, player_legend);
    return figure;
}

QImage wreck() {
    // Made from the figure itself so the two can never drift apart.
    static const QImage red_figure = [] {
        QImage figure = player();
        for (int y = 0; y < figure.height(); ++y) {
            for (int x = 0; x < figure.width(); ++x) {
                if (figure.pixel(x, y) != black) figure.setPixel(x, y, red);
            }
        }
        return figure;
    }();
    return red_figure;
}

QImage banner() {
    static const QImage title =
        loadPicture(":/assets/banner.png", QSize(679, 69)).convertToFormat(QImage::Format_RGB32);
    return title;
}

QIcon windowIcon() {
    // Every size that is installed for the desktop, so that a task bar or a switcher at any
    // density picks a drawn size rather than scaling 32 up.
    QIcon icon;
    for (const int size : window_icon_sizes) {
        const QByteArray name = ":/assets/icon" + QByteArray::number(size) + ".png";
        icon.addPixmap(QPixmap::fromImage(loadPicture(name.constData(), QSize(size, size))));
    }
    return icon;
}

} // namespace skitter::pictures
