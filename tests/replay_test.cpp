// SPDX-License-Identifier: MIT
#include "replay_game.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace skitter {
namespace {

using namespace std::chrono_literals;
using replay::ReadError;
using replay::Recording;
using testing::LiveGame;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Recording parsed(const std::string& text) {
    auto r = replay::parse(text);
    if (const auto* e = std::get_if<ReadError>(&r)) {
        ADD_FAILURE() << "line " << e->line << ": " << e->message;
        return {};
    }
    return std::get<Recording>(std::move(r));
}

class ReplayFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::path(::testing::TempDir()) /
              ("replay_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "game.rec").string();
        std::filesystem::remove(path);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
    std::string path;
};

// --- A game recorded as the window plays it, and checked ---

TEST_F(ReplayFile, AGameWithPausesAStallAndTwoRoundsChecksAsRecorded) {
    {
        LiveGame live(path);
        live.playRounds(1, 5s);
        // Stopped for three seconds in play: the clock drops the backlog, and the file says so.
        ASSERT_TRUE(live.game().Pic1.enabled);
        live.stall(3s);
        live.playUntilOver(90s);
        live.playRounds(1, 90s);
        live.finish();
    }
    const std::string text = slurp(path);
    const Recording r = parsed(text);
    ASSERT_GT(r.summary.highscore, 0);
    ASSERT_NE(text.find(" stall "), std::string::npos);
    ASSERT_NE(text.find(" Pic1_KeyDown 123 0\n"), std::string::npos) << "a pause";
    const replay::CheckResult replayed = replay::check(r);
    EXPECT_EQ(replay::describe(replayed.replayed), replay::describe(r.summary));
    EXPECT_FALSE(replayed.diverged);

    // The inputs alone do not make the game: without the stall its ticks run otherwise.
    std::string noStall;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" stall ") == std::string::npos) noStall += line + "\n";
    }
    EXPECT_NE(replay::check(parsed(noStall)).replayed, r.summary);
}

TEST(ReplayState, TheHashSeesEveryKindOfField) {
    const Frmskitter opening;
    const std::uint64_t base = replay::stateHash(opening);
    const std::vector<std::pair<const char*, void (*)(Frmskitter&)>> changes{
        {"a counter", [](Frmskitter& g) { g.score = 1; }},
        {"a table", [](Frmskitter& g) { g.balldir[319] = 1; }},
        {"a float", [](Frmskitter& g) { g.spawnx = 600; }},
        {"the random stream", [](Frmskitter& g) { g.churn(1); }},
        {"a sprite", [](Frmskitter& g) { g.Imgnuoli[7].visible = true; }},
        {"a line", [](Frmskitter& g) { g.Line2[3].y2 = 0; }},
        {"a caption", [](Frmskitter& g) { g.Lblvat2.caption = " 29"; }},
        {"a button", [](Frmskitter& g) { g.Cmdnew.visible = true; }},
        {"the key panel", [](Frmskitter& g) { g.Pic1.enabled = true; }},
        {"a timer", [](Frmskitter& g) { g.Tmr3.interval_ms = 1; }},
    };
    for (const auto& [what, change] : changes) {
        Frmskitter g;
        change(g);
        EXPECT_NE(replay::stateHash(g), base) << what;
    }
}

// --- The reader ---

const std::string header = "skitterblaster-replay 1 skitterblaster 1.0\n";
const std::string closing =
    "9000000000 end score=0 high=0 balls=0 screen=title hash=" + std::string(16, '0') + "\n";

TEST(ReplayReader, RejectsWhatIsNoRecordingNamingTheLine) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t line;
        const char* says;
    };
    const std::vector<Case> cases{
        {"an empty file", "", 0, "empty"},
        {"another file", "P6 320 200 255\n" + closing, 1, "not a recording"},
        {"another format version", "skitterblaster-replay 2 skitterblaster 1.0\n" + closing, 1,
         "version 2"},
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
        {"no summary", header + "5 Cmdstart_Click\n", 3, "without its closing 'end' line"},
        {"a truncated last line", header + "5 Cmdstart_Click\n9000000000 end score=0 hi", 3,
         "cut short"},
        {"a line after the summary", header + closing + "9000000001 Cmdnew_Click\n", 3,
         "nothing may follow"},
        {"a carriage return", header + "5 Cmdstart_Click\r\n" + closing, 2,
         "unknown event 'Cmdstart_Click?'"},
        {"a long line", header + "5 " + std::string(300, 'x') + "\n" + closing, 2, "longer than"},
    };
    for (const Case& c : cases) {
        const auto r = replay::parse(c.text);
        const auto* error = std::get_if<ReadError>(&r);
        ASSERT_NE(error, nullptr) << c.what << ": read as a recording";
        EXPECT_EQ(error->line, c.line) << c.what << ": " << error->message;
        EXPECT_NE(error->message.find(c.says), std::string::npos)
            << c.what << ": " << error->message;
    }
}

TEST(ReplayReader, AFileOfGigabytesIsRefusedAfterItsFirstMegabytes) {
    // Valid lines, more of them than a recording may hold: the reader stops at the limit.
    std::string text = header;
    const std::string line = "5 Pic1_KeyDown 39 0\n";
    while (text.size() < replay::max_file_bytes + line.size())
        text += line;
    const auto r = replay::parse(text);
    const auto* error = std::get_if<ReadError>(&r);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->line, (replay::max_file_bytes - header.size()) / line.size() + 2);
    EXPECT_NE(error->message.find("MiB"), std::string::npos) << error->message;
    // And from a file that never ends, only so much is read.
    const auto endless = replay::readFile("/dev/zero");
    ASSERT_TRUE(std::holds_alternative<ReadError>(endless));
    EXPECT_EQ(std::get<ReadError>(endless).line, 1u);
}

TEST(ReplayReader, ReadsBackEveryLineTheWriterMakes) {
    using replay::Event;
    using replay::Kind;
    const std::vector<Event> events{
        {.at = 0ns, .kind = Kind::start},
        {.at = 1ns, .kind = Kind::key_down, .code = 39, .shift = 7},
        {.at = 1ns, .kind = Kind::key_up, .code = 255, .shift = 0},
        {.at = 1'000'000'000ns, .kind = Kind::stall, .put_off = 999'999'998ns},
        {.at = 9'000'000'000ns, .kind = Kind::new_game},
    };
    const replay::Summary summary{-32768, 32767, 320, replay::Screen::paused,
                                  0xfedcba9876543210ULL};
    std::string text = replay::headerLine("1.2.3~rc1");
    for (const Event& e : events)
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
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(60); // ends the child should the open wait for a writer
        const auto r = replay::readFile(fifo);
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
    ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(ends[1]);
    const auto r = replay::readFile("/dev/fd/" + std::to_string(ends[0]));
    ::close(ends[0]);
    EXPECT_TRUE(std::holds_alternative<Recording>(r))
        << (std::holds_alternative<ReadError>(r) ? std::get<ReadError>(r).message : "");
}

// --- A long game, kept: any change to the rules that alters an outcome shows here ---

TEST(ReplayGolden, TheKeptLongGameEndsAsRecorded) {
    const auto r = replay::readFile(SKITTER_GOLDEN_REPLAY);
    ASSERT_TRUE(std::holds_alternative<Recording>(r)) << std::get<ReadError>(r).message;
    const Recording& recording = std::get<Recording>(r);
    const replay::CheckResult replayed = replay::check(recording);
    EXPECT_EQ(replay::describe(replayed.replayed), replay::describe(recording.summary));
    EXPECT_FALSE(replayed.diverged);
}

// Writes the kept game afresh, after a change of the rules that is meant to change outcomes:
//   game_tests --gtest_also_run_disabled_tests --gtest_filter=ReplayGolden.DISABLED_*
TEST(ReplayGolden, DISABLED_WriteTheLongGame) {
    std::filesystem::remove(SKITTER_GOLDEN_REPLAY);
    LiveGame live(SKITTER_GOLDEN_REPLAY, 4ms);
    live.playLongGame();
    live.finish();
}

} // namespace
} // namespace skitter
