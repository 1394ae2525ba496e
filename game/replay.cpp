// SPDX-License-Identifier: MIT
#include "game/replay.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skitter::replay {

namespace {

using namespace std::chrono_literals;

// A name's position is the numeric value of its Kind: nameOf() indexes by it and Parser::event()
// casts the position back, so the order here must follow the enum.
constexpr std::array<std::string_view, 5> event_names{"Cmdstart_Click", "Cmdnew_Click",
                                                      "Pic1_KeyDown", "Pic1_KeyUp", "stall"};
// The same pairing for Screen: summary() casts the found position, describe() and endLine() index
// by the value.
constexpr std::array<std::string_view, 4> screen_names{"title", "play", "paused", "over"};

// The virtual-key codes and shift states the key panel can report.
constexpr int max_key_code = 255;
constexpr int max_shift = 7;

std::string_view nameOf(Kind kind) {
    return event_names[static_cast<std::size_t>(kind)];
}

bool isKey(Kind kind) {
    return kind == Kind::key_down || kind == Kind::key_up;
}

// A whole decimal number in [low, high], digits only apart from a leading minus sign.
template <typename Int> std::optional<Int> number(std::string_view text, Int low, Int high) {
    // Twenty characters hold the longest 64-bit value, a minus sign and 19 digits. Leading zeros
    // count towards the limit too.
    if (text.empty() || text.size() > 20) return std::nullopt;
    const bool negative = text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Twenty digits can still overflow 64 bits, which from_chars reports in ec.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // The range is tested in 64 bits, before the cast, so narrowing to Int cannot change the
    // value.
    if (value < low || value > high) return std::nullopt;
    return static_cast<Int>(value);
}

// A piece of the file as a message shows it: printable, and short.
std::string quote(std::string_view text) {
    std::string out = "'";
    for (const char c : text.substr(0, 40))
        out += c >= ' ' && c <= '~' ? c : '?';
    // The dots appear only when something was cut: a text of exactly 40 characters is shown whole.
    return out + (text.size() > 40 ? "...'" : "'");
}

// Splits at every single space and keeps empty fields, so "5  end" gives "5", "" and "end" and
// then fails a field count or name test. An empty line gives one empty field, so f[0] exists for
// every caller.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    // The test includes the end of the line, so that a trailing space yields a last empty field
    // instead of passing unnoticed.
    while (from <= line.size()) {
        const std::size_t to = std::min(line.find(' ', from), line.size());
        out.push_back(line.substr(from, to - from));
        from = to + 1;
    }
    return out;
}

// FNV-1a, 64 bits: small, fixed for good, and enough to tell two states apart.
class Hash {
  public:
    // Values go in as they lie in memory, so their width and byte order are part of the hash.
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t k = 0; k < size; ++k) {
            value_ ^= p[k];
            value_ *= 0x100000001b3ULL;
        }
    }
    void add(std::int16_t v) { bytes(&v, sizeof v); }
    void add(bool v) { add(static_cast<std::int16_t>(v ? 1 : 0)); }
    // Widened to 64 bits, so that the size of int has no say in the result.
    void add(int v) { add(static_cast<std::int64_t>(v)); }
    void add(std::int64_t v) { bytes(&v, sizeof v); }
    // Hashes the bit pattern, which is stricter than ==: 0 and -0 compare equal but hash
    // differently.
    void add(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        bytes(&bits, sizeof bits);
    }
    // The length goes first so that neighbouring strings cannot run together: "12" then "3" must
    // differ from "1" then "23".
    void add(const std::string& s) {
        add(static_cast<std::int64_t>(s.size()));
        bytes(s.data(), s.size());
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
    // No length is added, since N is fixed by the type; each element goes through the overload for
    // its own type.
    template <typename T, std::size_t N> void add(const std::array<T, N>& a) {
        for (const T& x : a)
            add(x);
    }
    [[nodiscard]] std::uint64_t value() const { return value_; }

  private:
    std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

// Fills the digits from the last one backwards and leaves the rest as zeros, so the result has the
// 16 digits that fromHex() insists on: 0x1f ends in "1f" after fourteen zeros.
std::string hex(std::uint64_t v) {
    std::string s(16, '0');
    for (std::size_t k = 16; k-- > 0; v >>= 4)
        s[k] = "0123456789abcdef"[v & 15];
    return s;
}

// Takes just the form hex() writes: 16 digits, lower case. A capital letter leaves d at -1 and is
// refused.
std::optional<std::uint64_t> fromHex(std::string_view s) {
    if (s.size() != 16) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : s) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (d < 0) return std::nullopt;
        v = v << 4 | static_cast<std::uint64_t>(d);
    }
    return v;
}

// For the key "score", the field "score=12" gives "12" and "scores=12" gives nothing. The size
// test comes first because it makes field[key.size()] a valid index. "score=" gives an empty
// value, which the number parser then refuses.
std::optional<std::string_view> keyed(std::string_view field, std::string_view key) {
    if (field.size() <= key.size() || field.substr(0, key.size()) != key ||
        field[key.size()] != '=')
        return std::nullopt;
    return field.substr(key.size() + 1);
}

// A space is not among the accepted characters, which keeps the version a single field of the
// header line.
bool versionText(std::string_view v) {
    return !v.empty() && v.size() <= 40 && std::all_of(v.begin(), v.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '.' || c == '-' || c == '+' || c == '~' || c == '_';
    });
}

// Reads a recording in one pass: a header, then events in time order, then one 'end' line. The
// first error stops it, and line_ always names the line being read so that fail() can report it.
// It only views the text, which must outlive the run.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::variant<Recording, ReadError> run() {
        Recording r;
        bool ended = false;
        Time last{};
        std::size_t from = 0;
        while (from < text_.size()) {
            ++line_;
            const std::size_t nl = text_.find('\n', from);
            const std::size_t to = nl == std::string_view::npos ? text_.size() : nl;
            // A line whose newline would lie past the limit means an oversized file. This comes
            // before the other line tests because readFile() stops one byte past the limit, and
            // that cut would otherwise be reported as a long or broken line.
            if (to >= max_file_bytes) {
                return fail("the file goes on past " + std::to_string(max_file_bytes >> 20) +
                            " MiB, more than a recording holds");
            }
            if (to - from > max_line_chars) {
                return fail("the line is longer than " + std::to_string(max_line_chars) +
                            " characters");
            }
            // Every line needs its newline, the last one too. Without this, a write broken off
            // inside a number could pass for a smaller number.
            if (nl == std::string_view::npos) return fail("the last line is cut short");
            const std::string_view line = text_.substr(from, to - from);
            from = to + 1;
            if (line_ == 1) {
                if (auto error = header(line, r)) return *error;
                continue;
            }
            if (ended) return fail("nothing may follow the closing 'end' line");
            const std::vector<std::string_view> f = fields(line);
            const auto at = number<std::int64_t>(f[0], 0, max_time_ns);
            if (!at) {
                return fail(quote(f[0]) + " is not a game time (whole nanoseconds, 0 or more)");
            }
            const Time t{*at};
            // Equal times are allowed, since several inputs can fall at one instant. The 'end'
            // line passes through this test as well.
            if (t < last) {
                return fail("the time " + std::to_string(*at) +
                            " comes before that of the line above (" +
                            std::to_string(last.count()) + ")");
            }
            // Guards the f[1] reads below.
            if (f.size() < 2) return fail("a time with no event");
            // 'end' is not in event_names, so it has to be caught before event() looks the name
            // up.
            if (f[1] == "end") {
                if (auto error = summary(f, r.summary)) return *error;
                r.end = t;
                ended = true;
                continue;
            }
            Event e;
            e.at = t;
            // last is still the time of the event above here, which the stall test needs; it moves
            // on only once this event is accepted.
            if (auto error = event(f, e, last, r.events.empty())) return *error;
            r.events.push_back(e);
            last = t;
        }
        if (line_ == 0) return fail("the file is empty: no 'skitterblaster-replay' header");
        if (!ended) {
            ++line_;
            return fail("the file ends without its closing 'end' line (the recording was cut "
                        "short)");
        }
        return r;
    }

  private:
    [[nodiscard]] ReadError fail(std::string message) const { return {line_, std::move(message)}; }

    std::optional<ReadError> header(std::string_view line, Recording& r) const {
        const std::vector<std::string_view> f = fields(line);
        // Tested apart from the other fields, so that a file of another kind is told so rather
        // than given a complaint about its header's form.
        if (f[0] != format_name) {
            return fail("not a recording: the first line must begin with '" +
                        std::string(format_name) + "'");
        }
        // The wide version range lets a well-formed header of a different format version through
        // to the clearer message below.
        if (f.size() != 4 || f[2] != "skitterblaster" || !versionText(f[3]) ||
            !number<int>(f[1], 0, 1000000)) {
            return fail("the header must read '" + std::string(format_name) + " " +
                        std::to_string(format_version) + " skitterblaster VERSION'");
        }
        // Dereferenced without a test because the same call with the same range succeeded just
        // above.
        if (*number<int>(f[1], 0, 1000000) != format_version) {
            return fail("format version " + std::string(f[1]) +
                        " is not one this program reads (it reads " +
                        std::to_string(format_version) + ")");
        }
        r.program_version = std::string(f[3]);
        return std::nullopt;
    }

    std::optional<ReadError> event(const std::vector<std::string_view>& f, Event& e, Time last,
                                   bool first) const {
        const auto* name = std::find(event_names.begin(), event_names.end(), f[1]);
        if (name == event_names.end()) return fail("unknown event " + quote(f[1]));
        e.kind = static_cast<Kind>(name - event_names.begin());
        // Counts all fields, with the time and the name: a key line has 4, a stall 3, a button
        // click 2. The message subtracts those two again.
        const std::size_t want = isKey(e.kind) ? 4 : (e.kind == Kind::stall ? 3 : 2);
        if (f.size() != want) {
            return fail(std::string(f[1]) + " takes " + std::to_string(want - 2) +
                        (want == 3 ? " number" : " numbers") + " after it, not " +
                        std::to_string(f.size() - 2));
        }
        if (isKey(e.kind)) {
            const auto code = number<std::int16_t>(f[2], 1, max_key_code);
            const auto shift = number<std::int16_t>(f[3], 0, max_shift);
            if (!code) return fail("key code " + quote(f[2]) + " is not 1 to 255");
            if (!shift) return fail("shift state " + quote(f[3]) + " is not 0 to 7");
            e.code = *code;
            e.shift = *shift;
        }
        if (e.kind == Kind::stall) {
            const auto off = number<std::int64_t>(f[2], 0, max_time_ns);
            // The clock drops a backlog only of more than its limit, and only of ticks due after
            // the event before, which it had run up to.
            const std::int64_t low = std::chrono::nanoseconds(GameClock::max_backlog).count();
            // With the event above at 1000 ms, a stall at 1400 ms may be put off by 300 ms, as its
            // tick was due at 1100 ms. Put off by 400 ms it would have been due at 1000 ms, which
            // the clock had already run, so it is refused. The first event has none above it and
            // only needs a due time of 0 or later.
            if (!off || *off <= low || *off > e.at.count() ||
                (!first && e.at - Time{*off} <= last)) {
                return fail(quote(f[2]) +
                            " is not a stall: more than 250 ms put off, of ticks due after the "
                            "event above");
            }
            e.put_off = Time{*off};
        }
        return std::nullopt;
    }

    std::optional<ReadError> summary(const std::vector<std::string_view>& f, Summary& s) const {
        static constexpr std::array<std::string_view, 5> keys{"score", "high", "balls", "screen",
                                                              "hash"};
        const std::string form = "the closing line must read 'TIME end score=N high=N balls=N "
                                 "screen=title|play|paused|over hash=16 hex digits'";
        // The time, 'end' and the five keys, which must come in the order of the table: key k is
        // looked for in field k + 2 only.
        if (f.size() != 2 + keys.size()) return fail(form);
        std::array<std::string_view, 5> v{};
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const auto value = keyed(f[2 + k], keys[k]);
            if (!value) return fail(form);
            v[k] = *value;
        }
        const auto score = number<std::int16_t>(v[0], INT16_MIN, INT16_MAX);
        const auto high = number<std::int16_t>(v[1], 0, INT16_MAX);
        const auto balls = number<std::int16_t>(v[2], 0, ball_count);
        const auto* screen = std::find(screen_names.begin(), screen_names.end(), v[3]);
        const auto hash = fromHex(v[4]);
        if (!score) return fail("score " + quote(v[0]) + " is out of range");
        if (!high) return fail("high score " + quote(v[1]) + " is out of range");
        if (!balls) return fail("ball count " + quote(v[2]) + " is not 0 to 320");
        if (screen == screen_names.end()) return fail("unknown screen " + quote(v[3]));
        if (!hash) return fail("hash " + quote(v[4]) + " is not 16 hex digits");
        // Assigned in one go after all checks, so a refused line leaves s untouched.
        s = {*score, *high, *balls, static_cast<Screen>(screen - screen_names.begin()), *hash};
        return std::nullopt;
    }

    std::string_view text_;
    // Counts from 1 once reading starts; it stays 0 only for an empty text.
    std::size_t line_ = 0;
};

} // namespace

// The order of the add() calls is part of the result: moving, adding or dropping one changes the
// hash of the same state, and recordings made before then no longer match.
std::uint64_t stateHash(const Frmskitter& g) {
    // Every field of the game; one added to the game belongs here too.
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
    // The values are drawn from a copy, so hashing leaves the game's own stream where it was.
    // Scripted values still waiting count among the four.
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

// The screen is read off the game's controls, and later tests override earlier ones: a visible
// Cmdnew wins over Cmdstart, and the pause flag counts only when neither button shows.
Summary summarize(const Frmskitter& g) {
    Screen screen = Screen::play;
    if (g.Cmdstart.visible) screen = Screen::title;
    if (g.Cmdnew.visible) screen = Screen::over;
    if (screen == Screen::play && g.paused != 0) screen = Screen::paused;
    return {g.score, g.highscore, g.ballcount, screen, stateHash(g)};
}

std::string describe(const Summary& s) {
    return "score " + std::to_string(s.score) + ", high score " + std::to_string(s.highscore) +
           ", balls " + std::to_string(s.ballcount) + ", screen " +
           std::string(screen_names[static_cast<std::size_t>(s.screen)]) + ", hash " + hex(s.hash);
}

bool reachesHandler(const Frmskitter& game, const Event& input) {
    switch (input.kind) {
    case Kind::key_down:
    case Kind::key_up:
        return game.Pic1.enabled;
    // A hidden button takes no click.
    case Kind::start:
        return game.Cmdstart.visible;
    case Kind::new_game:
        return game.Cmdnew.visible;
    // A stall concerns the clock alone: Player::advanceTo() carries it out and no handler sees it.
    case Kind::stall:
        break;
    }
    return false;
}

// Player does not call this itself; it passes recorded inputs to Host::deliverRecorded().
void deliverTo(Frmskitter& game, const Event& input) {
    switch (input.kind) {
    case Kind::start:
        game.Cmdstart_Click();
        break;
    case Kind::new_game:
        game.Cmdnew_Click();
        break;
    case Kind::key_down:
        game.Pic1_KeyDown(input.code, input.shift);
        break;
    case Kind::key_up:
        game.Pic1_KeyUp(input.code, input.shift);
        break;
    case Kind::stall:
        break;
    }
}

// The version is written unchecked, so it must be one that versionText() accepts; with a space in
// it, the file could not be read back.
std::string headerLine(std::string_view program_version) {
    return std::string(format_name) + " " + std::to_string(format_version) + " skitterblaster " +
           std::string(program_version) + "\n";
}

// Has to stay the mirror of Parser::event(), down to single spaces. A key press with code 37 and
// no shift at 1500 ns becomes "1500 Pic1_KeyDown 37 0".
std::string eventLine(const Event& e) {
    std::string line = std::to_string(e.at.count()) + " " + std::string(nameOf(e.kind));
    if (isKey(e.kind)) line += " " + std::to_string(e.code) + " " + std::to_string(e.shift);
    if (e.kind == Kind::stall) line += " " + std::to_string(e.put_off.count());
    return line + "\n";
}

// The keys must keep the order of the table in Parser::summary(), which accepts no other.
std::string endLine(Time at, const Summary& s) {
    return std::to_string(at.count()) + " end score=" + std::to_string(s.score) +
           " high=" + std::to_string(s.highscore) + " balls=" + std::to_string(s.ballcount) +
           " screen=" + std::string(screen_names[static_cast<std::size_t>(s.screen)]) +
           " hash=" + hex(s.hash) + "\n";
}

std::variant<Recording, ReadError> parse(std::string_view text) {
    return Parser(text).run();
}

std::variant<Recording, ReadError> readFile(const std::string& path) {
    // Opening a named pipe waits for a writer, for good when there is none: the open does not
    // wait, and a pipe nobody writes reads as empty.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ReadError{0, "cannot open it: " + std::string(std::strerror(errno))};
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // One byte past the limit is enough to see that the file goes on past it.
    std::string text;
    struct stat st {};
    // The size only helps to reserve memory for a regular file; the read loop alone decides where
    // the text ends.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        text.reserve(std::min(static_cast<std::size_t>(st.st_size), max_file_bytes + 1));
    std::array<char, 1 << 16> chunk{};
    int error = 0;
    while (text.size() <= max_file_bytes) {
        // Never 0, because the loop runs only while the text is within the limit. So a read of 0
        // bytes does mean the end of the file.
        const std::size_t want = std::min(chunk.size(), max_file_bytes + 1 - text.size());
        const ssize_t n = ::read(fd, chunk.data(), want);
        if (n < 0 && errno == EINTR) continue;
        // Kept aside at once, as close() may overwrite errno.
        if (n < 0) error = errno;
        if (n <= 0) break;
        text.append(chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (error != 0) return ReadError{0, "cannot read it: " + std::string(std::strerror(error))};
    // A text one byte over the limit goes in as it is, and the parser refuses it with the proper
    // message.
    return parse(text);
}

// --- Writer ---

std::optional<Writer> Writer::create(const std::string& path, bool replace,
                                     std::string_view program_version, std::string& error) {
    // Created afresh, never through a symbolic link, so that nothing else is written over.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // O_EXCL gives EEXIST for a symbolic link too, even a dangling one, so what stands there has
    // to be looked at.
    if (fd < 0 && errno == EEXIST) {
        // Say what --force would do with what is there: it replaces only a plain file.
        struct stat there {};
        // lstat() describes the link itself, where stat() would describe its target. If the entry
        // has vanished by now, seen is false and the later open reports the error.
        const bool seen = ::lstat(path.c_str(), &there) == 0;
        if (seen && S_ISLNK(there.st_mode)) {
            error = "it is a symbolic link, and a recording is never written through one";
            return std::nullopt;
        }
        if (seen && !S_ISREG(there.st_mode)) {
            error = "it exists and is not a regular file";
            return std::nullopt;
        }
        if (!replace) {
            error = "it exists already (--force replaces it)";
            return std::nullopt;
        }
        // Opened without following a link and without blocking on a pipe, then checked again to
        // be a plain file before anything in it is cut: it may have changed since.
        fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        // fstat() asks about the file actually opened, not about whatever the path names at this
        // moment.
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            error = "it exists and is not a regular file";
            return std::nullopt;
        }
        // Emptied here and not by O_TRUNC in the open, which would cut the file before the check
        // above.
        if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
            error = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        // Clears O_NONBLOCK for the writes to come. F_SETFL leaves the access mode alone, and
        // close-on-exec is a descriptor flag it does not touch.
        if (fd >= 0) ::fcntl(fd, F_SETFL, 0);
    }
    if (fd < 0) {
        // Serves both opens. ELOOP is what O_NOFOLLOW gives when a link took the file's place
        // after the lstat().
        error = errno == ELOOP
                    ? "it is a symbolic link, and a recording is never written through one"
                    : std::strerror(errno);
        return std::nullopt;
    }
    // From here the Writer owns the descriptor and closes it on every return.
    Writer w(fd);
    w.write(headerLine(program_version));
    if (!w.healthy_) {
        error = "cannot write to it";
        return std::nullopt;
    }
    return w;
}

// The source is left with -1, so that only one of the two closes the descriptor.
Writer::Writer(Writer&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), last_(other.last_), ended_(other.ended_),
      healthy_(other.healthy_) {}

Writer& Writer::operator=(Writer&& other) noexcept {
    // Assigning to itself would otherwise close the descriptor it goes on using.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        last_ = other.last_;
        ended_ = other.ended_;
        healthy_ = other.healthy_;
    }
    return *this;
}

// Closes without writing an 'end' line: a recording dropped before end() is one that parse()
// reports as cut short.
Writer::~Writer() {
    if (fd_ >= 0) ::close(fd_);
}

// Carries on after partial writes until the line is out. The first failure clears healthy_ for
// good, so no later line can follow a broken one.
void Writer::write(const std::string& line) {
    std::size_t done = 0;
    while (healthy_ && done < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure too, or the loop could spin without progress.
        if (n <= 0) {
            healthy_ = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
}

void Writer::input(const Event& event) {
    if (ended_) return;
    Event e = event;
    // The file's times never go back, whatever the time source did.
    e.at = std::max(e.at, last_);
    // With last_ at 500, an input at 480 is written as 500; the parser would refuse a time that
    // goes back.
    last_ = e.at;
    write(eventLine(e));
}

void Writer::noteStall(const GameClock& clock, Time origin, Time now) {
    // Must run before the clock advances to now: GameClock::dropBacklog() moves the due times on,
    // and the stall could no longer be seen.
    const auto off = stallAt(clock, now);
    if (!off || ended_) return;
    Event e;
    e.kind = Kind::stall;
    // The clock's times are on the owner's time source, the file's count from origin. The length
    // of the stall is a difference and needs no shift.
    e.at = now - origin;
    e.put_off = *off;
    // A stall found after a time that went back cannot be put down faithfully; the check will
    // then tell.
    if (e.at < last_ || e.at - e.put_off <= last_) return;
    last_ = e.at;
    write(eventLine(e));
}

void Writer::end(Time at, const Summary& summary) {
    if (ended_) return;
    // Set before the write, so the recording is closed even if the write fails, and later inputs,
    // stalls and ends are ignored.
    ended_ = true;
    write(endLine(std::max(at, last_), summary));
}

// --- Replay ---

std::optional<Time> stallAt(const GameClock& clock, Time now) {
    const auto next = clock.nextViewTick();
    // Must stay the same test as in GameClock::dropBacklog(). With a tick due at 1000 ms, 1250 ms
    // is no stall, while 1300 ms is one of 300 ms.
    if (!next || now - *next <= GameClock::max_backlog) return std::nullopt;
    return now - *next;
}

void advanceWithoutStall(GameClock& clock, Time now, GameClock::Runner& runner) {
    // In steps the clock never takes for a stall: each runs the tick due first, so it ends.
    while (const auto next = clock.nextViewTick()) {
        if (now - *next <= GameClock::max_backlog) break;
        // Exactly the limit past the due tick is the furthest the clock goes without dropping
        // anything. For a tick due at 1000 ms and now at 2000 ms, the first step ends at 1250 ms.
        clock.advanceTo(*next + GameClock::max_backlog, runner);
    }
    // Also the whole job when neither view tick is enabled and only the churn can be due.
    clock.advanceTo(now, runner);
}

Player::Player(Recording recording, Time origin)
    : recording_(std::move(recording)), origin_(origin) {}

// The furthest game time the clock may reach before event `next` is handled. For a stall that is 1
// ns short of the late tick's due time, since advancing to the due time itself would run the tick:
// a stall at 1400 ms put off by 300 ms holds the clock just below 1100 ms.
Time Player::holdBefore(std::size_t next) const {
    if (next >= recording_.events.size()) return recording_.end;
    const Event& e = recording_.events[next];
    if (e.kind == Kind::stall) return e.at - e.put_off - 1ns;
    return e.at;
}

void Player::advanceClock(Host& host, Time game_time) {
    // reached_ is in game time and only grows, so asking for a moment already passed does nothing.
    if (game_time <= reached_) return;
    advanceWithoutStall(host.gameClock(), origin_ + game_time, host.tickRunner());
    reached_ = game_time;
}

void Player::advanceTo(Time now, Host& host) {
    if (finished_) return;
    // Cut at the recorded end, so that no tick runs beyond the moment the closing hash was taken.
    const Time target = std::min(now - origin_, recording_.end);
    const std::vector<Event>& events = recording_.events;
    while (next_ < events.size() && events[next_].at <= target) {
        const Event& e = events[next_];
        if (e.kind == Kind::stall) {
            // The recorded clock had run up to before this tick and then found it too far behind.
            const Time due = e.at - e.put_off;
            advanceClock(host, due - 1ns);
            // The late tick must now be the next one, due at the recorded instant. If not, the
            // replayed game has gone another way; this is noted and the replay goes on.
            if (host.gameClock().nextViewTick() != origin_ + due) diverged_ = true;
            if (e.at > reached_) {
                // Straight to the clock, not through advanceWithoutStall(): here the clock is
                // meant to find the lag over its limit and shift both view ticks, as it did while
                // recording.
                host.gameClock().advanceTo(origin_ + e.at, host.tickRunner());
                reached_ = e.at;
            }
        } else {
            // The clock goes first, so ticks due at the same instant as the input run before it.
            advanceClock(host, e.at);
            host.deliverRecorded(e, origin_ + e.at);
        }
        ++next_;
    }
    // With a stall ahead, the clock waits short of the late tick even when target is already past
    // its due time.
    advanceClock(host, std::min(target, holdBefore(next_)));
    finished_ = next_ == events.size() && target == recording_.end;
    // Called once, after all state is settled: the test at the top turns away later calls.
    if (finished_ && on_finish_) on_finish_();
}

std::optional<Time> Player::nextWakeUp(std::optional<Time> view_tick) const {
    if (finished_) return std::nullopt;
    const Time event = next_ < recording_.events.size()
                           ? std::max(recording_.events[next_].at, Time::zero())
                           : recording_.end;
    const Time at = origin_ + event;
    // view_tick is on the owner's clock. It counts only if the clock may run that far; a tick held
    // back by a coming stall would wake the host for nothing.
    if (view_tick && *view_tick <= origin_ + holdBefore(next_)) return std::min(*view_tick, at);
    return at;
}

CheckResult check(const Recording& recording) {
    PlainHost host;
    Player player(recording, Time{0});
    // A single call covers the whole recording, as the player itself splits the way at each event.
    // With origin 0, clock time and game time are the same.
    player.advanceTo(recording.end, host);
    // The summary is that of the replayed game; comparing it with the recorded one is left to the
    // caller.
    return {summarize(host.game()), player.diverged()};
}

} // namespace skitter::replay
