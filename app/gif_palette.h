// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

namespace skitter {

// The 256 colours of a GIF clip: every colour the window paints with, exact (the field's
// colours, the captions', the buttons' faces and bevels), then the blends between each caption
// colour and the ground it stands on, which the captions' smoothed edges take, and a coarse
// cube for the banner's shading. A pixel takes the nearest of them.
class GifPalette {
  public:
    GifPalette();

    // The palette as GIF frames take it: 0xAARRGGBB.
    [[nodiscard]] const std::array<std::uint32_t, 256>& colours() const { return colours_; }
    // Each pixel of `image` (RGB32) as its index, into rows of `stride` bytes.
    void map(const QImage& image, std::uint8_t* out, int stride);

  private:
    [[nodiscard]] std::uint8_t nearest(std::uint32_t rgb) const;

    std::array<std::uint32_t, 256> colours_{};
    // The index of every 24-bit colour met so far, worked out at its first meeting.
    std::vector<std::uint8_t> index_;
    std::vector<std::uint64_t> known_;
};

} // namespace skitter
