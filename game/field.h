// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The play field in twips, written once: the grid, the yellow border, and the ranges that the
// balls, the player and the spawn cells keep to. Positions are single-precision floats; the
// rules that compute in 16-bit integers use the integer twins.
namespace skitter {

inline constexpr int16_t grid_step = 120;
inline constexpr float grid_twips = grid_step;

// The border lines; inside them the field is 113 columns by 55 rows of cells.
inline constexpr float field_left = 480;
inline constexpr float field_top = 1800;
inline constexpr float field_right = 14040;
inline constexpr float field_bottom = 8400;
inline constexpr int16_t field_top_step = static_cast<int16_t>(field_top);

// The ends of the ball range: a ball on one of these edges stands at a wall. At the left and top
// its edge lies on the border line; at the right and bottom it stands a cell short of it, so
// that the whole ball stays inside.
inline constexpr float wall_left = field_left;
inline constexpr float wall_right = field_right - grid_twips;
inline constexpr float wall_top = field_top;
inline constexpr float wall_bottom = field_bottom - grid_twips;

// The ends of the player range: the player covers two by two cells, and at the right and
// bottom ends they touch the border line.
inline constexpr float player_min_left = field_left;
inline constexpr float player_max_left = field_right - 2 * grid_twips;
inline constexpr float player_min_top = field_top;
inline constexpr float player_max_top = field_bottom - 2 * grid_twips;

// The cells where a new ball's marker may appear: 110 columns by 52 rows, the ball range less
// its first column and row and its last two.
inline constexpr int spawn_columns = 110;
inline constexpr int spawn_rows = 52;
inline constexpr float spawn_left = wall_left + grid_twips;
inline constexpr int16_t spawn_top = field_top_step + grid_step;
static_assert(spawn_left + (spawn_columns + 1) * grid_twips == wall_right);
static_assert(spawn_top + (spawn_rows + 1) * grid_step == static_cast<int>(wall_bottom));

} // namespace skitter
