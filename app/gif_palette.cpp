// SPDX-License-Identifier: MIT
#include "app/gif_palette.h"

#include "paint/layout.h"
#include "paint/palette.h"

#include <QColor>

#include <algorithm>
#include <array>
#include <cstddef>

namespace skitter {

namespace {

// Builds a fixed 256-entry palette once, then turns image rows into palette indices. The
// constructor fills the colours in order of importance; map() asks nearest() for a colour only at
// its first meeting and keeps the answer in a table with one byte per 24-bit colour, so later
// frames reuse it.
constexpr std::size_t colour_count = std::size_t{1} << 24;

// The key panel's focus frame, and the dark inner bevel of each button's face.
constexpr QRgb key_panel_frame = qRgb(64, 64, 64);

// Squared, so no root is needed: the largest result, 3 * 255 * 255 = 195075, fits an int. Alpha is
// ignored, and 0 means an exact match.
int distance(QRgb a, QRgb b) {
    const int r = qRed(a) - qRed(b);
    const int g = qGreen(a) - qGreen(b);
    const int bl = qBlue(a) - qBlue(b);
    return r * r + g * g + bl * bl;
}

} // namespace

GifPalette::GifPalette() : index_(colour_count), known_(colour_count / 64) {
    std::vector<QRgb> list;
    const auto add = [&list](QRgb c) {
        c |= 0xff000000U;
        // Earlier colours win: a duplicate is dropped, and so is whatever comes after the 256th,
        // which keeps the copy into colours_ within bounds.
        if (list.size() < 256 && std::find(list.begin(), list.end(), c) == list.end())
            list.push_back(c);
    };
    using namespace palette;
    for (const QRgb c : {black, white, red, yellow, green, cyan, blue, magenta, amber, brown, skin,
                         silver, key_panel_frame})
        add(c);
    const std::array<QRgb, 2> faces{layout::yellow, layout::green};
    for (const QRgb face : faces)
        add(QColor(face).darker(200).rgb());
    // Smoothed text: each caption colour over black, and black captions over the faces.
    const std::array<QRgb, 8> inks{red, white, yellow, cyan, green, silver, faces[0], faces[1]};
    constexpr int steps = 16;
    for (const QRgb ink : inks) {
        // Steps 0 and 16 are left out, being black and the ink itself. A channel of 255 gives 127
        // at k = 8.
        for (int k = 1; k < steps; ++k) {
            add(qRgb(qRed(ink) * k / steps, qGreen(ink) * k / steps, qBlue(ink) * k / steps));
        }
    }
    // The rest: an even cube, for whatever else the banner shades with.
    for (int r = 0; r < 5; ++r) {
        for (int g = 0; g < 5; ++g) {
            for (int b = 0; b < 4; ++b)
                add(qRgb(r * 255 / 4, g * 255 / 4, b * 255 / 3));
        }
    }
    std::copy(list.begin(), list.end(), colours_.begin());
    // At most 13 + 2 + 120 + 100 = 235 entries are filled above; the rest repeat the first.
    for (std::size_t k = list.size(); k < colours_.size(); ++k)
        colours_[k] = list.front();
}

std::uint8_t GifPalette::nearest(std::uint32_t rgb) const {
    std::size_t best = 0;
    int best_distance = distance(rgb, colours_[0]);
    // Ties keep the lowest index, so the repeated filler at the end is never chosen.
    for (std::size_t k = 1; k < colours_.size() && best_distance > 0; ++k) {
        const int d = distance(rgb, colours_[k]);
        if (d < best_distance) {
            best = k;
            best_distance = d;
        }
    }
    return static_cast<std::uint8_t>(best);
}

void GifPalette::map(const QImage& image, std::uint8_t* out, int stride) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* to = out + static_cast<std::ptrdiff_t>(y) * stride;
        // Most of a frame is long runs of one colour.
        std::uint32_t last = ~0U;
        // No masked pixel equals ~0U, so each row's first pixel always does a lookup.
        std::uint8_t last_index = 0;
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t rgb = row[x] & 0xffffffU;
            if (rgb != last) {
                last = rgb;
                // One bit per colour, since 0 is a valid index and cannot mark an empty slot:
                // colour 65 is bit 1 of word 1.
                if ((known_[rgb / 64] >> (rgb % 64) & 1U) == 0) {
                    index_[rgb] = nearest(rgb);
                    known_[rgb / 64] |= std::uint64_t{1} << (rgb % 64);
                }
                last_index = index_[rgb];
            }
            to[x] = last_index;
        }
    }
}

} // namespace skitter
