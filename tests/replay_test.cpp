// SPDX-License-Identifier: MIT
#include "hash_constants.h"
#include "replay_game.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace skitter {
namespace {

using namespace std::chrono_literals;
using replay::ReadError;
using replay::Recording;
using testing::LiveGame;

// Binary mode keeps the bytes as they are on disk, which the packed files need as much as the text
// ones. A file that cannot be opened comes back as an empty string, not as a failure, so the parse
// that follows is what reports it.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ASSERT_* cannot be used in a function that returns a value, so a text that does not parse is
// noted with ADD_FAILURE and an empty Recording goes back. The calling test then runs on with that
// empty recording, and its later complaints follow from the first one.
Recording parsed(const std::string& text) {
    auto r = replay::parse(text);
    if (const auto* e = std::get_if<ReadError>(&r)) {
        ADD_FAILURE() << "line " << e->line << ": " << e->message;
        return {};
    }
    return std::get<Recording>(std::move(r));
}

// Tests of this fixture write under a directory named after the process id, so test processes
// running side by side do not share a file. Within one process the tests come one after another
// and use the same name, which is why both ends clean up.
class ReplayFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::path(::testing::TempDir()) /
              ("replay_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "game.rec").string();
        // A run that was killed skips TearDown, and its process id can come round again, so a game
        // left behind is removed before the test starts.
        std::filesystem::remove(path);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
    std::string path;
};

// --- A game recorded as the window plays it, and checked ---

TEST_F(ReplayFile, AGameWithPausesAStallAndTwoRoundsChecksAsRecorded) {
    {
        // The block ends the life of the LiveGame, and with it the Writer it owns, before the file
        // is read back.
        LiveGame live(path);
        ASSERT_EQ(live.error(), "");
        live.playRounds(1, 5s);
        // Stopped for three seconds in play: the clock drops the backlog, and the file says so.
        ASSERT_TRUE(live.game().Pic1.enabled);
        live.stall(3s);
        // This goes on with the round that was stalled. The playRounds after it presses New game
        // first if that round is over by then.
        live.playUntilOver(90s);
        live.playRounds(1, 90s);
        live.finish();
    }
    const std::string text = slurp(path);
    const Recording r = parsed(text);
    // A recording in which nothing was scored would check without proving much, so the game must
    // have got somewhere before its replay counts.
    ASSERT_GT(r.summary.highscore, 0);
    ASSERT_NE(text.find(" stall "), std::string::npos);
    // The first pause falls within the opening five seconds of play. Start comes at 1.302345 s,
    // and last_pause_ begins at -15 s, so the twenty seconds are up once now_ passes 5 s, some 3.7
    // s into the round.
    ASSERT_NE(text.find(" Pic1_KeyDown 123 0\n"), std::string::npos) << "a pause";
    const replay::CheckResult replayed = replay::check(r);
    // The outcomes are compared as text so that a mismatch prints both in readable form. In the
    // next check the message is streamed only on failure, so an empty divergence is not
    // dereferenced.
    EXPECT_EQ(replay::describe(replayed.replayed), replay::describe(r.summary));
    EXPECT_FALSE(replayed.divergence) << replayed.divergence->message;

    // The inputs alone do not make the game: without the stall its ticks run otherwise.
    std::string noStall;
    // The lines left keep their times and their order, so the text still parses. The one thing
    // missing is the word that the clock put ticks off, and the replay now runs them.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" stall ") == std::string::npos) noStall += line + "\n";
    }
    EXPECT_NE(replay::check(parsed(noStall)).replayed, r.summary);
}

// The lines of a file, each with its line feed.
std::vector<std::string> linesOf(const std::string& text) {
    // getline drops the line feed and also hands over a last line that had none, so a feed is put
    // back on whatever it gives. Joining the lines restores the text exactly when the text ended
    // with a line feed.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line + "\n");
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l;
    return out;
}

// One game is recorded, then edited in one place per case, and the check has to name the place
// where the edited text and the game part. Where the line can be worked out beforehand it is
// compared exactly; for the changed key it is bracketed by times instead.
TEST_F(ReplayFile, AReplayThatGoesAnotherWayIsFoundAtItsFirstSyncPointOrInput) {
    {
        LiveGame live(path);
        live.playRounds(2, 60s);
        live.finish();
    }
    const std::vector<std::string> lines = linesOf(slurp(path));
    // Gives the index, from 0, of a match counted from 0: lineWith(" sync ", 5) is the sixth sync
    // line. The count goes down only on a line that matches, because && skips nth-- on the others.
    // Without a match the test is marked failed and the header's index stands in.
    const auto lineWith = [&](std::string_view what, int nth) {
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (lines[k].find(what) != std::string::npos && nth-- == 0) return k;
        }
        ADD_FAILURE() << "no " << what;
        return std::size_t{0};
    };
    // stoll stops at the space after the leading number, so the whole line can be passed in.
    const auto timeOf = [&](std::size_t k) {
        return std::chrono::nanoseconds(std::stoll(lines[k]));
    };
    const std::size_t sync5 = lineWith(" sync ", 5);
    const std::size_t sync4 = lineWith(" sync ", 4);
    // The digit 3 at the end picks out the arrows 37, 38 and 39. It leaves out the down arrow, 40,
    // and the F12 of a pause, 123, neither of which the edit below could swap.
    const std::size_t key = lineWith(" Pic1_KeyDown 3", 3);
    const std::size_t start2 = lineWith(" Cmdstart_Click", 1);
    struct Case {
        const char* what;
        std::vector<std::string> text;
        // Zero means the line is not known beforehand and is checked by its surroundings. Other
        // values are the index in `lines` plus one, since the reader counts from 1.
        std::size_t line; // 1 for the first
        // The line of the last sync point that agreed; left empty where the case does not compare
        // it exactly.
        std::optional<std::size_t> after;
    };
    std::vector<Case> cases;
    // Another hash at the sixth second: found there, the fifth agreeing.
    cases.push_back({"a hash that differs", lines, sync5 + 1, sync4 + 1});
    // A sync line ends in 16 hex digits and a line feed, so the hash starts 17 characters from the
    // end. Replacing 16 of them keeps the feed and leaves a line that still parses.
    cases.back().text[sync5].replace(cases.back().text[sync5].size() - 17, 16,
                                     std::string(16, 'f'));
    // A steering key of another arrow: found at the first sync point after it.
    cases.push_back({"another key", lines, 0, std::nullopt});
    {
        // This reference points into the last case and must not be used after the next push_back,
        // which may move the cases elsewhere. Hence the block around it.
        std::string& l = cases.back().text[key];
        // The eight characters of "KeyDown " are skipped to reach the two digits of the key code.
        // 37 becomes 39, and 38 or 39 becomes 37, so the arrow differs from the recorded one in
        // each case.
        const auto at = l.find("KeyDown ") + 8;
        l.replace(at, 2, l.substr(at, 2) == "37" ? "39" : "37");
    }
    // A second Start while the first game is still under way reaches nothing.
    cases.push_back({"a click on a hidden button", lines, 0, std::nullopt});
    // The click takes the same time as the key above it, which the reader allows: times may repeat
    // but not go back. It lands at index key + 1, so its line, counted from 1, is key + 2.
    cases.back().text.insert(cases.back().text.begin() + static_cast<std::ptrdiff_t>(key) + 1,
                             std::to_string(timeOf(key).count()) + " Cmdstart_Click\n");
    cases.back().line = key + 2;
    for (const Case& c : cases) {
        const replay::CheckResult r = replay::check(parsed(joined(c.text)));
        ASSERT_TRUE(r.divergence) << c.what;
        const replay::Divergence& d = *r.divergence;
        if (c.line != 0) {
            EXPECT_EQ(d.line, c.line) << c.what << ": " << d.message;
        }
        if (c.after) {
            EXPECT_EQ(d.after_line, *c.after) << c.what;
        }
        // This case changed a line without adding one, so the line numbers in the divergence still
        // index `lines` after subtracting one. Sync points come with the ticks of Tmr2, a second
        // apart, so the stretch in which the games parted can be no longer than that.
        if (c.line == 0) {
            // The last sync point that agreed comes before the key, the one that differs after.
            EXPECT_LT(timeOf(d.after_line - 1), timeOf(key)) << c.what;
            EXPECT_GE(d.to, timeOf(key)) << c.what;
            EXPECT_LE(d.to - d.from, 1s) << c.what;
            EXPECT_NE(lines[d.line - 1].find(" sync "), std::string::npos) << c.what;
        }
    }
    EXPECT_GT(start2, key) << "the key is in the first game";
    // The same lines without an edit must check through to the end; otherwise the divergences
    // above could come from the recording itself or from splitting and joining it.
    EXPECT_FALSE(replay::check(parsed(joined(lines))).divergence);
}

// gzip of `text`, with zlib as gzip(1) writes it.
std::string packed(const std::string& text) {
    z_stream z{};
    // A window of 15 bits, with 16 added to ask zlib for a gzip header and trailer instead of its
    // own.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives room enough for the worst case, so one call with Z_FINISH must reach the
    // end of the stream. The string is cut to the bytes really written afterwards.
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    // Without ZLIB_CONST, next_in is a pointer to non-const bytes. deflate reads through it and
    // does not write, so casting away const leaves the caller's text unchanged.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST_F(ReplayFile, AGzipFileReadsAsItsPlainFileWhateverItsName) {
    const auto golden = replay::readFile(SKITTER_GOLDEN_REPLAY);
    ASSERT_TRUE(std::holds_alternative<Recording>(golden));
    const std::string gz = packed(slurp(SKITTER_GOLDEN_REPLAY));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. The name ends in .rec, so the reader has to know the packing by the
    // contents.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << gz;
    const auto read = replay::readFile(path);
    ASSERT_TRUE(std::holds_alternative<Recording>(read)) << std::get<ReadError>(read).message;
    const Recording& r = std::get<Recording>(read);
    EXPECT_EQ(r.events, std::get<Recording>(golden).events);
    EXPECT_EQ(r.summary, std::get<Recording>(golden).summary);
    // Two files joined, as cat a.gz b.gz gives them, are one stream; a damaged one is refused.
    const std::string half = slurp(SKITTER_GOLDEN_REPLAY);
    // The cut falls just behind the first line feed past the middle, so both parts hold whole
    // lines. They are packed separately and then joined, which makes a file of two gzip members.
    const std::size_t cut = half.find('\n', half.size() / 2) + 1;
    EXPECT_EQ(std::get<Recording>(
                  replay::readBytes(packed(half.substr(0, cut)) + packed(half.substr(cut))))
                  .events,
              r.events);
    std::string damaged = gz;
    // XOR with 0x55 flips four bits, so the byte is sure to change whatever it was.
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
    // (by its check sum, or by the lines it unpacks to)
    EXPECT_TRUE(std::holds_alternative<ReadError>(replay::readBytes(damaged)));
    // A packed file cut short is a recording cut short.
    EXPECT_TRUE(std::get<Recording>(replay::readBytes(gz.substr(0, gz.size() / 2))).cut_short);
}

// All that zlib unpacks from `gz` in one go, into room enough for all of it.
std::string unpackedAtOnce(const std::string& gz, std::size_t room) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 16 + 15), Z_OK);
    std::string out(room, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // The return value is left aside, since a stream cut before its end cannot give Z_STREAM_END.
    // total_out alone says how much came out.
    inflate(&z, Z_SYNC_FLUSH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

TEST(ReplayReader, APackedFileCutShortAnywhereReadsAsFarAsItsBytesUnpack) {
    // Lines alike pack into long matches, whose output zlib may still hold when a piece of
    // input is used up: a reader that stops there loses lines.
    std::string text = "skitterblaster-replay 2 skitterblaster 1.0\n";
    // A line is 20 bytes, so 128 KiB takes some 6,550 of them. One deflate match covers up to 258
    // bytes, more than twelve of these lines, so a few packed bytes decide over many lines.
    while (text.size() < (std::size_t{1} << 17))
        text += "5 Pic1_KeyDown 39 0\n";
    const std::string gz = packed(text);
    // The cuts begin well past the ten bytes of the gzip header and stop one byte short of the
    // whole file, so each head is a cut one.
    for (std::size_t cut = 40; cut < gz.size(); ++cut) {
        const std::string head = gz.substr(0, cut);
        const auto r = replay::readBytes(head);
        const auto plain = replay::readBytes(unpackedAtOnce(head, text.size()));
        // (too short to hold the first line whole: no recording either way)
        ASSERT_EQ(r.index(), plain.index()) << "cut after " << cut;
        if (!std::holds_alternative<Recording>(r)) continue;
        // The event lines are all the same, so comparing how many were read is enough to find a
        // lost one.
        ASSERT_EQ(std::get<Recording>(r).events.size(), std::get<Recording>(plain).events.size())
            << "cut after " << cut << " of " << gz.size() << " bytes";
    }
}

TEST(ReplayReader, APackedFileThatUnpacksPastTheLimitIsRefusedAtTheLimit) {
    // Valid lines, a megabyte more than the limit, in a file of a few hundred kilobytes.
    std::string text = "skitterblaster-replay 2 skitterblaster 1.0\n";
    const std::string line = "5 Pic1_KeyDown 39 0\n";
    while (text.size() < replay::max_file_bytes + (std::size_t{1} << 20))
        text += line;
    const std::string gz = packed(text);
    // The packed file is far smaller than the limit, so a refusal can come only from counting the
    // bytes as they unpack, not from the size of the input.
    EXPECT_LT(gz.size(), std::size_t{1} << 20);
    const auto r = replay::readBytes(gz);
    ASSERT_TRUE(std::holds_alternative<ReadError>(r));
    EXPECT_NE(std::get<ReadError>(r).message.find("64 MiB"), std::string::npos)
        << std::get<ReadError>(r).message;
}

// Each change starts from a fresh game and is compared with the hash of the opening state. The
// value set must therefore differ from the one the field opens with, or the check fails even
// though the field is hashed. For arrays a single element is changed, such as balldir[319] or
// slotball[7], which also shows a loop that stops too early.
TEST(ReplayState, TheHashSeesEveryField) {
    const Frmskitter opening;
    const std::uint64_t base = replay::stateHash(opening);
    // Every field of the game in turn, in the order it declares them (the size guard in
    // replay/state_hash.cpp sends a new one here).
    const std::vector<std::pair<const char*, void (*)(Frmskitter&)>> changes{
        {"score", [](Frmskitter& g) { g.score = 1; }},
        {"highscore", [](Frmskitter& g) { g.highscore = 1; }},
        {"ballcount", [](Frmskitter& g) { g.ballcount = 1; }},
        {"visittime", [](Frmskitter& g) { g.visittime = 1; }},
        {"steer", [](Frmskitter& g) { g.steer = 1; }},
        {"paused", [](Frmskitter& g) { g.paused = 1; }},
        {"launched", [](Frmskitter& g) { g.launched[0] = 1; }},
        {"balldir", [](Frmskitter& g) { g.balldir[319] = 1; }},
        {"slotball", [](Frmskitter& g) { g.slotball[7] = 1; }},
        {"pick", [](Frmskitter& g) { g.pick = 1; }},
        {"nextball", [](Frmskitter& g) { g.nextball = 1; }},
        {"spawnx", [](Frmskitter& g) { g.spawnx = 600; }},
        {"spawny", [](Frmskitter& g) { g.spawny = 600; }},
        {"areax", [](Frmskitter& g) { g.areax = 600; }},
        {"areay", [](Frmskitter& g) { g.areay = 600; }},
        {"rnd", [](Frmskitter& g) { g.churn(1); }},
        {"Imgotsikko", [](Frmskitter& g) { g.Imgotsikko.top = 0; }},
        {"Imgpallo", [](Frmskitter& g) { g.Imgpallo[319].left = 120; }},
        {"Imgnuoli", [](Frmskitter& g) { g.Imgnuoli[7].visible = true; }},
        {"Imgpelaaja", [](Frmskitter& g) { g.Imgpelaaja.left = 0; }},
        {"Imgkuollut", [](Frmskitter& g) { g.Imgkuollut.visible = true; }},
        {"Line1", [](Frmskitter& g) { g.Line1[0].x1 = 0; }},
        {"Line2", [](Frmskitter& g) { g.Line2[3].y2 = 0; }},
        {"Lblscore1", [](Frmskitter& g) { g.Lblscore1.visible = true; }},
        {"Lblscore2", [](Frmskitter& g) { g.Lblscore2.caption = " 1"; }},
        {"Lblballs1", [](Frmskitter& g) { g.Lblballs1.visible = true; }},
        {"Lblballs2", [](Frmskitter& g) { g.Lblballs2.caption = " 1"; }},
        {"Lblvat1", [](Frmskitter& g) { g.Lblvat1.visible = true; }},
        {"Lblvat2", [](Frmskitter& g) { g.Lblvat2.caption = " 29"; }},
        {"Lblhigh1", [](Frmskitter& g) { g.Lblhigh1.visible = true; }},
        {"Lblhigh2", [](Frmskitter& g) { g.Lblhigh2.caption = " 1"; }},
        {"Lblteksti", [](Frmskitter& g) { g.Lblteksti.visible = false; }},
        {"Lblvatxt", [](Frmskitter& g) { g.Lblvatxt.caption.clear(); }},
        {"Lblvatxt2", [](Frmskitter& g) { g.Lblvatxt2.visible = false; }},
        {"Lblpause", [](Frmskitter& g) { g.Lblpause.visible = true; }},
        {"Cmdstart", [](Frmskitter& g) { g.Cmdstart.visible = false; }},
        {"Cmdnew", [](Frmskitter& g) { g.Cmdnew.visible = true; }},
        {"Pic1", [](Frmskitter& g) { g.Pic1.enabled = true; }},
        {"Tmr1", [](Frmskitter& g) { g.Tmr1.enabled = false; }},
        {"Tmr2", [](Frmskitter& g) { g.Tmr2.enabled = true; }},
        {"Tmr3", [](Frmskitter& g) { g.Tmr3.interval_ms = 1; }},
    };
    for (const auto& [what, change] : changes) {
        Frmskitter g;
        change(g);
        EXPECT_NE(replay::stateHash(g), base) << what;
    }
}

// The expected values are constants, not hashes made in the same run. Two hashes from one machine
// would agree with each other whatever its byte order, and so would show nothing.
TEST(ReplayState, TheHashTakesEveryNumberLeastSignificantByteFirst) {
    // So a recording checks on a machine of either byte order (.ci/bigendian runs the same on
    // s390x).
    for (const auto& c : testing::hash_cases) {
        replay::Fnv1a h;
        c.feed(h);
        EXPECT_EQ(h.value(), c.hash) << c.what;
    }
    EXPECT_EQ(replay::stateHash(Frmskitter{}), testing::opening_state_hash);
}

// --- The reader ---

const std::string header = "skitterblaster-replay 1 skitterblaster 1.0\n";
// Sync lines belong to version 2; with the version 1 header above, the reader refuses them.
const std::string header2 = "skitterblaster-replay 2 skitterblaster 1.0\n";
// A well-formed end line at nine seconds, later than the valid event times placed before it in
// these tests. The reader asks for 16 hex digits and does not play the game, so the hash need not
// fit any state.
const std::string closing =
    "9000000000 end score=0 high=0 balls=0 screen=title hash=" + std::string(16, '0') + "\n";

TEST(ReplayReader, RejectsWhatIsNoRecordingNamingTheLine) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t line;
        const char* says;
    };
    // The two stalls meet different rules. 250000000 is the limit itself, and a stall must be
    // longer. 1999999999 put off at 2000000000 reaches back to time 1, before the Start at 5,
    // whose ticks had already been run.
    const std::vector<Case> cases{
        {"an empty file", "", 0, "empty"},
        {"another file", "P6 320 200 255\n" + closing, 1, "not a recording"},
        {"another format version", "skitterblaster-replay 3 skitterblaster 1.0\n" + closing, 1,
         "version 3"},
        {"a version with a leading zero", "skitterblaster-replay 01 skitterblaster 1.0\n" + closing,
         1, "header must read"},
        {"another file, by its first bytes", "GIF89a" + std::string(300, 'x'), 1,
         "not a recording"},
        {"a header cut short", "skitterblaster-rep", 1, "ends within its header"},
        {"a time with a leading zero", header + "05 Cmdstart_Click\n" + closing, 2,
         "not a game time"},
        {"a minus zero",
         header + "9 end score=-0 high=0 balls=0 screen=over hash=" + std::string(16, '0') + "\n",
         2, "score '-0'"},
        {"a sync line in version 1", header + "5 sync 0123456789abcdef\n" + closing, 2,
         "sync line in a recording of format version 1"},
        {"a sync line without its hash", header2 + "5 sync 0123\n" + closing, 2, "16 hex digits"},
        {"a header without the program", "skitterblaster-replay 1\n" + closing, 1,
         "header must read"},
        {"an unknown event", header + "5 Cmdstart_Click\n6 Tmr2_Timer\n" + closing, 3,
         "unknown event 'Tmr2_Timer'"},
        {"a time that goes back", header + "7 Cmdstart_Click\n6 Pic1_KeyDown 39 0\n" + closing, 3,
         "comes before"},
        {"a negative time", header + "-1 Cmdstart_Click\n" + closing, 2, "not a game time"},
        {"a time past any game", header + "99999999999999999999 Cmdstart_Click\n" + closing, 2,
         "not a game time"},
        {"a key code out of range", header + "5 Pic1_KeyDown 256 0\n" + closing, 2, "key code"},
        {"a shift state out of range", header + "5 Pic1_KeyUp 39 8\n" + closing, 2, "shift state"},
        {"a key without its shift", header + "5 Pic1_KeyDown 39\n" + closing, 2, "takes 2"},
        {"a stall of no more than the limit",
         header + "5 Cmdstart_Click\n2000000000 stall 250000000\n" + closing, 3, "not a stall"},
        {"a stall of ticks before the event above",
         header + "5 Cmdstart_Click\n2000000000 stall 1999999999\n" + closing, 3, "not a stall"},
        {"a score out of 16 bits",
         header + "9 end score=32768 high=0 balls=0 screen=over hash=0000000000000000\n", 2,
         "score '32768'"},
        {"a ball count past 320",
         header + "9 end score=0 high=0 balls=321 screen=over hash=0000000000000000\n", 2,
         "ball count"},
        {"an unknown screen",
         header + "9 end score=0 high=0 balls=0 screen=menu hash=0000000000000000\n", 2,
         "unknown screen"},
        {"a short hash", header + "9 end score=0 high=0 balls=0 screen=over hash=00\n", 2,
         "16 hex digits"},
        {"a line after the summary", header + closing + "9000000001 Cmdnew_Click\n", 3,
         "nothing may follow"},
        // As `printf garbage >> run.rec` leaves it.
        {"text after the summary without a line feed", header + closing + "garbage", 3,
         "nothing may follow"},
        {"an empty line after the summary", header + closing + "\n", 3, "nothing may follow"},
        {"a carriage return", header + "5 Cmdstart_Click\r\n" + closing, 2,
         "unknown event 'Cmdstart_Click?'"},
        {"a long line", header + "5 " + std::string(300, 'x') + "\n" + closing, 2, "longer than"},
    };
    for (const Case& c : cases) {
        const auto r = replay::parse(c.text);
        const auto* error = std::get_if<ReadError>(&r);
        // This must be an ASSERT, as the next lines dereference the pointer.
        ASSERT_NE(error, nullptr) << c.what << ": read as a recording";
        EXPECT_EQ(error->line, c.line) << c.what << ": " << error->message;
        EXPECT_NE(error->message.find(c.says), std::string::npos)
            << c.what << ": " << error->message;
    }
}

TEST(ReplayReader, NothingMayFollowTheLastGzipMember) {
    const std::string gz = packed(header + closing);
    using namespace std::string_literals;
    // The s suffix keeps the length of the literal. As a plain C string "\0" would be empty, and
    // the file with nothing added is a valid one. Some of the tails are the first bytes of a gzip
    // header: a member begun after a complete recording is refused, not taken for a recording cut
    // short.
    for (const std::string& tail :
         {"j"s, "\0"s, "\n"s, "\x1f"s, "\x1f\x8b"s, "\x1f\x8b\x08\x00"s, "garbage\n"s}) {
        const auto r = replay::readBytes(gz + tail);
        const auto* error = std::get_if<ReadError>(&r);
        ASSERT_NE(error, nullptr) << ::testing::PrintToString(tail) << ": read as a recording";
        EXPECT_EQ(error->line, 3U) << error->message;
        EXPECT_NE(error->message.find("after its last gzip member"), std::string::npos)
            << error->message;
    }
    // Text after the end line, packed, is refused as it is plain.
    const auto r = replay::readBytes(packed(header + closing + "garbage"));
    ASSERT_TRUE(std::holds_alternative<ReadError>(r));
    EXPECT_EQ(std::get<ReadError>(r).line, 3U);
    // A whole member after it, even one of nothing, is part of the file.
    EXPECT_TRUE(std::holds_alternative<Recording>(replay::readBytes(gz + packed(""))));
}

TEST(ReplayReader, AFileWithoutItsEndLineIsCutShortAtItsLastCompleteLine) {
    const struct {
        const char* what;
        std::string text;
        std::size_t events;
        // Without an end line the recording ends at the time of its last complete event, and a
        // sync counts as one: Start at 5 and a sync at 7 give two events and an end of 7 ns. The
        // time on a broken last line is not used, so the 9000000000 below leaves the end at 5 ns.
        std::chrono::nanoseconds end;
    } cases[] = {
        {"a header alone", header2, 0, 0ns},
        {"no end line", header2 + "5 Cmdstart_Click\n7 sync 0123456789abcdef\n", 2, 7ns},
        // The event in flight when the game was killed is left out.
        {"a last line without its line feed",
         header + "5 Cmdstart_Click\n9000000000 end score=0 hi", 1, 5ns},
        {"an event in flight", header + "5 Cmdstart_Click\n6 Pic1_KeyDown 3", 1, 5ns},
    };
    for (const auto& c : cases) {
        const Recording r = parsed(c.text);
        EXPECT_TRUE(r.cut_short) << c.what;
        EXPECT_EQ(r.events.size(), c.events) << c.what;
        EXPECT_EQ(r.end, c.end) << c.what;
    }
    EXPECT_FALSE(parsed(header + closing).cut_short);
}

TEST(ReplayReader, AFileOfGigabytesIsRefusedAfterItsFirstMegabytes) {
    // Valid lines, more of them than a recording may hold: the reader stops at the limit.
    std::string text = header;
    const std::string line = "5 Pic1_KeyDown 39 0\n";
    // The text ends up at least one whole line over the limit, so the reader has to stop before it
    // runs out of text.
    while (text.size() < replay::max_file_bytes + line.size())
        text += line;
    const auto r = replay::parse(text);
    const auto* error = std::get_if<ReadError>(&r);
    ASSERT_NE(error, nullptr);
    // The division counts the event lines that fit whole behind the header; one is added for the
    // header and one for the line that no longer fits. With 64 MiB, a header of 43 bytes and lines
    // of 20, that is 3355441 + 2 = 3355443.
    EXPECT_EQ(error->line, (replay::max_file_bytes - header.size()) / line.size() + 2);
    EXPECT_NE(error->message.find("MiB"), std::string::npos) << error->message;
    // And from a file that never ends, only so much is read.
    const auto endless = replay::readFile("/dev/zero");
    ASSERT_TRUE(std::holds_alternative<ReadError>(endless));
    EXPECT_EQ(std::get<ReadError>(endless).line, 1u);
}

TEST(ReplayReader, ReadsBackEveryLineTheWriterMakes) {
    using Kind = InputKind;
    // The values sit at the edges of what the reader takes: shift 7, key code 255, two events at
    // one time, and a hash whose leading zeros must be written out. The stall reaches back from
    // 1000000000 to 2, just after the event at 1.
    const std::vector<Input> events{
        {.at = 0ns, .kind = Kind::start},
        {.at = 1ns, .kind = Kind::key_down, .code = 39, .shift = 7},
        {.at = 1ns, .kind = Kind::key_up, .code = 255, .shift = 0},
        {.at = 1'000'000'000ns, .kind = Kind::stall, .put_off = 999'999'998ns},
        {.at = 1'000'000'000ns, .kind = Kind::sync, .hash = 0x00000000000000ffULL},
        {.at = 9'000'000'000ns, .kind = Kind::new_game},
    };
    // Both ends of the 16-bit scores, the highest ball count, and a hash with its top bit set,
    // which would not fit a signed 64-bit number.
    const replay::Summary summary{-32768, 32767, 320, replay::Screen::paused,
                                  0xfedcba9876543210ULL};
    std::string text = replay::headerLine("1.2.3~rc1");
    for (const Input& e : events)
        text += replay::eventLine(e);
    text += replay::endLine(9'000'000'000ns, summary);
    const Recording r = parsed(text);
    EXPECT_EQ(r.program_version, "1.2.3~rc1");
    EXPECT_EQ(r.events, events);
    EXPECT_EQ(r.summary, summary);
    EXPECT_EQ(r.end, 9'000'000'000ns);
}

TEST_F(ReplayFile, APipeIsReadToItsEndAndOneNobodyWritesIsNotWaitedFor) {
    const std::string fifo = (dir / "pipe.rec").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // An open that waits for a writer would hang the whole test program, so it is tried in a
    // child. If the alarm ends that child, WIFEXITED is false and the parent reports it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(60); // ends the child should the open wait for a writer
        const auto r = replay::readFile(fifo);
        // With no writer the pipe is at its end straight away, so the right answer is the error
        // for an empty file. The child leaves by _exit, which keeps it from running the exit
        // handlers it inherited from the test program.
        const auto* e = std::get_if<ReadError>(&r);
        ::_exit(e != nullptr && e->message.find("empty") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "a pipe with no writer: status " << status;

    // A pipe with its writer, as a shell's <(...) gives one.
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe(ends.data()), 0);
    const std::string text =
        header + "0 end score=0 high=0 balls=0 screen=title hash=" + std::string(16, '0') + "\n";
    // One process holds both ends, so the text has to fit into the pipe's buffer, as this short
    // one does. The writing end is closed before the read, or the reader would wait for more and
    // not see the end.
    ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(ends[1]);
    const auto r = replay::readFile("/dev/fd/" + std::to_string(ends[0]));
    ::close(ends[0]);
    EXPECT_TRUE(std::holds_alternative<Recording>(r))
        << (std::holds_alternative<ReadError>(r) ? std::get<ReadError>(r).message : "");
}

// --- A long game, kept: any change to the rules that alters an outcome shows here ---

TEST(ReplayGolden, SeeksBackAndForthWhileTheScoutRunsReachTheStatesOfStraightPlay) {
    const auto r = replay::readFile(SKITTER_GOLDEN_REPLAY);
    ASSERT_TRUE(std::holds_alternative<Recording>(r));
    const Recording& recording = std::get<Recording>(r);
    // Straight play, one state a little after each target.
    const std::vector<std::chrono::nanoseconds> targets{
        350s, 3s, 200s + 1ns, 0s, 351'920'495'000ns, 10s, 199s, 305s};
    // A new Player goes forward once for each target, so these hashes do not depend on seeking or
    // on kept copies.
    std::map<std::chrono::nanoseconds, std::uint64_t> straight;
    for (const auto t : targets) {
        replay::Player p(recording);
        p.advanceTo(t);
        straight[t] = replay::stateHash(p.game());
    }
    // The viewer's scout keeps copies on its own thread meanwhile: at once, and again once it
    // is through.
    for (const bool through : {false, true}) {
        // In the first pass the seeks begin while the scout may still be running; in the second
        // the loop waits until it is through. Each pass has its own Viewer, so nothing scouted
        // earlier carries over.
        replay::Viewer v(recording, 0s);
        while (through && !v.scouted())
            std::this_thread::yield();
        for (const auto t : targets) {
            // skip takes a distance, not a time, so the present position is subtracted: from 350 s
            // to 3 s it is -347 s. The check after it makes sure that the steps do not add up to
            // an error.
            v.skip(t - v.player().at(), 0s);
            EXPECT_EQ(v.player().at(), t);
            EXPECT_EQ(replay::stateHash(v.player().game()), straight[t]) << "at " << t.count();
        }
    }
}

// The mask of blocked signals of each thread of the process but this one, from /proc.
std::vector<std::uint64_t> otherThreadsBlocked() {
    std::vector<std::uint64_t> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        // The directories under task are named by thread id, so the calling thread is known by its
        // own. A thread that ends during the walk has no status left to open and adds no mask.
        if (task.path().filename() == std::to_string(::gettid())) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            // The mask stands behind the seven characters of "SigBlk:" as hexadecimal without 0x,
            // hence the base of 16. stoull skips the white space in between.
            if (line.rfind("SigBlk:", 0) == 0)
                out.push_back(std::stoull(line.substr(7), nullptr, 16));
        }
    }
    return out;
}

TEST(ReplayGolden, TheScoutLeavesTheEndingSignalsToTheEventThread) {
    // Hours of game to pass: the scout is still at work when it is looked at.
    Recording long_one;
    // One Start and ten hours with nothing else to do. The recording is put together without a
    // file and has no outcome of its own, so it is marked as cut short.
    long_one.events = {{.at = 0ns, .kind = InputKind::start}};
    long_one.end = std::chrono::hours(10);
    long_one.cut_short = true;
    const replay::Viewer v(long_one, 0s);
    const std::vector<std::uint64_t> masks = otherThreadsBlocked();
    // Exactly one other thread may be there, the scout. A thread left over from elsewhere in the
    // process would fail the test here, before its mask is mistaken for the scout's.
    ASSERT_EQ(masks.size(), 1U);
    // Signal n has bit n - 1 in the mask: SIGTERM is 15, so its bit is 14.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        EXPECT_NE(masks[0] & (std::uint64_t{1} << (signal - 1)), 0U) << "signal " << signal;
}

TEST(ReplayGolden, TheKeptLongGameEndsAsRecorded) {
    const auto r = replay::readFile(SKITTER_GOLDEN_REPLAY);
    ASSERT_TRUE(std::holds_alternative<Recording>(r)) << std::get<ReadError>(r).message;
    const Recording& recording = std::get<Recording>(r);
    const replay::CheckResult replayed = replay::check(recording);
    EXPECT_EQ(replay::describe(replayed.replayed), replay::describe(recording.summary));
    EXPECT_FALSE(replayed.divergence);
}

TEST(ReplayGolden, APlayerThatNeverSeeksBackKeepsNoCopiesAndPlaysAlike) {
    const auto r = replay::readFile(SKITTER_GOLDEN_REPLAY);
    ASSERT_TRUE(std::holds_alternative<Recording>(r));
    const Recording& recording = std::get<Recording>(r);
    replay::Player seeking(recording);
    replay::Player once(recording, {}, replay::Player::Seeks::no);
    // The times must rise, because the second player cannot go back. The step from 40 s to 41 s is
    // a short one, the step to 300 s a long one.
    for (const auto t : {40s, 41s, 300s}) {
        seeking.seek(t);
        once.seek(t); // forth only
        EXPECT_EQ(replay::stateHash(once.game()), replay::stateHash(seeking.game())) << t.count();
    }
    EXPECT_EQ(once.copiesKept(), 0u);
    // More than 100 copies by 300 s means that they lie less than three seconds apart on average,
    // so a seek back has little to play again.
    EXPECT_GT(seeking.copiesKept(), 100u);
    EXPECT_EQ(once.scout(), nullptr) << "no copies to share";
}

TEST(ReplayReader, GameTimesAreReadAsAPlayerWritesThem) {
    struct Case {
        const char* text;
        // Empty where the text must be refused.
        std::optional<replay::Time> time;
    };
    // The leading part may go past 59, so 90:00 is 5400 s, but a part behind a colon may not, so
    // 1:60 and 1:60:00 are refused. 1:02:03 is 3600 + 120 + 3 = 3723 s. Fractions go down to a
    // single nanosecond.
    const std::array<Case, 14> cases{{
        {"83.5", 83500ms},
        {"0", 0s},
        {"1:23", 83s},
        {"1:23.4", 83400ms},
        {"1:02:03", 3723s},
        {"90:00", 5400s},
        {"0.000000001", 1ns},
        {"1:60", std::nullopt},
        {"1:60:00", std::nullopt},
        {"", std::nullopt},
        {"1:", std::nullopt},
        {"-1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1:2:3:4", std::nullopt},
    }};
    for (const Case& c : cases)
        EXPECT_EQ(replay::timeOfText(c.text), c.time) << c.text;
    // Past a hundred years of play, nothing.
    EXPECT_EQ(replay::timeOfText("99999999999"), std::nullopt);
}

} // namespace
} // namespace skitter
