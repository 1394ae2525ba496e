// SPDX-License-Identifier: MIT
#include "replay/state_hash.h"

#include <array>
#include <cstring>
#include <limits>
#include <string>

namespace skitter::replay {

namespace {

class Hash : public Fnv1a {
  public:
    using Fnv1a::add;
    void add(bool v) { add(static_cast<std::int16_t>(v ? 1 : 0)); }
    void add(int v) { add(static_cast<std::int64_t>(v)); }
    void add(const std::string& s) {
        add(static_cast<std::int64_t>(s.size()));
        for (const char c : s)
            byte(static_cast<unsigned char>(c));
    }
    void add(const Sprite& s) {
        add(s.left);
        add(s.top);
        add(s.visible);
    }
    void add(const LineSegment& l) {
        add(l.x1);
        add(l.y1);
        add(l.x2);
        add(l.y2);
        add(l.visible);
    }
    void add(const Label& l) {
        add(l.caption);
        add(l.visible);
    }
    void add(const Timer& t) {
        add(t.enabled);
        add(t.interval_ms);
    }
    template <typename T, std::size_t N> void add(const std::array<T, N>& a) {
        for (const T& x : a)
            add(x);
    }
};

} // namespace

void Fnv1a::add(float v) {
    static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    little(bits, 4);
}

#if defined(__GLIBCXX__) && defined(__x86_64__)
// A field added to the game, or one that changes its type, changes the size: it belongs in the
// hash below (or, like `nearby`, which the motion tick fills and empties again before it ends,
// is said here to hold nothing between two handlers). Then put the new size here. The figure is
// that of libstdc++ on x86-64, where the label captions are 32 bytes.
static_assert(sizeof(Frmskitter) == 6664, "the game's fields changed: see stateHash()");
#endif

std::uint64_t stateHash(const Frmskitter& g) {
    // Every field of the game but `nearby` (empty between handlers); one added to the game
    // belongs here too.
    Hash h;
    for (const std::int16_t v :
         {g.score, g.highscore, g.ballcount, g.visittime, g.steer, g.paused, g.spawny, g.areay})
        h.add(v);
    h.add(g.launched);
    h.add(g.balldir);
    h.add(g.slotball);
    for (const float v : {g.pick, g.nextball, g.spawnx, g.areax})
        h.add(v);
    // The stream's position, as the values it gives next.
    RandomSource stream = g.rnd;
    for (int k = 0; k < 4; ++k)
        h.add(stream.next());
    h.add(g.Imgotsikko);
    h.add(g.Imgpallo);
    h.add(g.Imgnuoli);
    h.add(g.Imgpelaaja);
    h.add(g.Imgkuollut);
    h.add(g.Line1);
    h.add(g.Line2);
    for (const Label* l :
         {&g.Lblscore1, &g.Lblscore2, &g.Lblballs1, &g.Lblballs2, &g.Lblvat1, &g.Lblvat2,
          &g.Lblhigh1, &g.Lblhigh2, &g.Lblteksti, &g.Lblvatxt, &g.Lblvatxt2, &g.Lblpause})
        h.add(*l);
    h.add(g.Cmdstart.visible);
    h.add(g.Cmdnew.visible);
    h.add(g.Pic1.enabled);
    h.add(g.Tmr1);
    h.add(g.Tmr2);
    h.add(g.Tmr3);
    return h.value();
}

Summary summarize(const Frmskitter& g) {
    Screen screen = Screen::play;
    if (g.Cmdstart.visible) screen = Screen::title;
    if (g.Cmdnew.visible) screen = Screen::over;
    if (screen == Screen::play && g.paused != 0) screen = Screen::paused;
    return {g.score, g.highscore, g.ballcount, screen, stateHash(g)};
}

} // namespace skitter::replay
