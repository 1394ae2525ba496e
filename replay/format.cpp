// SPDX-License-Identifier: MIT
#include "replay/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>

namespace skitter::replay {

namespace {

using namespace std::chrono_literals;

// The position in this table is the InputKind value: nameOf() indexes by the kind and event()
// casts the found offset back. Reordering entries without the enum would change what existing
// lines mean.
constexpr std::array<std::string_view, 6> event_names{
    "Cmdstart_Click", "Cmdnew_Click", "Pic1_KeyDown", "Pic1_KeyUp", "stall", "sync"};
// In the order of the Screen values, since describe() and endLine() index it by the enum and
// summary() turns an offset back into a Screen.
constexpr std::array<std::string_view, 4> screen_names{"title", "play", "paused", "over"};

// The virtual-key codes and shift states the key panel can report.
constexpr int max_key_code = 255;
constexpr int max_shift = 7;

std::string_view nameOf(InputKind kind) {
    return event_names[static_cast<std::size_t>(kind)];
}

bool isKey(InputKind kind) {
    return kind == InputKind::key_down || kind == InputKind::key_up;
}

// A whole decimal number in [low, high] as the writer writes it: digits only apart from the
// minus sign of a negative number, and no leading zero (so no "-0" either).
template <typename Int> std::optional<Int> number(std::string_view text, Int low, Int high) {
    // The longest 64-bit value, "-9223372036854775808", has 20 characters, so anything longer is
    // refused before its digits are looked at.
    if (text.empty() || text.size() > 20) return std::nullopt;
    const bool negative = text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    // A lone "-" leaves no digits and is refused here.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // "0" passes, while "07", "00" and "-0" do not, so each value has one spelling.
    if (digits.front() == '0' && (digits.size() > 1 || negative)) return std::nullopt;
    std::int64_t value = 0;
    // Twenty digits can still overflow 64 bits; from_chars then reports an error rather than a
    // wrapped value.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // The range is checked on the 64-bit value before it is narrowed: 70000 read as a 16-bit
    // number is refused here, where a cast first would have made it 4464.
    if (value < low || value > high) return std::nullopt;
    return static_cast<Int>(value);
}

// A piece of the file as a message shows it: printable, and short.
std::string quote(std::string_view text) {
    std::string out = "'";
    for (const char c : text.substr(0, 40))
        out += c >= ' ' && c <= '~' ? c : '?';
    return out + (text.size() > 40 ? "...'" : "'");
}

// Splits at every single space, so a doubled or trailing space gives an empty field, which the
// field counts and number checks then refuse. An empty line gives one empty field, so f[0] exists
// for every caller. The views point into `line` and last no longer than its text.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    while (from <= line.size()) {
        // With no space left, find() gives npos and min() turns it into the end of the line;
        // `from` then lands one past the size and ends the loop.
        const std::size_t to = std::min(line.find(' ', from), line.size());
        out.push_back(line.substr(from, to - from));
        from = to + 1;
    }
    return out;
}

// Filled from the last digit backwards, with leading zeros kept: 255 becomes "00000000000000ff".
// fromHex() insists on that full width.
std::string hex(std::uint64_t v) {
    std::string s(16, '0');
    for (std::size_t k = 16; k-- > 0; v >>= 4)
        s[k] = "0123456789abcdef"[v & 15];
    return s;
}

// Takes exactly what hex() writes, 16 digits in lower case; an upper-case digit is refused.
// Sixteen digits of four bits fill the 64-bit value without losing any.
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

// The value of a "key=value" field: "score=12" with key "score" gives "12". The length test comes
// first so that the '=' can be looked up within the field. "score=" gives an empty value, which
// the caller's own checks refuse.
std::optional<std::string_view> keyed(std::string_view field, std::string_view key) {
    if (field.size() <= key.size() || field.substr(0, key.size()) != key ||
        field[key.size()] != '=')
        return std::nullopt;
    return field.substr(key.size() + 1);
}

// No space is among the allowed characters, as it would split the version into two header fields.
bool versionText(std::string_view v) {
    return !v.empty() && v.size() <= 40 && std::all_of(v.begin(), v.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '.' || c == '-' || c == '+' || c == '~' || c == '_';
    });
}

} // namespace

std::string describe(const Summary& s) {
    return "score " + std::to_string(s.score) + ", high score " + std::to_string(s.highscore) +
           ", balls " + std::to_string(s.ballcount) + ", screen " +
           std::string(screen_names[static_cast<std::size_t>(s.screen)]) + ", hash " + hex(s.hash);
}

std::string headerLine(std::string_view program_version) {
    return std::string(format_name) + " " + std::to_string(format_version) + " skitterblaster " +
           std::string(program_version) + "\n";
}

// The number of fields per kind has to match `want` in event(): four for a key, three for a stall
// or sync, two for the others. The player also cuts this text at its first space to quote an input
// without its time.
std::string eventLine(const Input& e) {
    std::string line = std::to_string(e.at.count()) + " " + std::string(nameOf(e.kind));
    if (isKey(e.kind)) line += " " + std::to_string(e.code) + " " + std::to_string(e.shift);
    if (e.kind == InputKind::stall) line += " " + std::to_string(e.put_off.count());
    if (e.kind == InputKind::sync) line += " " + hex(e.hash);
    return line + "\n";
}

// Keys and their order are those summary() checks one by one, so a change here needs the same
// change there.
std::string endLine(Time at, const Summary& s) {
    return std::to_string(at.count()) + " end score=" + std::to_string(s.score) +
           " high=" + std::to_string(s.highscore) + " balls=" + std::to_string(s.ballcount) +
           " screen=" + std::string(screen_names[static_cast<std::size_t>(s.screen)]) +
           " hash=" + hex(s.hash) + "\n";
}

// Cuts off rather than rounds, so a time is not shown before it is reached: 83.4569 s gives
// "1:23", or "1:23.456" with millis. From 3600 s on the hours come first and the minutes get two
// digits: 3723 s gives "1:02:03".
std::string clockText(Time at, bool millis) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at).count();
    const std::int64_t whole = ms / 1000;
    const auto two = [](std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    std::string out = whole >= 3600 ? std::to_string(whole / 3600) + ":" + two(whole / 60 % 60)
                                    : std::to_string(whole / 60);
    out += ":" + two(whole % 60);
    if (millis) {
        // Padded to three digits, so 7 ms reads ".007" and not ".7".
        const std::int64_t part = ms % 1000;
        out += "." + std::string(part < 100 ? (part < 10 ? "00" : "0") : "") + std::to_string(part);
    }
    return out;
}

std::optional<Time> timeOfText(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const std::size_t colon = text.find(':', from);
        // For the last field `colon` is npos; the count is then larger than what is left, and
        // substr() stops at the end of the text.
        fields.push_back(text.substr(from, colon - from));
        if (colon == std::string_view::npos) break;
        from = colon + 1;
    }
    if (fields.size() > 3) return std::nullopt;
    // Twelve digits at most keep the sums below within 64 bits, even when the field counts hours
    // and is multiplied by 3600. Leading zeros are fine here, unlike in number().
    const auto digits = [](std::string_view d) {
        return !d.empty() && d.size() <= 12 &&
               std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto number = [](std::string_view d) {
        std::int64_t v = 0;
        for (const char c : d)
            v = v * 10 + (c - '0');
        return v;
    };
    std::string_view seconds = fields.back();
    std::string_view fraction;
    if (const std::size_t dot = seconds.find('.'); dot != std::string_view::npos) {
        // "5." has an empty fraction and is refused, as is ".5" below for its empty seconds.
        fraction = seconds.substr(dot + 1);
        seconds = seconds.substr(0, dot);
        if (!digits(fraction) || fraction.size() > 9) return std::nullopt;
    }
    if (!digits(seconds)) return std::nullopt;
    std::int64_t total = number(seconds);
    // Seconds may pass 59 only when they stand alone: "83" is taken, "1:83" is not.
    if (fields.size() > 1 && total >= 60) return std::nullopt;
    std::int64_t scale = 1;
    // Walks from the field before the seconds back to the first, with scale 60 and then 3600. For
    // "1:02:03" the total goes 3, then 3 + 2 * 60 = 123, then 123 + 3600 = 3723.
    for (std::size_t k = fields.size() - 1; k-- > 0;) {
        scale *= 60;
        if (!digits(fields[k])) return std::nullopt;
        const std::int64_t v = number(fields[k]);
        // Minutes after hours stay below 60; the first field may be as large as it likes.
        if (k > 0 && v >= 60) return std::nullopt;
        total += v * scale;
        if (total > max_time_ns / 1'000'000'000) return std::nullopt;
    }
    // The fraction is filled up with zeros to nine digits, so ".5" becomes 500000000 ns.
    std::int64_t ns = 0;
    for (std::size_t k = 0; k < 9; ++k)
        ns = ns * 10 + (k < fraction.size() ? fraction[k] - '0' : 0);
    // Compared by division because total * 1'000'000'000 could overflow for a lone seconds field
    // of twelve digits.
    if (total > (max_time_ns - ns) / 1'000'000'000) return std::nullopt;
    return Time(total * 1'000'000'000 + ns);
}

ReadError LineReader::notARecording() {
    return {1,
            "not a recording: the first line must begin with '" + std::string(format_name) + "'"};
}

// Compares as much as has come, so a few first bytes can be judged: "skit" may still become a
// recording, "skat" cannot. No bytes at all pass.
bool LineReader::startsLikeARecording(std::string_view begun) {
    const std::size_t n = std::min(begun.size(), format_name.size());
    return begun.substr(0, n) == format_name.substr(0, n);
}

// The pieces may be cut anywhere, even within a line: a rest without its line feed waits in
// partial_ for the next call. The first error is kept and given again on each later call.
std::optional<ReadError> LineReader::feed(std::string_view bytes) {
    if (error_) return error_;
    while (!bytes.empty()) {
        // A byte after the end line, a line feed or text without one, is no part of a recording.
        if (ended_) {
            // Counted up so that the message names the line after the end line.
            ++line_;
            error_ = fail("nothing may follow the closing 'end' line");
            return error_;
        }
        const std::size_t nl = bytes.find('\n');
        // The bytes of the current line within this piece, without its line feed.
        const std::size_t take = nl == std::string_view::npos ? bytes.size() : nl;
        // Another kind of file is refused by its first bytes.
        if (line_ == 0 &&
            !startsLikeARecording(
                partial_ + std::string(bytes.substr(0, std::min(take, format_name.size()))))) {
            line_ = 1;
            error_ = notARecording();
            return error_;
        }
        // A line is refused as soon as it is too long, and the file as soon as it goes on past
        // what a recording holds, before any more of it is kept.
        if (bytes_ + take >= max_file_bytes) {
            ++line_;
            error_ = fail("the file goes on past " + std::to_string(max_file_bytes >> 20) +
                          " MiB, more than a recording holds");
            return error_;
        }
        // The part kept from earlier calls counts too, so a line arriving in small pieces meets
        // the same limit: 200 characters pass, 201 do not.
        if (partial_.size() + take > max_line_chars) {
            ++line_;
            error_ =
                fail("the line is longer than " + std::to_string(max_line_chars) + " characters");
            return error_;
        }
        bytes_ += take;
        if (nl == std::string_view::npos) {
            partial_.append(bytes);
            break;
        }
        ++bytes_;
        // Counted before the line is parsed, as line() knows the header by line_ being 1 and
        // fail() puts line_ in its message.
        ++line_;
        // A line that lies whole in this piece is parsed in place; only one begun in an earlier
        // call is joined in partial_ first. It is cleared after parsing, since the fields are
        // views into it.
        if (partial_.empty()) {
            error_ = line(bytes.substr(0, nl));
        } else {
            partial_.append(bytes.substr(0, nl));
            error_ = line(partial_);
            partial_.clear();
        }
        if (error_) return error_;
        bytes.remove_prefix(nl + 1);
    }
    return std::nullopt;
}

std::variant<Recording, ReadError> LineReader::finish() {
    if (error_) return *error_;
    // No line feed has come yet, so there is not even a header to keep.
    if (line_ == 0) {
        if (bytes_ == 0)
            return ReadError{0, "the file is empty: no '" + std::string(format_name) + "' header"};
        line_ = 1;
        if (!startsLikeARecording(partial_)) return notARecording();
        return fail("the file ends within its header line");
    }
    if (!ended_) {
        // Cut short: what the game had when the file stopped. A last line without its line feed
        // was being written, and is not taken.
        r_.cut_short = true;
        // last_ is the time of the last event taken, or zero when there is only the header.
        r_.end = last_;
    }
    // Moves the recording out, so sofar() no longer holds it afterwards.
    return std::move(r_);
}

std::optional<ReadError> LineReader::line(std::string_view text) {
    if (line_ == 1) return header(text);
    const std::vector<std::string_view> f = fields(text);
    const auto at = number<std::int64_t>(f[0], 0, max_time_ns);
    if (!at) return fail(quote(f[0]) + " is not a game time (whole nanoseconds, 0 or more)");
    const Time t{*at};
    // Equal times are allowed, as several events can share one moment.
    if (t < last_) {
        return fail("the time " + std::to_string(*at) + " comes before that of the line above (" +
                    std::to_string(last_.count()) + ")");
    }
    if (f.size() < 2) return fail("a time with no event");
    if (f[1] == "end") {
        if (auto error = summary(f)) return error;
        // last_ stays at the last event; lastTime() switches to r_.end once ended_ is set.
        r_.end = t;
        ended_ = true;
        return std::nullopt;
    }
    Input e;
    e.at = t;
    // Checked before last_ moves and before the event is stored: the stall check compares with the
    // event above. One stored event per line is also what keeps lineOf() right.
    if (auto error = event(f, e)) return error;
    r_.events.push_back(e);
    last_ = t;
    return std::nullopt;
}

std::optional<ReadError> LineReader::header(std::string_view text) {
    const std::vector<std::string_view> f = fields(text);
    if (f[0] != format_name) return notARecording();
    // Read with a wide range so that a version such as 7 gets the message about unsupported
    // versions below, and not the one about the header's form.
    const auto version = f.size() > 1 ? number<int>(f[1], 0, 1000000) : std::nullopt;
    if (f.size() != 4 || f[2] != "skitterblaster" || !versionText(f[3]) || !version) {
        return fail("the header must read '" + std::string(format_name) + " " +
                    std::to_string(format_version) + " skitterblaster VERSION'");
    }
    if (*version < oldest_format_version || *version > format_version) {
        return fail(
            "format version " + std::string(f[1]) + " is not one this program reads (it reads " +
            std::to_string(oldest_format_version) + " to " + std::to_string(format_version) + ")");
    }
    // Kept before any event is read, because event() decides by it whether sync lines are allowed.
    r_.format_version = *version;
    r_.program_version = std::string(f[3]);
    return std::nullopt;
}

std::optional<ReadError> LineReader::event(const std::vector<std::string_view>& f, Input& e) const {
    const auto* name = std::find(event_names.begin(), event_names.end(), f[1]);
    if (name == event_names.end()) return fail("unknown event " + quote(f[1]));
    e.kind = static_cast<InputKind>(name - event_names.begin());
    if (e.kind == InputKind::sync && r_.format_version < sync_format_version) {
        return fail("a sync line in a recording of format version " +
                    std::to_string(r_.format_version) + " (they come with version " +
                    std::to_string(sync_format_version) + ")");
    }
    // Counts the time and the name as well, hence the 2 taken off in the message.
    const std::size_t want =
        isKey(e.kind) ? 4 : (e.kind == InputKind::stall || e.kind == InputKind::sync ? 3 : 2);
    if (f.size() != want) {
        return fail(std::string(f[1]) + " takes " + std::to_string(want - 2) +
                    (want == 3 ? " field" : " fields") + " after it, not " +
                    std::to_string(f.size() - 2));
    }
    if (isKey(e.kind)) {
        const auto code = number<std::int16_t>(f[2], 1, max_key_code);
        const auto shift = number<std::int16_t>(f[3], 0, max_shift);
        if (!code) {
            return fail("key code " + quote(f[2]) + " is not 1 to " + std::to_string(max_key_code));
        }
        if (!shift) {
            return fail("shift state " + quote(f[3]) + " is not 0 to " + std::to_string(max_shift));
        }
        e.code = *code;
        e.shift = *shift;
    }
    if (e.kind == InputKind::stall) {
        const auto off = number<std::int64_t>(f[2], 0, max_time_ns);
        // The clock drops a backlog only of more than its limit, and only of ticks due after
        // the event before, which it had run up to.
        const std::int64_t low = std::chrono::nanoseconds(GameClock::max_backlog).count();
        // The tick put off was due at e.at - off, which may not be negative and must lie after the
        // event above. With that event at 10 s, a stall at 15 s putting off 5 s is refused (due at
        // 10 s), while 4 s gives 11 s and passes if over the limit. Without an event above, a tick
        // due at 0 is allowed. The player subtracts put_off in the same way and relies on these
        // bounds.
        if (!off || *off <= low || *off > e.at.count() ||
            (!r_.events.empty() && e.at - Time{*off} <= last_)) {
            return fail(quote(f[2]) + " is not a stall: more than " +
                        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           GameClock::max_backlog)
                                           .count()) +
                        " ms put off, of ticks due after the event above");
        }
        e.put_off = Time{*off};
    }
    if (e.kind == InputKind::sync) {
        const auto hash = fromHex(f[2]);
        if (!hash) return fail("hash " + quote(f[2]) + " is not 16 hex digits");
        e.hash = *hash;
    }
    return std::nullopt;
}

std::optional<ReadError> LineReader::summary(const std::vector<std::string_view>& f) {
    static constexpr std::array<std::string_view, 5> keys{"score", "high", "balls", "screen",
                                                          "hash"};
    const std::string form = "the closing line must read 'TIME end score=N high=N balls=N "
                             "screen=title|play|paused|over hash=16 hex digits'";
    if (f.size() != 2 + keys.size()) return fail(form);
    std::array<std::string_view, 5> v{};
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // The first two fields are the time and "end". Each key must be at its own place, so a
        // swapped, repeated or missing one is refused.
        const auto value = keyed(f[2 + k], keys[k]);
        if (!value) return fail(form);
        v[k] = *value;
    }
    // The score may be negative, the high score and ball count may not.
    const auto score = number<std::int16_t>(v[0], INT16_MIN, INT16_MAX);
    const auto high = number<std::int16_t>(v[1], 0, INT16_MAX);
    const auto balls = number<std::int16_t>(v[2], 0, ball_count);
    const auto* screen = std::find(screen_names.begin(), screen_names.end(), v[3]);
    const auto hash = fromHex(v[4]);
    if (!score) return fail("score " + quote(v[0]) + " is out of range");
    if (!high) return fail("high score " + quote(v[1]) + " is out of range");
    if (!balls) {
        return fail("ball count " + quote(v[2]) + " is not 0 to " + std::to_string(ball_count));
    }
    if (screen == screen_names.end()) return fail("unknown screen " + quote(v[3]));
    if (!hash) return fail("hash " + quote(v[4]) + " is not 16 hex digits");
    // Stored after every check has passed, so a refused end line leaves the summary at its
    // defaults.
    r_.summary = {*score, *high, *balls, static_cast<Screen>(screen - screen_names.begin()), *hash};
    return std::nullopt;
}

// The same reader given one piece, so limits and messages are those of a file read bit by bit.
std::variant<Recording, ReadError> parse(std::string_view text) {
    LineReader reader;
    if (auto error = reader.feed(text)) return *error;
    return reader.finish();
}

} // namespace skitter::replay
