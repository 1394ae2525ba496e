// SPDX-License-Identifier: MIT
#include "paint/fatal.h"
#include "paint/pictures.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace pictures = skitter::pictures;

constexpr QRgb black = qRgb(0, 0, 0);
constexpr QRgb white = qRgb(255, 255, 255);
constexpr QRgb red = qRgb(255, 0, 0);
constexpr QRgb yellow = qRgb(255, 255, 0);
constexpr QRgb green = qRgb(0, 255, 0);
constexpr QRgb amber = qRgb(248, 191, 36);
constexpr QRgb magenta = qRgb(255, 0, 255);
constexpr QRgb brown = qRgb(172, 79, 10);
constexpr QRgb cyan = qRgb(0, 255, 255);
constexpr QRgb blue = qRgb(0, 0, 255);
constexpr QRgb orange = qRgb(255, 128, 0);
constexpr QRgb skin = qRgb(236, 210, 186);
constexpr QRgb silver = qRgb(192, 192, 192);
constexpr QRgb grey = qRgb(128, 128, 128);

// The expected sprites are written as coordinates, not as art, so that a slip in one form
// does not hide a slip in the other. Every pixel not listed must be black.
using Pixels = std::map<std::pair<int, int>, QRgb>; // (column, row) -> colour

struct Span {
    int row;
    int first; // columns first..last
    int last;
};

struct Point {
    int column;
    int row;
};

// Adds the spans in one colour to the picture.
Pixels& paint(Pixels& pixels, QRgb colour, const std::vector<Span>& spans) {
    for (const Span& span : spans) {
        for (int column = span.first; column <= span.last; ++column) {
            pixels[{column, span.row}] = colour;
        }
    }
    return pixels;
}

Pixels fromPoints(const std::vector<Point>& points, QRgb colour) {
    Pixels pixels;
    for (const Point& point : points)
        pixels[{point.column, point.row}] = colour;
    return pixels;
}

Pixels recoloured(Pixels pixels, QRgb colour) {
    for (auto& [place, pixel_colour] : pixels)
        pixel_colour = colour;
    return pixels;
}

Pixels ballDisc(QRgb colour) {
    Pixels disc;
    return paint(disc, colour,
                 {{0, 2, 4}, {1, 1, 5}, {2, 0, 6}, {3, 0, 6}, {4, 0, 6}, {5, 1, 5}, {6, 2, 4}});
}

const std::vector<Point> north_arrow{{3, 0}, {2, 1}, {3, 1}, {4, 1}, {1, 2}, {3, 2},
                                     {5, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}};
const std::vector<Point> north_east_arrow{{2, 1}, {3, 1}, {4, 1}, {5, 1}, {4, 2}, {5, 2},
                                          {3, 3}, {5, 3}, {2, 4}, {5, 4}, {1, 5}, {0, 6}};
// The north arrow upside down: the head on the bottom row.
const std::vector<Point> south_arrow{{3, 0}, {3, 1}, {3, 2}, {3, 3}, {1, 4}, {3, 4},
                                     {5, 4}, {2, 5}, {3, 5}, {4, 5}, {3, 6}};

const Pixels player_figure = [] {
    Pixels figure;
    paint(figure, skin, {{0, 5, 8}, {1, 5, 8}, {2, 6, 7}, {6, 0, 1}, {6, 12, 13}});
    paint(figure, cyan,
          {{3, 4, 9}, {4, 2, 11}, {5, 1, 2}, {5, 5, 8}, {5, 11, 12}, {6, 5, 8}, {7, 5, 8}});
    paint(figure, silver,
          {{8, 4, 9}, {9, 3, 10}, {10, 2, 4}, {10, 9, 11}, {11, 2, 3}, {11, 10, 11}});
    paint(figure, white, {{12, 1, 2}, {12, 11, 12}, {13, 1, 2}, {13, 11, 12}});
    return figure;
}();

QString hex(QRgb colour) {
    return QColor(colour).name();
}

// Reports every wrong pixel, so a failure shows where the picture is off.
void expectPicture(const QImage& image, QSize size, const Pixels& expected) {
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    ASSERT_EQ(image.size(), size);
    std::string wrong;
    for (int row = 0; row < size.height(); ++row) {
        for (int column = 0; column < size.width(); ++column) {
            const auto listed = expected.find({column, row});
            const QRgb want = listed == expected.end() ? black : listed->second;
            const QRgb got = image.pixel(column, row);
            if (got != want) {
                wrong += QStringLiteral(" (%1,%2) is %3 not %4;")
                             .arg(column)
                             .arg(row)
                             .arg(hex(got), hex(want))
                             .toStdString();
            }
        }
    }
    EXPECT_EQ(wrong, "");
}

int colouredPixels(const QImage& image) {
    int count = 0;
    for (int row = 0; row < image.height(); ++row) {
        for (int column = 0; column < image.width(); ++column) {
            if (image.pixel(column, row) != black) ++count;
        }
    }
    return count;
}

TEST(SpriteTest, MatchesItsPixelTable) {
    struct Case {
        const char* name;
        QImage image;
        QSize size;
        Pixels expected;
        int coloured;
    };
    const std::vector<Case> cases{
        {"ball", pictures::ball(0), {7, 7}, ballDisc(yellow), 37},
        {"north marker", pictures::marker(0), {7, 7}, fromPoints(north_arrow, white), 11},
        {"north-east marker", pictures::marker(1), {7, 7}, fromPoints(north_east_arrow, white), 12},
        {"marker 4 points south", pictures::marker(4), {7, 7}, fromPoints(south_arrow, white), 11},
        {"player", pictures::player(), {14, 14}, player_figure, 78},
        {"wreck", pictures::wreck(), {14, 14}, recoloured(player_figure, red), 78},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<int>(c.expected.size()), c.coloured);
        EXPECT_EQ(colouredPixels(c.image), c.coloured);
        expectPicture(c.image, c.size, c.expected);
    }
}

TEST(SpriteTest, BallColourChangesEveryFortyBalls) {
    const std::vector<std::pair<int, QRgb>> cases{
        {0, yellow},  {39, yellow},   {40, green}, {79, green},  {80, amber},
        {119, amber}, {120, magenta}, {160, red},  {200, brown}, {240, cyan},
        {279, cyan},  {280, blue},    {319, blue},
    };
    for (const auto& [ball, colour] : cases) {
        SCOPED_TRACE(testing::Message() << "ball " << ball);
        expectPicture(pictures::ball(ball / 40), {7, 7}, ballDisc(colour));
    }
}

// Each marker is one of the two drawn arrows turned about the centre pixel (3, 3) so that its
// own direction lands on the compass direction of the slot.
TEST(SpriteTest, MarkerSlotShowsTheDirectionOfCodeSlotPlusOne) {
    struct Case {
        int slot;
        const char* direction; // of code slot + 1
        int dx;                // screen columns grow right, rows grow down
        int dy;
    };
    const std::vector<Case> cases{
        {0, "north", 0, -1},     {1, "north-east", 1, -1},  {2, "east", 1, 0},
        {3, "south-east", 1, 1}, {4, "south", 0, 1},        {5, "south-west", -1, 1},
        {6, "west", -1, 0},      {7, "north-west", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        const bool diagonal = c.slot % 2 == 1;
        const std::vector<Point>& arrow = diagonal ? north_east_arrow : north_arrow;
        const int bx = diagonal ? 1 : 0; // the direction the drawn arrow points
        const int by = -1;
        const int norm = bx * bx + by * by;
        // The rotation [[cos, -sin], [sin, cos]] that carries (bx, by) onto (dx, dy).
        const int cosine = (bx * c.dx + by * c.dy) / norm;
        const int sine = (bx * c.dy - by * c.dx) / norm;
        std::vector<Point> turned;
        for (const Point& p : arrow) {
            const int x = p.column - 3;
            const int y = p.row - 3;
            turned.push_back({3 + cosine * x - sine * y, 3 + sine * x + cosine * y});
        }
        expectPicture(pictures::marker(c.slot), {7, 7}, fromPoints(turned, white));
    }
}

TEST(SpriteTest, PicturesOutsideTheirRangeAreRefusedWithTheirReason) {
    // Handed to the caller, which ends the program from the event thread (fatal()).
    const auto reason = [](auto&& picture) -> std::string {
        try {
            picture();
        } catch (const skitter::PictureError& error) {
            return error.what();
        }
        return "no error";
    };
    EXPECT_EQ(reason([] { return pictures::ball(8); }),
              "no ball picture 8: there are 8, numbered from 0");
    EXPECT_EQ(reason([] { return pictures::ball(-1); }),
              "no ball picture -1: there are 8, numbered from 0");
    EXPECT_EQ(reason([] { return pictures::marker(8); }),
              "no marker picture 8: there are 8, numbered from 0");
}

void sayLastWords() noexcept {
    std::fputs("last words\n", stderr);
}

TEST(SpriteTest, AFatalFaultSaysItsLineRunsTheLastWordsAndEndsWithStatus1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One line and status 1, as a failure at start ends the program: no abort, no core file.
    EXPECT_EXIT(
        {
            skitter::atFatal(&sayLastWords);
            skitter::fatal(QStringLiteral("no ball picture 8"));
        },
        ::testing::ExitedWithCode(1), "(^|\n)skitterblaster: no ball picture 8\nlast words\n$");
}

// One letter of the banner: the columns between two all-black columns.
struct Letter {
    int first_column = 0;
    int last_column = 0;
    int top = 0;
    int bottom = 0;
    QRgb brightest = black;
};

int brightness(QRgb colour) {
    return qRed(colour) + qGreen(colour) + qBlue(colour);
}

// Splits the banner at its all-black columns. A letter's edges are smoothed into the black, so
// its brightest pixel is its own colour.
std::vector<Letter> lettersOf(const QImage& banner) {
    std::vector<Letter> letters;
    bool in_letter = false;
    for (int column = 0; column < banner.width(); ++column) {
        bool lit = false;
        for (int row = 0; row < banner.height(); ++row) {
            const QRgb pixel = banner.pixel(column, row);
            if (pixel == black) continue;
            if (!in_letter) letters.push_back({column, column, row, row, pixel});
            in_letter = lit = true;
            Letter& letter = letters.back();
            letter.last_column = column;
            letter.top = std::min(letter.top, row);
            letter.bottom = std::max(letter.bottom, row);
            if (brightness(pixel) > brightness(letter.brightest)) letter.brightest = pixel;
        }
        in_letter = lit;
    }
    return letters;
}

TEST(BannerTest, IsTheTitleInFourteenLettersAlternatelyHighAndLow) {
    const QImage banner = pictures::banner();
    ASSERT_EQ(banner.size(), QSize(679, 69));
    EXPECT_EQ(banner.format(), QImage::Format_RGB32);

    const std::vector<QRgb> colours{magenta, orange, cyan,   yellow, blue, green, magenta,
                                    orange,  cyan,   yellow, red,    red,  red,   red};
    const std::vector<Letter> letters = lettersOf(banner);
    ASSERT_EQ(letters.size(), colours.size());
    EXPECT_EQ(letters.front().first_column, 14);
    EXPECT_EQ(letters.back().last_column, 667);
    for (std::size_t i = 0; i < letters.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "letter " << i + 1);
        const bool high = i % 2 == 0;
        EXPECT_EQ(letters[i].top, high ? 13 : 21);
        EXPECT_EQ(letters[i].bottom, high ? 49 : 57);
        EXPECT_EQ(hex(letters[i].brightest), hex(colours[i]));
    }
}

TEST(IconTest, IsAnOutlinedCheckerboardBallOnTransparency) {
    struct Case {
        int size;
        bool shadow;
    };
    const QIcon icon = pictures::windowIcon();
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    for (const Case& c : std::vector<Case>{{32, true}, {16, false}}) {
        SCOPED_TRACE(testing::Message() << c.size << "x" << c.size);
        const QImage image =
            icon.pixmap(QSize(c.size, c.size)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(c.size, c.size));
        const int last = c.size - 1;
        for (const auto& [x, y] :
             std::vector<std::pair<int, int>>{{0, 0}, {last, 0}, {0, last}, {last, last}}) {
            EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << "corner " << x << "," << y;
        }
        // The middle of the face alternates yellow and white.
        const int mid = c.size / 2;
        const QRgb here = image.pixel(mid, mid);
        EXPECT_TRUE(here == yellow || here == white) << hex(here).toStdString();
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{
                 {mid + 1, mid}, {mid - 1, mid}, {mid, mid + 1}, {mid, mid - 1}}) {
            EXPECT_EQ(image.pixel(x, y), here == yellow ? white : yellow);
        }
        QSet<QRgb> colours;
        bool has_shadow = false;
        for (int y = 0; y < c.size; ++y) {
            for (int x = 0; x < c.size; ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) == 0) continue;
                colours.insert(pixel);
                EXPECT_EQ(qAlpha(pixel), 255) << x << "," << y;
                if (pixel == grey) {
                    has_shadow = true;
                    EXPECT_GT(x + y, last) << "shadow off the lower right at " << x << "," << y;
                }
            }
        }
        EXPECT_LE(colours.size() + 1, 16); // and transparency
        EXPECT_TRUE(colours.contains(black)) << "no outline";
        EXPECT_EQ(has_shadow, c.shadow);
    }
}

// The icon theme's larger sizes are the 32 px ball drawn afresh at their size: only the icon's
// own inks (no smoothing from an upscale) and, sampled back down to 32 px, the same outline,
// face and shadow but for a few pixels along the edges.
TEST(IconTest, ThemeSizesAreTheSameBallDrawnLarger) {
    const auto load = [](int size) {
        const QString path = QStringLiteral(SKITTER_ASSETS_DIR "/icon%1.png").arg(size);
        return QImage(path).convertToFormat(QImage::Format_ARGB32);
    };
    // Transparent pixels as one value, and yellow and white as one face: the checks may fall
    // differently at another size.
    const auto ink = [](QRgb pixel) { return qAlpha(pixel) == 0 ? 0 : pixel; };
    const auto part = [&](QRgb pixel) { return ink(pixel) == white ? yellow : ink(pixel); };
    const QSet<QRgb> inks{0, black, yellow, white, grey};
    const QImage small = load(32);
    ASSERT_EQ(small.size(), QSize(32, 32));
    for (const int size : {48, 64, 128, 256}) {
        SCOPED_TRACE(testing::Message() << size << "x" << size);
        const QImage image = load(size);
        ASSERT_EQ(image.size(), QSize(size, size));
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                ASSERT_TRUE(inks.contains(ink(image.pixel(x, y))))
                    << hex(image.pixel(x, y)).toStdString() << " at " << x << "," << y;
            }
        }
        int differing = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QRgb sample = image.pixel((2 * x + 1) * size / 64, (2 * y + 1) * size / 64);
                if (part(sample) != part(small.pixel(x, y))) ++differing;
            }
        }
        EXPECT_LE(differing, 32 * 32 / 20);
    }
}

} // namespace
