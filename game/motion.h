// SPDX-License-Identifier: MIT
#pragma once

#include "game/field.h"

#include <cstdint>

namespace skitter {

// Ball direction codes, clockwise from north; 0 stands still.
inline constexpr int16_t dir_none = 0;
inline constexpr int16_t dir_n = 1;
inline constexpr int16_t dir_ne = 2;
inline constexpr int16_t dir_e = 3;
inline constexpr int16_t dir_se = 4;
inline constexpr int16_t dir_s = 5;
inline constexpr int16_t dir_sw = 6;
inline constexpr int16_t dir_w = 7;
inline constexpr int16_t dir_nw = 8;

// The code a ball leaves with after it has moved to (left, top): the sixteen wall and corner
// rules, each reading the code as the rules before it left it.
int16_t rebound(int16_t code, float left, float top);

} // namespace skitter
