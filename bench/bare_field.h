// SPDX-License-Identifier: MIT
#pragma once

// What the bare field clients share: boxes moving in a field of the game's size, drawn into
// 32-bit pixels, and a run of frames at the display's rate with its CPU measured. The clients
// are the floor a frame of the game is measured against: the least a program can do to show
// the same number of moving things in a window of the same size.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bare {

inline constexpr int window_width = 969;
inline constexpr int window_height = 609;
inline constexpr int field_x = 32;
inline constexpr int field_y = 120;
inline constexpr int field_width = 905;
inline constexpr int field_height = 441;
inline constexpr int box_px = 7;

struct Box {
    int x = 0;
    int y = 0;
};

// The moving boxes, each with its own speed, bouncing off the field's edges.
class Boxes {
  public:
    explicit Boxes(int count);
    // One frame's move.
    void step();
    [[nodiscard]] const std::vector<Box>& now() const { return boxes_; }
    [[nodiscard]] std::uint32_t colourOf(std::size_t k) const;

  private:
    std::vector<Box> boxes_;
    std::vector<Box> speeds_;
};

// Erases the boxes at `old` (black) and draws those at `now`, into pixels of `stride` words
// whose (0, 0) is the field's corner.
void redraw(std::uint32_t* pixels, int stride, const Boxes& boxes, const std::vector<Box>& old);

struct Options {
    int boxes = 320;
    double seconds = 5;
    double hz = 60;
    bool damage_boxes = false; // Wayland: damage each box, not the whole field
};
Options parse(int argc, char** argv, const char* name);

// Runs `frame` at the rate for the time, sleeping on a timerfd between frames, and `idle`
// whenever `fd` (if not -1) is readable; then prints the run's table under `title`.
void run(const Options& o, const std::string& title, int fd, const std::function<void()>& frame,
         const std::function<void()>& idle);

} // namespace bare
