// SPDX-License-Identifier: MIT
#pragma once

#include "game/frmskitter.h"
#include "paint/palette.h"

#include <QColor>
#include <QRect>

#include <array>

// Where the window puts what the game holds, in twips, and how each label looks.
namespace skitter::layout {

inline constexpr int twips_per_pixel = 15;
inline constexpr int client_width_px = 969;
inline constexpr int client_height_px = 609;

constexpr int px(float twips) {
    return static_cast<int>(twips) / twips_per_pixel;
}
constexpr QRect pxRect(int left, int top, int width, int height) {
    return {left / twips_per_pixel, top / twips_per_pixel, width / twips_per_pixel,
            height / twips_per_pixel};
}

inline constexpr int ball_px = 7;
inline constexpr int marker_px = 7;
inline constexpr int figure_px = 14;

enum class Align { left, right, centre };
enum class Face { heavy12pt, heavy14pt, heavy14ptItalic, plain };

struct LabelLook {
    QRect rect; // pixels
    QColor colour;
    Align align;
    Face face;
};

using palette::cyan;
using palette::green;
using palette::red;
using palette::white;
using palette::yellow;

struct GameLabel {
    Label Frmskitter::*label;
    LabelLook look;
};

// tests/ending_test.sh tells the screens apart by colours in fixed pixel boxes inside four of
// these places: Lblscore1 (red), Lblpause (cyan), Cmdstart (yellow) and Cmdnew (green). Moving
// or recolouring one of them means moving its box there too.

// The status-row labels that lie behind the markers, in painting order from back to front.
inline const std::array<GameLabel, 6> status_labels_back{{
    {&Frmskitter::Lblvat1, {pxRect(6600, 1320, 2655, 375), red, Align::right, Face::heavy12pt}},
    // ending_test.sh: score_caption
    {&Frmskitter::Lblscore1, {pxRect(480, 1320, 975, 375), red, Align::right, Face::heavy12pt}},
    {&Frmskitter::Lblvat2, {pxRect(9240, 1320, 975, 375), red, Align::left, Face::heavy12pt}},
    {&Frmskitter::Lblscore2, {pxRect(1440, 1320, 1335, 375), red, Align::left, Face::heavy12pt}},
    {&Frmskitter::Lblhigh1, {pxRect(11040, 1320, 1695, 375), red, Align::right, Face::heavy12pt}},
    {&Frmskitter::Lblhigh2, {pxRect(12720, 1320, 1335, 375), red, Align::left, Face::heavy12pt}},
}};

// The ball counter lies in front of nearly everything, back to front.
inline const std::array<GameLabel, 2> balls_labels{{
    {&Frmskitter::Lblballs1, {pxRect(4200, 1320, 855, 375), red, Align::right, Face::heavy12pt}},
    {&Frmskitter::Lblballs2, {pxRect(5040, 1320, 735, 375), red, Align::left, Face::heavy12pt}},
}};

inline const GameLabel teksti{
    &Frmskitter::Lblteksti, {pxRect(2760, 3840, 9015, 375), white, Align::centre, Face::heavy12pt}};
inline const GameLabel vatxt{&Frmskitter::Lblvatxt,
                             {pxRect(5160, 7080, 4815, 255), yellow, Align::centre, Face::plain}};
inline const GameLabel vatxt2{&Frmskitter::Lblvatxt2,
                              {pxRect(5520, 7320, 4455, 255), yellow, Align::left, Face::plain}};
// ending_test.sh: paused_label
inline const GameLabel pause{&Frmskitter::Lblpause,
                             {pxRect(6600, 8520, 1335, 375), cyan, Align::left, Face::heavy14pt}};

// The two credit labels belong to the window alone; the game never touches them.
struct CreditLabel {
    const char* text;
    LabelLook look;
};
inline const CreditLabel credit_left{
    "Skitterblaster \u201926",
    {pxRect(480, 8520, 2295, 495), green, Align::left, Face::heavy14ptItalic}};
inline const CreditLabel credit_right{
    "Built with C++20 and Qt 6",
    {pxRect(10200, 8520, 3855, 495), green, Align::left, Face::heavy14ptItalic}};

inline const QRect banner_rect = pxRect(2280, 120, 10185, 1035);
inline const QRect cmdstart_rect = pxRect(4080, 5880, 6255, 495); // ending_test.sh: start_face
inline const QRect cmdnew_rect = pxRect(4680, 8520, 5055, 375);   // ending_test.sh: new_game_face
inline const QRect pic1_rect = pxRect(9840, 8520, 255, 255);

} // namespace skitter::layout
