// SPDX-License-Identifier: MIT
// The writer of recordings and its file: what it refuses, when a recording takes its name, what
// a failed write leaves, what a killed writer leaves and where the recording is at the end. Every
// case runs with the file made unnamed (O_TMPFILE) and under a hidden name, as a file system
// without O_TMPFILE makes it.
#include "replay/format.h"
#include "replay/live.h"
#include "replay/reader.h"
#include "replay/writer.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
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

class RecordingFile : public ::testing::TestWithParam<Writer::Naming> {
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

    [[nodiscard]] std::variant<Writer, WriteError> create(const std::string& at,
                                                          bool replace = false) const {
        return Writer::create(at, replace, "1.0", GetParam());
    }
    [[nodiscard]] bool hidden() const { return GetParam() == Writer::Naming::hidden; }

    [[nodiscard]] std::string refusal(const std::string& at, bool replace) const {
        auto made = create(at, replace);
        const auto* error = std::get_if<WriteError>(&made);
        return error != nullptr ? error->message : "(not refused)";
    }

    std::filesystem::path dir;
    std::string path;
};

TEST_P(RecordingFile, NothingIsWrittenOverUnlessAskedAndNeverThroughALink) {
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

TEST_P(RecordingFile, TheRecordingTakesItsNameOnlyWhenCommittedAndReplacesNoLinkedName) {
    // The player's good recording, under two names.
    spit(path, "the good recording\n");
    std::filesystem::create_hard_link(path, dir / "kept.rec");
    {
        auto made = create(path, true);
        ASSERT_TRUE(std::holds_alternative<Writer>(made)) << std::get<WriteError>(made).message;
        Writer& w = std::get<Writer>(made);
        // Until then nothing of the old file is touched: a start that fails loses nothing. The
        // new file has no name at all, or a hidden one.
        EXPECT_EQ(slurp(path), "the good recording\n");
        EXPECT_EQ(names().size(), hidden() ? 3U : 2U);
        EXPECT_EQ(hidden() ? slurp(w.currentPath()) : w.currentPath(),
                  hidden() ? replay::headerLine("1.0") : "");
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
        auto made = create(path, true);
        ASSERT_TRUE(std::holds_alternative<Writer>(made));
        EXPECT_EQ(names().size(), hidden() ? 3U : 2U);
    }
    EXPECT_EQ(names(), (std::set<std::string>{"game.rec", "kept.rec"}));
    EXPECT_EQ(slurp(path), replay::headerLine("1.0") + "5 Cmdstart_Click\n");
}

TEST_P(RecordingFile, ANameTakenWhileTheWindowOpensIsNotWrittenOver) {
    auto made = create(path);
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
TEST_P(RecordingFile, AFailedWriteLeavesWholeLinesAndSaysWhyOnce) {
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
            auto made = create(path);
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

TEST_P(RecordingFile, TheReplacedFileGivesItsPermissionsButNotSetuidOrSetgid) {
    spit(path, "old\n");
    ASSERT_EQ(::chmod(path.c_str(), 06640), 0);
    auto made = create(path, true);
    ASSERT_TRUE(std::holds_alternative<Writer>(made));
    ASSERT_FALSE(std::get<Writer>(made).commit());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640U);
}

// A writer killed before its recording took its name (SIGKILL: no code of its own runs).
void killedWhileOpening(const std::string& path, Writer::Naming naming) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto made = Writer::create(path, true, "1.0", naming);
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
}

TEST_P(RecordingFile, AHiddenFileLeftByAKilledWriterGoesWithTheNextRecordingInTheFolder) {
    // One left behind (a hidden one: an unnamed one vanishes with its writer)...
    killedWhileOpening(path, GetParam());
    killedWhileOpening(path, Writer::Naming::hidden);
    const std::set<std::string> left = names();
    ASSERT_EQ(left.size(), 1U);
    // ...one whose writer is at work, and files of the player's that look alike.
    auto working =
        Writer::create((dir / "other.rec").string(), false, "1.0", Writer::Naming::hidden);
    ASSERT_TRUE(std::holds_alternative<Writer>(working));
    const std::string at_work =
        std::filesystem::path(std::get<Writer>(working).currentPath()).filename().string();
    spit(dir / ".notes.abc123", "the player's\n");
    spit(dir / ".game.rec.tmp", "");
    auto made = create(path);
    ASSERT_TRUE(std::holds_alternative<Writer>(made));
    ASSERT_FALSE(std::get<Writer>(made).commit());
    EXPECT_EQ(names(),
              (std::set<std::string>{"game.rec", at_work, ".notes.abc123", ".game.rec.tmp"}));
}

// What happens to the recording during the game, and where it is after it.
TEST_P(RecordingFile, AtTheEndTheRecordingIsFoundByItsIdentityNotItsName) {
    using Kind = replay::Whereabouts::Kind;
    const std::filesystem::path sub = dir / "sub";
    const std::filesystem::path moved = dir / "moved";
    const std::string at = (sub / "run.rec").string();
    const auto take_name = [&] {
        spit(sub / "theirs", "another program's\n");
        std::filesystem::rename(sub / "theirs", at);
    };
    const struct {
        const char* what;
        std::function<void()> meanwhile;
        Kind kind;
        std::filesystem::path where; // holding the recording afterwards, if anything
    } cases[] = {
        {"nothing", [] {}, Kind::kept, sub / "run.rec"},
        {"deleted", [&] { std::filesystem::remove(at); }, Kind::deleted, {}},
        {"renamed", [&] { std::filesystem::rename(at, sub / "new.rec"); }, Kind::moved,
         sub / "new.rec"},
        {"its folder renamed", [&] { std::filesystem::rename(sub, moved); }, Kind::moved,
         moved / "run.rec"},
        {"its name taken", take_name, Kind::beside, sub / "run-2.rec"},
        {"its name taken, and the first free one",
         [&] {
             spit(sub / "run-2.rec", "the player's\n");
             take_name();
         },
         Kind::beside, sub / "run-3.rec"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(sub);
        std::filesystem::remove_all(moved);
        std::filesystem::create_directories(sub);
        auto made = create(at);
        ASSERT_TRUE(std::holds_alternative<Writer>(made));
        Writer& w = std::get<Writer>(made);
        ASSERT_FALSE(w.commit());
        w.input({.at = 5ns, .kind = InputKind::start});
        c.meanwhile();
        w.end(6ns, {});
        const replay::Whereabouts found = w.settle();
        EXPECT_EQ(found.kind, c.kind) << found.path << " " << found.reason;
        if (c.kind == Kind::beside) {
            EXPECT_EQ(slurp(at), "another program's\n");
        }
        if (c.where.empty()) continue;
        EXPECT_EQ(std::filesystem::path(found.path), c.where);
        const auto r = replay::readFile(c.where.string());
        ASSERT_TRUE(std::holds_alternative<replay::Recording>(r)) << c.where;
        EXPECT_EQ(std::get<replay::Recording>(r).events.size(), 1U);
    }
}

// Two recorders --force on one name: the second replaces the first's file, and the first's game
// is kept beside it.
TEST_P(RecordingFile, TwoRecordersOnOneNameKeepBothGames) {
    auto first = create(path, true);
    auto second = create(path, true);
    ASSERT_TRUE(std::holds_alternative<Writer>(first) && std::holds_alternative<Writer>(second));
    Writer& a = std::get<Writer>(first);
    Writer& b = std::get<Writer>(second);
    ASSERT_FALSE(a.commit());
    ASSERT_FALSE(b.commit());
    a.input({.at = 5ns, .kind = InputKind::start});
    b.input({.at = 7ns, .kind = InputKind::new_game});
    a.end(6ns, {});
    b.end(8ns, {});
    EXPECT_EQ(b.settle().kind, replay::Whereabouts::Kind::kept);
    const replay::Whereabouts of_a = a.settle();
    EXPECT_EQ(of_a.kind, replay::Whereabouts::Kind::beside);
    EXPECT_EQ(of_a.path, (dir / "game-2.rec").string());
    EXPECT_NE(slurp(path).find("7 Cmdnew_Click"), std::string::npos);
    EXPECT_NE(slurp(dir / "game-2.rec").find("5 Cmdstart_Click"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Naming, RecordingFile,
                         ::testing::Values(Writer::Naming::unnamed, Writer::Naming::hidden),
                         [](const auto& naming) {
                             return naming.param == Writer::Naming::unnamed ? "unnamed" : "hidden";
                         });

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
