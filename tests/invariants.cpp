// SPDX-License-Identifier: MIT
#include "invariants.h"

#include "game/motion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <sstream>

namespace skitter::invariants {

// Judges a game on single states and on the steps between them. checkState() settles the phase
// from what is shown, then passes the sprites, tables, counters and timers to one Report that
// keeps the first failure. Watcher holds the last state, its phase and the best final score, and
// compares each new state with them. Its after() must be called once per event, in order, as the
// state given becomes the base for the next call. Churn ticks, and events after game over other
// than New game, skip the full checks and are only compared.
const char* eventName(Event event) {
    switch (event) {
    case Event::NewGame:
        return "New game";
    case Event::Start:
        return "Start";
    case Event::KeyDown:
        return "key-down";
    case Event::KeyUp:
        return "key-up";
    case Event::Churn:
        return "churn tick";
    case Event::Second:
        return "second tick";
    case Event::Motion:
        return "motion tick";
    }
    return "?";
}

int paceIntervalMs(int ballcount) {
    // A copy of the pace table of game/pace.cpp, read from the fastest row down: the first row
    // that holds decides, as the last one assigned does there.
    static constexpr std::array<std::pair<int, int>, 6> pace{
        {{300, 1}, {250, 10}, {200, 20}, {150, 30}, {100, 40}, {50, 50}}};
    for (const auto& [above, interval] : pace) {
        // The limits are exclusive: 51 balls give 50 ms, while 50 match no row and get the start
        // interval. 151 balls fail the rows for 300, 250 and 200 and stop at the one for 150,
        // giving 30 ms.
        if (ballcount > above) return interval;
    }
    return motion_start_interval_ms;
}

namespace {

// Collects the first failure only: one broken invariant tends to break several.
class Report {
  public:
    // The text doubles as the failure flag, so a message must not come out empty: it would count
    // as a pass. Once one is stored, later calls return before any formatting.
    template <typename... Parts> void fail(const Parts&... parts) {
        if (!text_.empty()) return;
        std::ostringstream out;
        (out << ... << parts);
        text_ = out.str();
    }
    void require(bool ok, const char* what) {
        if (!ok) fail(what);
    }
    [[nodiscard]] bool failed() const { return !text_.empty(); }
    [[nodiscard]] const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// The bound is tested in negated form so that NaN, which fails every comparison, is refused too.
// It also keeps the value within what the cast to long can hold.
bool onGrid(float v) {
    // Whole twips first: fmodf is slow enough to dominate a fuzz run.
    if (!(std::fabs(v) < 1e9f)) return false;
    const auto whole = static_cast<long>(v);
    // Casting back finds a fraction: 60.5 becomes 60 and differs. Of whole values, 7080 passes as
    // 59 * 120, while 7140 leaves 60 and fails.
    return static_cast<float>(whole) == v && whole % 120 == 0;
}

bool onGrid(const Sprite& s) {
    return onGrid(s.left) && onGrid(s.top);
}

// Phase markers: which buttons are shown, whether the panel takes keys, player or wreck.
bool looksLikeTitle(const Frmskitter& g) {
    return g.Cmdstart.visible && !g.Cmdnew.visible && !g.Pic1.enabled && g.Imgpelaaja.visible &&
           !g.Imgkuollut.visible;
}

bool looksLikePlay(const Frmskitter& g) {
    return !g.Cmdstart.visible && !g.Cmdnew.visible && g.Pic1.enabled && g.Imgpelaaja.visible &&
           !g.Imgkuollut.visible;
}

bool looksLikeGameOver(const Frmskitter& g) {
    return !g.Cmdstart.visible && g.Cmdnew.visible && !g.Pic1.enabled && !g.Imgpelaaja.visible &&
           g.Imgkuollut.visible;
}

void checkSprites(const Frmskitter& g, Report& r) {
    // Hidden balls are held to the grid and the range as well as visible ones.
    for (std::size_t b = 0; b < g.Imgpallo.size() && !r.failed(); ++b) {
        const Sprite& ball = g.Imgpallo[b];
        if (!onGrid(ball)) r.fail("ball ", b, " off the grid at ", ball.left, ", ", ball.top);
        if (ball.left < wall_left || ball.left > wall_right || ball.top < wall_top ||
            ball.top > wall_bottom) {
            r.fail("ball ", b, " outside the ball range at ", ball.left, ", ", ball.top);
        }
    }
    for (std::size_t k = 0; k < g.Imgnuoli.size(); ++k) {
        if (!onGrid(g.Imgnuoli[k])) r.fail("marker ", k, " off the grid");
    }
    const Sprite& p = g.Imgpelaaja;
    r.require(onGrid(p) && onGrid(g.Imgkuollut), "player or wreck off the grid");
    // The wreck gets no range check of its own; at game over checkState() requires it to be
    // exactly where the player is.
    if (p.left < player_min_left || p.left > player_max_left || p.top < player_min_top ||
        p.top > player_max_top) {
        r.fail("player outside the player range at ", p.left, ", ", p.top);
    }
}

void checkTables(const Frmskitter& g, Phase phase, Report& r) {
    int launchedCount = 0;
    for (std::size_t b = 0; b < g.Imgpallo.size() && !r.failed(); ++b) {
        if (g.balldir[b] < 0 || g.balldir[b] > 8) r.fail("balldir(", b, ") is ", g.balldir[b]);
        if (g.launched[b] != 0 && g.launched[b] != 1) {
            r.fail("launched(", b, ") is ", g.launched[b]);
        }
        // Adding the flags counts the balls only because each must be 0 or 1.
        launchedCount += g.launched[b];
        // On the title screen every ball stands in the formation, launched or not.
        if (phase != Phase::Title && g.Imgpallo[b].visible != (g.launched[b] == 1)) {
            r.fail("ball ", b, " visible ", g.Imgpallo[b].visible, " but launched ", g.launched[b]);
        }
    }
    // If the loop above stopped early the sum is partial, but then a failure is already stored and
    // this one is dropped.
    if (launchedCount != g.ballcount) {
        r.fail("ballcount ", g.ballcount, " but ", launchedCount, " balls launched");
    }
    r.require(g.ballcount >= 0 && g.ballcount <= ball_count, "ballcount outside 0..320");

    int markers = 0;
    for (std::size_t k = 0; k < g.Imgnuoli.size(); ++k) {
        // The slotball entry of a hidden marker is not looked at, so it may hold a leftover
        // number.
        if (!g.Imgnuoli[k].visible) continue;
        ++markers;
        const int waiting = g.slotball[k];
        // This has to come before the number is used as an index into launched and Imgpallo.
        if (waiting < 0 || waiting >= ball_count) {
            r.fail("slotball(", k, ") is ", waiting);
            continue;
        }
        const auto ball = static_cast<std::size_t>(waiting);
        if (g.launched[ball] != 0 || g.Imgpallo[ball].visible) {
            r.fail("marker ", k, " waits with ball ", waiting, ", which is already out");
        }
    }
    // No marker at all is allowed, as in a game whose last ball has left.
    r.require(markers <= 1, "more than one marker shown");
    r.require(phase != Phase::Title || markers == 0, "a marker shown on the title screen");
}

void checkCounters(const Frmskitter& g, Phase phase, Report& r) {
    r.require(g.steer >= 0 && g.steer <= 4, "steer outside 0..4");
    r.require(g.paused == 0 || g.paused == 1, "paused neither 0 nor 1");
    r.require(phase != Phase::Play || (g.visittime >= 0 && g.visittime <= 30),
              "visittime outside 0..30 in play");
    r.require(g.score >= 0, "score negative");
    r.require(g.highscore >= 0, "highscore negative");

    // The value labels are shown from Start on; whenever one is shown it shows its counter.
    const std::array<std::pair<const Label*, int16_t>, 4> values{{
        {&g.Lblscore2, g.score},
        {&g.Lblballs2, g.ballcount},
        {&g.Lblvat2, g.visittime},
        {&g.Lblhigh2, g.highscore},
    }};
    // On the title screen a value label may be hidden, but one that is shown must still match its
    // counter.
    for (const auto& [label, counter] : values) {
        if (phase != Phase::Title && !label->visible) r.fail("a value label hidden in a game");
        if (label->visible && label->caption != numberText(counter)) {
            r.fail("label shows \"", label->caption, "\" for ", counter);
        }
    }
    // Unlike the loop above, this holds for the high-score label even while it is hidden.
    r.require(g.Lblhigh2.caption == numberText(g.highscore), "high-score label out of date");
    // The interval must fit the ball count in every phase, also while the motion tick is switched
    // off.
    if (g.Tmr3.interval_ms != paceIntervalMs(g.ballcount)) {
        r.fail("motion interval ", g.Tmr3.interval_ms, " ms with ", g.ballcount, " balls");
    }
}

void checkTimers(const Frmskitter& g, Phase phase, Report& r) {
    r.require(g.Tmr1.enabled && g.Tmr1.interval_ms == churn_interval_ms,
              "the churn tick is not running every 2 ms");
    r.require(g.Tmr2.interval_ms == second_interval_ms, "the second tick is not 1000 ms");
    r.require(g.Lblpause.visible == (g.paused == 1), "\"Paused!\" does not match the pause");
    if (phase != Phase::Play) {
        r.require(!g.Tmr2.enabled && !g.Tmr3.enabled, "a game timer runs outside play");
        r.require(g.paused == 0, "paused outside play");
        return;
    }
    if (g.paused == 1) {
        r.require(!g.Tmr2.enabled && !g.Tmr3.enabled, "a game timer runs while paused");
        return;
    }
    r.require(g.Tmr2.enabled, "the second tick is off in play");
    // The motion tick starts with the first announcement, or with an earlier resume.
    const bool announced =
        g.ballcount > 0 || std::any_of(g.Imgnuoli.begin(), g.Imgnuoli.end(),
                                       [](const Sprite& marker) { return marker.visible; });
    // This works one way only: the motion tick may run before anything is announced, but must not
    // be off afterwards. The ball count is needed beside the markers because no marker is shown
    // once the last ball has left.
    r.require(g.Tmr3.enabled || !announced, "the motion tick is off in play");
}

// Everything but the churn tick's own fields are as they were. `before` is a scratch copy.
bool sameButChurn(Frmskitter& before, const Frmskitter& g) {
    // With these two fields made equal, a single comparison covers the others, and there is no
    // list of fields to keep up to date here.
    before.pick = g.pick;
    before.rnd = g.rnd;
    return before == g;
}

} // namespace

std::string checkState(const Frmskitter& g, Phase* phase) {
    Report r;
    const int matches = static_cast<int>(looksLikeTitle(g)) + static_cast<int>(looksLikePlay(g)) +
                        static_cast<int>(looksLikeGameOver(g));
    // The three patterns exclude each other: title needs Cmdstart shown, and play and game over
    // differ in Cmdnew. So a failure here means that none fits, and *phase is left as it was.
    if (matches != 1) return "not exactly one of title, play and game over";
    const Phase now =
        looksLikeTitle(g) ? Phase::Title : (looksLikePlay(g) ? Phase::Play : Phase::GameOver);
    if (phase != nullptr) *phase = now;
    // The order decides which message is seen. With ballcount raised to 3 while two balls are
    // launched, the label is stale as well, but checkTables() runs first and names the count.
    checkSprites(g, r);
    checkTables(g, now, r);
    checkCounters(g, now, r);
    checkTimers(g, now, r);
    if (now == Phase::GameOver &&
        (g.Imgkuollut.left != g.Imgpelaaja.left || g.Imgkuollut.top != g.Imgpelaaja.top)) {
        r.fail("the wreck is not where the player was");
    }
    return r.text();
}

// Only the phase is wanted from checkState(); its message is dropped. If no phase fits, phase_
// stays at Title. The best final score starts from the opening high score, so a game that already
// has one can be followed.
Watcher::Watcher(const Frmskitter& opening) : before_(opening), bestFinal_(opening.highscore) {
    checkState(opening, &phase_);
}

std::string Watcher::after(Event event, const Frmskitter& g) {
    if (event == Event::Churn || (phase_ == Phase::GameOver && event != Event::NewGame)) {
        // Only the random stream may change; then what held before holds now, and the scratch
        // copy has become the state itself. Most events are churn ticks: keep them cheap.
        if (sameButChurn(before_, g)) return "";
        // Taking over the changed state keeps the next event from being blamed for the same
        // difference.
        before_ = g;
        return std::string("a ") + eventName(event) + " changed more than the random stream" +
               (phase_ == Phase::GameOver ? " after game over" : "");
    }
    Phase now = Phase::Title;
    std::string failure = checkState(g, &now);
    // checkAgainstBefore() has to run before checkHistory(), which overwrites the phase it
    // compares with. before_ is replaced last, since the old score is read from it.
    if (failure.empty()) failure = checkAgainstBefore(event, g, now);
    if (failure.empty()) {
        failure = checkHistory(g, now, event == Event::Second || event == Event::Motion);
    }
    before_ = g;
    return failure;
}

std::string Watcher::checkAgainstBefore(Event event, const Frmskitter& g, Phase now) {
    Report r;
    const Phase was = phase_;
    const int16_t scoreBefore = before_.score;
    // Which event may lead from one phase to another.
    if (was != now) {
        // The phases go round in one direction: title, play, game over, title. Only a second or
        // motion tick may end a game, so a key that does so is reported.
        const bool allowed =
            (was == Phase::Title && now == Phase::Play && event == Event::Start) ||
            (was == Phase::Play && now == Phase::GameOver &&
             (event == Event::Second || event == Event::Motion)) ||
            (was == Phase::GameOver && now == Phase::Title && event == Event::NewGame);
        if (!allowed) r.fail("a ", eventName(event), " changed the phase");
    }
    // An unchanged score is fine. New game is exempt because it must set the score back to 0,
    // which is checked below.
    if (event != Event::NewGame && g.score < scoreBefore) {
        r.fail("the score fell from ", scoreBefore, " to ", g.score, " on a ", eventName(event));
    }
    if (event == Event::NewGame && g.score != 0) r.fail("New game left the score at ", g.score);
    return r.text();
}

std::string Watcher::checkHistory(const Frmskitter& g, Phase now, bool endingEvent) {
    Report r;
    // The final score is counted before the comparison below, because the high score must already
    // include it after the event that ends the game. With a best of 9 and a final score of 10, 10
    // is expected at once.
    if (phase_ == Phase::Play && now == Phase::GameOver) {
        bestFinal_ = std::max(bestFinal_, g.score);
    }
    // This also holds during play: with a best of 9 and a running score of 12, the high score must
    // still be 9.
    if (g.highscore != bestFinal_) {
        r.fail("highscore ", g.highscore, " but the best final score is ", bestFinal_);
    }
    // Every call of game over after the first, in the same tick or later, changes nothing.
    if (now == Phase::GameOver && endingEvent) {
        // The extra call is made on a copy, so the watched game is not touched.
        Frmskitter again = g;
        again.peliloppu();
        if (!(again == g)) r.fail("a second game over changed the game");
    }
    // The old phase is needed above to recognise the step from play to game over, so it is
    // replaced only here.
    phase_ = now;
    return r.text();
}

} // namespace skitter::invariants
