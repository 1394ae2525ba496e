// SPDX-License-Identifier: MIT
// What the window shows: the border, the square, the ball rows, the button faces, sprites
// pixel for pixel, and captions that fit their boxes.
#include "paint/fonts.h"
#include "paint/layout.h"
#include "paint/pictures.h"
#include "window_fixture.h"

#include <QFontMetrics>
#include <QPushButton>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace skitter {
namespace {

class WhatTheWindowShows : public WindowFixture {};

// The ball colours of paint/palette.h, written out here so that a change there is seen.
const QColor block_colour[8] = {{255, 255, 0}, {0, 255, 0},   {248, 191, 36}, {255, 0, 255},
                                {255, 0, 0},   {172, 79, 10}, {0, 255, 255},  {0, 0, 255}};

TEST_F(WhatTheWindowShows, TheYellowBorderAndTheRedSquareAtItsTitlePlace) {
    const QImage img = frame();
    const QColor yellow(255, 255, 0);
    const QColor red(255, 0, 0);
    for (QPoint p : {QPoint(32, 300), QPoint(936, 300), QPoint(500, 120), QPoint(500, 560),
                     QPoint(32, 120), QPoint(936, 560)}) {
        EXPECT_EQ(img.pixelColor(p), yellow) << p.x() << "," << p.y();
    }
    EXPECT_EQ(img.pixelColor(33, 300), QColor(Qt::black));
    for (QPoint p : {QPoint(296, 490), QPoint(336, 490), QPoint(316, 472), QPoint(316, 512)}) {
        EXPECT_EQ(img.pixelColor(p), red) << p.x() << "," << p.y();
    }
    EXPECT_EQ(img.pixelColor(316, 490), QColor(Qt::black));
}

// The colour seen at the centre of each row of the ball formation, top down.
std::vector<QColor> formationRows(const QImage& img) {
    std::vector<QColor> rows;
    for (int row = 0; row < 8; ++row)
        rows.push_back(img.pixelColor(320 + 3, 184 + 8 * row + 3));
    return rows;
}

TEST_F(WhatTheWindowShows, BallRowsAsTheWindowOpensAndAfterNewGame) {
    std::vector<QColor> opening;
    for (int block : {0, 7, 1, 3, 2, 4, 5, 6})
        opening.push_back(block_colour[block]);
    EXPECT_EQ(formationRows(frame()), opening);

    start();
    runOutTheVisitTime();
    press(Qt::Key_Space);
    EXPECT_EQ(formationRows(frame()), std::vector<QColor>(block_colour, block_colour + 8));
}

struct ButtonFace {
    const char* name;
    QPushButton* (WindowProbe::*button)() const;
    const char* caption;
    QColor colour;
};

void PrintTo(const ButtonFace& f, std::ostream* os) {
    *os << f.name;
}

class ButtonFaces : public WindowFixture, public ::testing::WithParamInterface<ButtonFace> {
  protected:
    // The button's part of a frame of the window, with the button shown.
    QImage look() {
        QPushButton* b = (probe(w).*GetParam().button)();
        return frame().copy(b->geometry());
    }

    // Whether every pixel of the box is the face colour.
    bool flat(const QImage& img, const QRect& box) const {
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                if (img.pixelColor(x, y) != GetParam().colour) return false;
            }
        }
        return true;
    }

    // The smallest box holding every pixel off the face colour inside the bevel.
    QRect offFace(const QImage& img) const {
        QRect box;
        for (int y = 2; y < img.height() - 2; ++y) {
            for (int x = 2; x < img.width() - 2; ++x) {
                if (img.pixelColor(x, y) != GetParam().colour) box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

    static int lightness(const QImage& img, int y) {
        int sum = 0;
        for (int x = 0; x < img.width(); ++x)
            sum += img.pixelColor(x, y).lightness();
        return sum / img.width();
    }
};

TEST_P(ButtonFaces, AreFlatInTheirColourAtRestPressedAndFocused) {
    if (GetParam().button == &WindowProbe::newGameButton) {
        start();
        runOutTheVisitTime();
    }
    QPushButton* b = (probe(w).*GetParam().button)();
    EXPECT_EQ(b->text(), GetParam().caption);
    ASSERT_TRUE(b->hasFocus());
    const QImage focused = look();
    b->clearFocus();
    const QImage rest = look();
    b->setDown(true);
    const QImage pressed = look();
    b->setDown(false);

    // Left of the caption the face is nothing but its colour, inside the bevel and the focus mark.
    const QRect left(2, 2, 40, rest.height() - 4);
    EXPECT_TRUE(flat(rest, left));
    EXPECT_TRUE(flat(pressed, left));
    EXPECT_TRUE(flat(focused, left.adjusted(6, 6, 0, -6)));

    // Pressed, the bevel turns over and the caption moves down and right by a pixel.
    EXPECT_LT(lightness(pressed, 0), lightness(rest, 0));
    EXPECT_GT(lightness(pressed, rest.height() - 1), lightness(rest, rest.height() - 1));
    const QRect caption = offFace(rest);
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_EQ(offFace(pressed), caption.translated(1, 1));

    // Focused, a dark mark stands around the caption.
    const QRect marked = offFace(focused);
    EXPECT_TRUE(marked.contains(caption.adjusted(-3, -3, 3, 3))) << "mark around the caption";
    int darkest = 255;
    for (int y = marked.top(); y <= marked.bottom(); ++y)
        darkest = std::min(darkest, focused.pixelColor(marked.left(), y).lightness());
    EXPECT_LT(darkest, 64);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ButtonFaces,
    ::testing::Values(ButtonFace{"Start", &WindowProbe::startButton, "&Start", {255, 255, 0}},
                      ButtonFace{
                          "NewGame", &WindowProbe::newGameButton, "&New game", {0, 255, 0}}));

TEST_F(WhatTheWindowShows, SpritesAreDrawnPixelForPixelAtTheirPlaces) {
    const QImage img = frame();
    EXPECT_EQ(img.copy(7080 / 15, 4920 / 15, 14, 14), pictures::player());
    EXPECT_EQ(img.copy(4800 / 15, 2760 / 15, 7, 7), pictures::ball(0));
    // Ball 319 (blue, row 1 as the window opens) at the end of its row.
    EXPECT_EQ(img.copy(9480 / 15, 2880 / 15, 7, 7), pictures::ball(7));
    EXPECT_EQ(img.copy(2280 / 15, 120 / 15, 679, 69), pictures::banner());
}

TEST_F(WhatTheWindowShows, TheWreckCoversThePlayersPlaceAtTheEnd) {
    start();
    runOutTheVisitTime();
    const Sprite& wreck = w.game().Imgkuollut;
    EXPECT_EQ(frame().copy(layout::px(wreck.left), layout::px(wreck.top), 14, 14),
              pictures::wreck());
}

TEST(Captions, FitTheirBoxesInARealBlackFace) {
    struct Case {
        layout::LabelLook look;
        std::string widest;
    };
    std::vector<Case> cases;
    const Frmskitter g;
    // The value labels at their widest; the others with their own captions.
    const std::vector<std::pair<Label Frmskitter::*, std::string>> widestNumber{
        {&Frmskitter::Lblscore2, " 32767"},
        {&Frmskitter::Lblhigh2, " 32767"},
        {&Frmskitter::Lblballs2, " 320"},
        {&Frmskitter::Lblvat2, " 30"}};
    const auto add = [&](const layout::GameLabel& l) {
        std::string caption = (g.*l.label).caption;
        for (const auto& [label, widest] : widestNumber) {
            if (label == l.label) caption = widest;
        }
        cases.push_back({l.look, caption});
    };
    for (const auto& l : layout::status_labels_back)
        add(l);
    for (const auto& l : layout::balls_labels)
        add(l);
    for (const auto& l : {layout::teksti, layout::vatxt, layout::vatxt2, layout::pause})
        add(l);
    cases.push_back({layout::credit_left.look, layout::credit_left.text});
    cases.push_back({layout::credit_right.look, layout::credit_right.text});

    for (const Case& c : cases) {
        const QFont font = fonts::forFace(c.look.face);
        if (c.look.face != layout::Face::plain) {
            EXPECT_TRUE(fonts::isBlackFace(font)) << c.widest;
        }
        const QFontMetrics metrics(font);
        const QRect needed = metrics.boundingRect(QString::fromStdString(c.widest));
        EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(c.widest)), c.look.rect.width())
            << c.widest;
        EXPECT_LE(needed.height(), c.look.rect.height()) << c.widest;
    }
}

} // namespace
} // namespace skitter
