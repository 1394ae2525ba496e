// SPDX-License-Identifier: MIT
#pragma once

#include "game/controls.h"
#include "game/field.h"
#include "game/random_source.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace skitter {

// Windows virtual-key codes, which the key panel reports.
inline constexpr int16_t vk_left = 37;
inline constexpr int16_t vk_up = 38;
inline constexpr int16_t vk_right = 39;
inline constexpr int16_t vk_down = 40;
inline constexpr int16_t vk_f12 = 123;

inline constexpr int ball_count = 320;
inline constexpr int marker_count = 8;
inline constexpr int balls_per_colour = 40;

// Where New game puts the player, and where the window shows it first.
inline constexpr float player_start_left = 7080;
inline constexpr float player_start_top = 4920;

// The red square is five cells on a side; on the title screen it stands beside its text.
inline constexpr float square_side = 5 * grid_twips;
inline constexpr float title_square_left = 4440;
inline constexpr float title_square_top = 7080;

// The title formation: a block of cells, 40 columns from (4800, 2760) on, one row per colour
// block of 40 balls.
inline constexpr float formation_left = 4800;
inline constexpr float formation_top = 2760;
inline constexpr int formation_rows = ball_count / balls_per_colour;

// The cell of the title formation in column `column` and row `row`.
inline float formationLeft(std::size_t column) {
    return formation_left + grid_twips * static_cast<float>(column);
}
inline float formationTop(std::size_t row) {
    return formation_top + grid_twips * static_cast<float>(row);
}

inline constexpr int churn_interval_ms = 2;
inline constexpr int second_interval_ms = 1000;
inline constexpr int motion_start_interval_ms = 60;

// The balls that the motion tick found near enough to the player to be hit, in index order,
// noted for the collision test of the same tick. Outside a tick nothing is noted, and only the
// noted entries take part in comparing two games.
struct NearbyBalls {
    std::array<std::uint16_t, ball_count> index{};
    std::uint16_t count = 0;
    bool noted = false;

    bool operator==(const NearbyBalls& other) const {
        return noted == other.noted && count == other.count &&
               std::equal(index.begin(), index.begin() + count, other.index.begin());
    }
};

// A counter as the labels show it: a blank or a minus sign, then the digits (" 30", "-5").
std::string numberText(int16_t value);

// The whole game: its state, a plain model of every control it touches, and the handlers
// and procedures that change them. It owns no toolkit object, so it can be copied, compared
// and driven by tests directly.
class Frmskitter {
  public:
    Frmskitter();

    bool operator==(const Frmskitter&) const = default;

    // Event handlers, as the window delivers the events.
    void Cmdnew_Click();
    void Cmdstart_Click();
    void Pic1_KeyDown(int16_t KeyCode, int16_t Shift);
    void Pic1_KeyUp(int16_t KeyCode, int16_t Shift);
    void Tmr1_Timer();
    void Tmr2_Timer();
    void Tmr3_Timer();

    // The state that `ticks` churn ticks in a row leave, in time logarithmic in `ticks`.
    void churn(std::uint64_t ticks);

    // --- Game state ---
    int16_t score = 0;
    int16_t highscore = 0;
    int16_t ballcount = 0;
    int16_t visittime = 0;
    int16_t steer = 0;
    int16_t paused = 0;
    std::array<int16_t, ball_count> launched{};
    std::array<int16_t, ball_count> balldir{};
    std::array<int16_t, marker_count> slotball{};
    float pick = 0;
    float nextball = 0;
    float spawnx = 0;
    int16_t spawny = 0;
    float areax = 0;
    int16_t areay = 0;
    NearbyBalls nearby;

    RandomSource rnd;

    // --- Controls ---
    Sprite Imgotsikko{2280, 120, true};
    std::array<Sprite, ball_count> Imgpallo{};
    std::array<Sprite, marker_count> Imgnuoli{};
    Sprite Imgpelaaja{player_start_left, player_start_top, true};
    Sprite Imgkuollut{7080, 5160, false};

    std::array<LineSegment, 4> Line1{{
        {field_left, field_top, field_left, field_bottom, true},
        {field_left, field_top, field_right, field_top, true},
        {field_right, field_top, field_right, field_bottom, true},
        {field_left, field_bottom, field_right, field_bottom, true},
    }};
    // Left, right, top and bottom side; the constructor puts it at its title place.
    std::array<LineSegment, 4> Line2{};

    Label Lblscore1{"Score :", false};
    Label Lblscore2{" 0", false};
    Label Lblballs1{"Balls :", false};
    Label Lblballs2{" 0", false};
    Label Lblvat1{"Visit area time :", false};
    Label Lblvat2{" 30", false};
    Label Lblhigh1{"High-Score :", false};
    Label Lblhigh2{" 0", false};
    Label Lblteksti{"320 rubberballs against you. Can you avoid them all and how long?", true};
    Label Lblvatxt{"<-- Visit area. Game ends if you don't visit on this red area in time.", true};
    Label Lblvatxt2{"You get 5 points every time, when you visit this area.", true};
    Label Lblpause{"Paused!", false};

    PushButton Cmdstart{true};
    PushButton Cmdnew{false};
    KeyPanel Pic1{false};

    Timer Tmr1{true, churn_interval_ms};
    Timer Tmr2{false, second_interval_ms};
    Timer Tmr3{false, motion_start_interval_ms};

    // Procedures. Public so that tests can run one on a state they have prepared.
    void visitarea();
    void tarkistava();
    // The collision test. Within a motion tick it looks only at the balls the tick has noted
    // in `nearby`; called on its own, at every ball.
    void tarkistatormays();
    void peliloppu();

  private:
    // Steps of the handlers, each in the order the rules give.
    void placeSquare(float left, float top);
    void layTitleFormation();
    void launchWaitingBall();
    void setPace(); // pace.cpp
    void announceNextBall();
    void collide(const Sprite& ball);
    void movePlayer();
    void addToScore(int points);
};

} // namespace skitter
