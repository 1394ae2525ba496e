// SPDX-License-Identifier: MIT
// The writer of recordings and its file: what it refuses, when a recording takes its name, and
// what a failed write leaves.
#include "replay/format.h"
#include "replay/live.h"
#include "replay/reader.h"
#include "replay/writer.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <variant>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace skitter {
namespace {

using namespace std::chrono_literals;
using replay::WriteError;
using replay::Writer;

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class RecordingFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::path(::testing::TempDir()) /
              ("replay_writer_test_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "game.rec").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The names in the folder: a recording that is given up leaves none of its own.
    [[nodiscard]] std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            out.insert(entry.path().filename().string());
        return out;
    }

    static std::string refusal(const std::string& at, bool replace) {
        auto made = Writer::create(at, replace, "1.0");
        const auto* error = std::get_if<WriteError>(&made);
        return error != nullptr ? error->message : "(not refused)";
    }

    std::filesystem::path dir;
    std::string path;
};

TEST_F(RecordingFile, NothingIsWrittenOverUnlessAskedAndNeverThroughALink) {
    spit(path, "a file of the player's\n");
    EXPECT_NE(refusal(path, false).find("exists already"), std::string::npos);

    spit(dir / "target", "kept\n");
    std::filesystem::create_symlink(dir / "target", dir / "link.rec");
    std::filesystem::create_symlink(dir / "nothing", dir / "dangling.rec");
    ASSERT_EQ(::mkfifo((dir / "pipe.rec").c_str(), 0600), 0);
    // What --force does not replace is refused with or without it, and the message says why
    // instead of offering --force.
    const struct {
        std::filesystem::path at;
        std::string says;
    } refused[] = {{dir / "link.rec", "symbolic link"},
                   {dir / "dangling.rec", "symbolic link"},
                   {dir, "not a regular file"},
                   {dir / "pipe.rec", "not a regular file"},
                   {dir / "no/such/dir.rec", "No such file"}};
    for (const auto& c : refused) {
        for (const bool replace : {false, true}) {
            const std::string said = refusal(c.at.string(), replace);
            EXPECT_NE(said.find(c.says), std::string::npos)
                << c.at << ", replace " << replace << ": " << said;
        }
    }
    EXPECT_EQ(slurp(path), "a file of the player's\n");
    EXPECT_EQ(slurp(dir / "target"), "kept\n");
    EXPECT_EQ(names(), (std::set<std::string>{"game.rec", "target", "link.rec", "dangling.rec",
                                              "pipe.rec"}));
}

TEST_F(RecordingFile, TheRecordingTakesItsNameOnlyWhenCommittedAndReplacesNoLinkedName) {
    // The player's good recording, under two names.
    spit(path, "the good recording\n");
    std::filesystem::create_hard_link(path, dir / "kept.rec");
    {
        auto made = Writer::create(path, true, "1.0");
        ASSERT_TRUE(std::holds_alternative<Writer>(made)) << std::get<WriteError>(made).message;
        Writer& w = std::get<Writer>(made);
        // Until then nothing of the old file is touched: a start that fails loses nothing.
        EXPECT_EQ(slurp(path), "the good recording\n");
        EXPECT_EQ(slurp(w.currentPath()), replay::headerLine("1.0"));
        ASSERT_FALSE(w.commit());
        EXPECT_EQ(w.currentPath(), path);
        // Each line is in the file as soon as it is made.
        w.input({.at = 5ns, .kind = InputKind::start});
        EXPECT_EQ(slurp(path), replay::headerLine("1.0") + "5 Cmdstart_Click\n");
    }
    EXPECT_EQ(slurp(dir / "kept.rec"), "the good recording\n");
    EXPECT_EQ(names(), (std::set<std::string>{"game.rec", "kept.rec"}));

    // A recording that never takes its name leaves nothing behind.
    {
        auto made = Writer::create(path, true, "1.0");
        ASSERT_TRUE(std::holds_alternative<Writer>(made));
        EXPECT_EQ(names().size(), 3U);
    }
    EXPECT_EQ(names(), (std::set<std::string>{"game.rec", "kept.rec"}));
    EXPECT_EQ(slurp(path), replay::headerLine("1.0") + "5 Cmdstart_Click\n");
}

TEST_F(RecordingFile, ANameTakenWhileTheWindowOpensIsNotWrittenOver) {
    auto made = Writer::create(path, false, "1.0");
    ASSERT_TRUE(std::holds_alternative<Writer>(made));
    Writer& w = std::get<Writer>(made);
    spit(path, "made meanwhile\n");
    const auto error = w.commit();
    ASSERT_TRUE(error);
    EXPECT_NE(error->message.find("meanwhile"), std::string::npos) << error->message;
    EXPECT_FALSE(w.healthy());
    EXPECT_EQ(slurp(path), "made meanwhile\n");
    EXPECT_EQ(names(), std::set<std::string>{"game.rec"});
}

// A write that fails (here past a file size limit, as a full disk fails it) leaves whole lines
// only, says so once, and writes nothing more; a header that cannot be written leaves no file.
TEST_F(RecordingFile, AFailedWriteLeavesWholeLinesAndSaysWhyOnce) {
    const std::string header = replay::headerLine("1.0");
    const std::string line = "123456789 Pic1_KeyDown 39 0\n";
    for (const rlim_t limit : {rlim_t{10}, rlim_t{200}}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        std::filesystem::remove(path);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The limit binds the child only; as the program does, it takes EFBIG over SIGXFSZ.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit size{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &size);
            auto made = Writer::create(path, false, "1.0");
            if (auto* error = std::get_if<WriteError>(&made))
                ::_exit(error->message == "File too large" ? 10 : 11);
            Writer& w = std::get<Writer>(made);
            int said = 0;
            w.onFailure(
                [&](const WriteError& e) { said += e.message == "File too large" ? 1 : 100; });
            if (w.commit()) ::_exit(12);
            for (int k = 0; k < 20; ++k)
                w.input({.at = 123456789ns, .kind = InputKind::key_down, .code = 39});
            w.end(200s, {});
            ::_exit(!w.healthy() && said == 1 ? 0 : 13);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        if (limit < header.size()) {
            EXPECT_EQ(WEXITSTATUS(status), 10);
            EXPECT_TRUE(names().empty());
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string text = slurp(path);
        std::string whole = header;
        while (whole.size() + line.size() <= limit)
            whole += line;
        EXPECT_EQ(text, whole);
    }
}

// The recorder's lock says that the file is being recorded, for as long as the writer lives;
// a follower takes each line as it comes, and knows the end from the end line or from the
// writer's going without one.
TEST_F(RecordingFile, AFileBeingRecordedIsFollowedToItsEndLineOrToItsWritersGoing) {
    for (const bool ends : {true, false}) {
        std::filesystem::remove(path);
        std::unique_ptr<replay::Follower> follower;
        {
            auto made = Writer::create(path, false, "1.0");
            ASSERT_TRUE(std::holds_alternative<Writer>(made));
            Writer& w = std::get<Writer>(made);
            ASSERT_FALSE(w.commit());
            EXPECT_TRUE(replay::beingRecorded(path));
            follower = replay::Follower::open(path);
            ASSERT_TRUE(follower);
            EXPECT_FALSE(follower->readMore()) << "the header alone";
            w.input({.at = 5s, .kind = InputKind::start});
            EXPECT_TRUE(follower->readMore());
            EXPECT_EQ(follower->sofar().events.size(), 1U);
            EXPECT_EQ(follower->sofar().end, 5s);
            EXPECT_FALSE(follower->readMore()) << "nothing new";
            EXPECT_FALSE(follower->done());
            if (ends) w.end(6s, {});
        }
        EXPECT_FALSE(replay::beingRecorded(path));
        follower->readMore();
        EXPECT_TRUE(follower->done());
        EXPECT_EQ(follower->sofar().cut_short, !ends);
        EXPECT_FALSE(follower->error());
    }
    // A file nobody records is read whole, as always.
    EXPECT_FALSE(replay::Follower::open(path));
}

TEST_F(RecordingFile, APipeOnTheStandardInputIsFollowedUntilItEnds) {
    std::array<int, 2> pipe_fds{};
    ASSERT_EQ(::pipe(pipe_fds.data()), 0);
    const int saved = ::dup(STDIN_FILENO);
    ::dup2(pipe_fds[0], STDIN_FILENO);
    auto follower = replay::Follower::open("-");
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::close(pipe_fds[0]);
    ASSERT_TRUE(follower);
    const std::string lines = replay::headerLine("1.0") +
                              replay::eventLine({.at = 5s, .kind = InputKind::start}) + "6000";
    ASSERT_EQ(::write(pipe_fds[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    EXPECT_TRUE(follower->readMore());
    EXPECT_EQ(follower->sofar().events.size(), 1U);
    const std::string rest = "000000 Cmdnew_Click\n";
    ASSERT_EQ(::write(pipe_fds[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    EXPECT_TRUE(follower->readMore()) << "the line begun before";
    EXPECT_EQ(follower->sofar().end, 6s);
    EXPECT_FALSE(follower->done());
    ::close(pipe_fds[1]);
    follower->readMore();
    EXPECT_TRUE(follower->done());
    EXPECT_TRUE(follower->sofar().cut_short);
}

} // namespace
} // namespace skitter
