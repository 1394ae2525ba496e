// SPDX-License-Identifier: MIT
#include "clock_oracle.h"

#include <algorithm>
#include <sstream>

namespace skitter::fuzz {
namespace {

// Keeps a separate account of when each timer is due and compares the game clock's ticks with it.
// An advance starts with beginAdvance, which moves the account past a stall. Then ran judges a run
// of ticks and counts it, and follow reads the timers once the handler has changed them. At the
// end agreesWith compares the account with the clock. The state they share is one cadence per
// timer plus the last tick run, and due times are derived from it on demand. A check returns "" on
// success, else a text saying what broke.
const char* nameOf(TimerId id) {
    switch (id) {
    case TimerId::Tmr1:
        return "churn tick";
    case TimerId::Tmr2:
        return "second tick";
    case TimerId::Tmr3:
        break;
    }
    return "motion tick";
}

const Timer& modelOf(const Frmskitter& g, TimerId id) {
    switch (id) {
    case TimerId::Tmr1:
        return g.Tmr1;
    case TimerId::Tmr2:
        return g.Tmr2;
    case TimerId::Tmr3:
        break;
    }
    return g.Tmr3;
}

constexpr std::array<TimerId, 3> all{TimerId::Tmr1, TimerId::Tmr2, TimerId::Tmr3};

// The place of a timer in the tie order.
std::size_t rank(TimerId id) {
    // An id missing from the tie order would rank after those in it.
    return static_cast<std::size_t>(
        std::find(GameClock::tie_order.begin(), GameClock::tie_order.end(), id) -
        GameClock::tie_order.begin());
}

template <typename... Parts> std::string text(const Parts&... parts) {
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

long long ns(GameClock::Time t) {
    return static_cast<long long>(t.count());
}

} // namespace

// An enabled timer is first due one whole interval after now, whatever the game did before.
ClockOracle::ClockOracle(const Frmskitter& game, Time now) : paused_(game.paused) {
    for (const TimerId id : all) {
        Cadence& c = cadences_[index(id)];
        c.enabled = modelOf(game, id).enabled;
        c.interval_ms = modelOf(game, id).interval_ms;
        c.origin = now;
    }
}

// An interval below 1 ms counts as 1 ms, otherwise successive ticks would fall due at the same
// time. The stored interval_ms stays as the timer gave it.
ClockOracle::Time ClockOracle::intervalOf(const Cadence& c) {
    return std::chrono::milliseconds(std::max(c.interval_ms, 1));
}

// With an origin of 1000 ms, an interval of 50 ms and 3 ticks run, the next is due at 1200 ms.
ClockOracle::Time ClockOracle::dueOf(const Cadence& c) {
    return c.origin + intervalOf(c) * static_cast<std::int64_t>(c.ticks + 1);
}

// Churn is left out: its missed ticks are still expected, however many there are.
void ClockOracle::beginAdvance(Time now) {
    Cadence& second = cadences_[index(TimerId::Tmr2)];
    Cadence& motion = cadences_[index(TimerId::Tmr3)];
    std::optional<Time> next;
    for (const Cadence* c : {&second, &motion}) {
        if (c->enabled && (!next || dueOf(*c) < *next)) next = dueOf(*c);
    }
    if (!next || now - *next <= GameClock::max_backlog) return;
    // A stall puts both off by as much as the earlier is behind, and so keeps their phase.
    const Time behind = now - *next;
    // If the two are due at 900 and 950 ms and 2000 ms is past the backlog, they move to 2000 and
    // 2050 ms.
    for (Cadence* c : {&second, &motion}) {
        if (c->enabled) c->origin += behind;
    }
}

// The account changes only after every check has passed, so a failed run leaves the cadence as it
// was.
std::string ClockOracle::ran(TimerId id, std::uint64_t count, Time last, Time now) {
    Cadence& c = cadences_[index(id)];
    if (!c.enabled) return text("a ", nameOf(id), " ran while its timer was off");
    if (count == 0) return text("a run of no ", nameOf(id), "s");
    // Only churn may be batched; the session calls a second or motion handler once per run,
    // whatever the count.
    if (id != TimerId::Tmr1 && count != 1) {
        return text(count, " ", nameOf(id), "s run as one");
    }
    const Time interval = intervalOf(c);
    // Four churn ticks 30 ms apart that end at 1090 ms began at 1000 ms. The count is at least 1
    // here, so the subtraction can't wrap.
    const Time first = last - interval * static_cast<std::int64_t>(count - 1);
    if (first != dueOf(c)) {
        return text("a ", nameOf(id), " ran at ", ns(first), " ns, due at ", ns(dueOf(c)), " ns");
    }
    if (last > now) return text("a ", nameOf(id), " ran at ", ns(last), " ns, after ", ns(now));
    if (last_id_) {
        const bool inOrder =
            first > last_time_ || (first == last_time_ && rank(id) > rank(*last_id_));
        if (!inOrder) {
            return text("a ", nameOf(id), " at ", ns(first), " ns ran after a ", nameOf(*last_id_),
                        " at ", ns(last_time_), " ns");
        }
    }
    // Nothing else was due before the run ended: a run of churn ticks stops at the next game
    // tick, which then follows it.
    for (const TimerId other : all) {
        const Cadence& o = cadences_[index(other)];
        if (other == id || !o.enabled) continue;
        // Compared with the end of the run, not its start: churn from 1000 to 1090 ms fails if a
        // second tick was due at 1060, but passes if it was due at 1090, where churn goes first.
        const bool before = dueOf(o) < last || (dueOf(o) == last && rank(other) < rank(id));
        if (before) {
            return text("a ", nameOf(other), " due at ", ns(dueOf(o)), " ns was passed over by a ",
                        nameOf(id), " at ", ns(last), " ns");
        }
    }
    if (id != TimerId::Tmr1 && now - first > GameClock::max_backlog) {
        return text("a ", nameOf(id), " ran ", ns(now - first),
                    " ns late: the backlog of a stall was played");
    }
    c.ticks += count;
    last_id_ = id;
    last_time_ = last;
    return "";
}

// Call it after ran has counted the tick, since the rest of an interval is worked out from the
// next due time.
void ClockOracle::follow(const Frmskitter& game, Time t) {
    // A pause is the handler that raises the game's pause flag; a resume the one that lowers it.
    const bool pause = game.paused != 0 && paused_ == 0;
    const bool resume = game.paused == 0 && paused_ != 0;
    paused_ = game.paused;
    for (const TimerId id : all) {
        Cadence& c = cadences_[index(id)];
        const Timer& now = modelOf(game, id);
        // What a pause stops keeps the rest of its interval until the resume.
        if (pause) {
            c.rest.reset();
            // This needs the old interval, so it comes before the new settings are copied. A tick
            // due at 1050 ms and paused at 1020 keeps 30 ms.
            if (c.enabled && !now.enabled) c.rest = dueOf(c) - t;
        }
        const bool switchedOn = now.enabled && !c.enabled;
        const bool retimed = now.interval_ms != c.interval_ms;
        c.enabled = now.enabled;
        c.interval_ms = now.interval_ms;
        // A new interval on a disabled timer is only recorded; it takes effect when the timer is
        // switched on.
        if (switchedOn || (now.enabled && retimed)) {
            // It starts afresh: its first tick one whole interval on, or after the rest.
            const Time first = switchedOn && resume && c.rest ? *c.rest : intervalOf(c);
            // The origin is set back so that dueOf gives t + first with no ticks run. With 30 of
            // 50 ms left and a resume at 5000 ms, the origin is 4980, and ticks follow at 5030 and
            // 5080.
            c.origin = t + first - intervalOf(c);
            c.ticks = 0;
        }
        // Dropped even for a timer the resume left off, so that enabling it later starts a whole
        // interval.
        if (resume) c.rest.reset();
    }
}

std::string ClockOracle::agreesWith(const GameClock& clock, Time now) const {
    if (clock.gameTime() != now) {
        return text("the clock's game time is ", ns(clock.gameTime()), " ns at ", ns(now));
    }
    for (const TimerId id : all) {
        const Cadence& c = cadences_[index(id)];
        const auto due = clock.nextDue(id);
        // A tick due exactly at now must already have run.
        if (c.enabled && dueOf(c) <= now) {
            return text("a ", nameOf(id), " due at ", ns(dueOf(c)), " ns did not run by ", ns(now));
        }
        // A disabled timer must have no due time at all; the message shows a missing one as -1.
        if (due.has_value() != c.enabled || (c.enabled && *due != dueOf(c))) {
            return text("the clock has the next ", nameOf(id), " at ", due ? ns(*due) : -1LL,
                        " ns, due at ", c.enabled ? ns(dueOf(c)) : -1LL);
        }
        if (c.interval_ms != clock.intervalMs(id)) {
            return text("the clock runs the ", nameOf(id), " every ", clock.intervalMs(id),
                        " ms, the timer every ", c.interval_ms);
        }
    }
    return "";
}

} // namespace skitter::fuzz
