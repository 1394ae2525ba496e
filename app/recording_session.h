// SPDX-License-Identifier: MIT
#pragma once

#include "game/play_listener.h"
#include "replay/writer.h"

#include <optional>
#include <string>
#include <vector>

namespace skitter {

class GameWindow;

// The recording of one window's game: it hears what the window reports and turns it into lines.
// A recording survives every ending that runs any code of the program's: the event loop's end,
// a lost display (Qt then calls exit() or _exit() from inside its event handling) and a fatal
// fault; each closes it with the game as it stands. A failed write is said at once, on the
// standard error and in the window's title, and the program then ends with
// status_write_failed; so it does when the recording was deleted during the game. The last
// message names where the file is, whatever was done to its name meanwhile.
class RecordingSession : private PlayListener {
  public:
    static constexpr int status_unwritable = 2;
    static constexpr int status_write_failed = 4;

    RecordingSession() = default;
    ~RecordingSession() override;

    // Makes the new file before any window opens (one replacing an existing file only with
    // `replace`). On failure says why on the standard error and returns the status to end with.
    std::optional<int> open(const std::string& path, bool replace,
                            const std::string& program_version);
    // Before the window is shown: the window reports to the recording, and its title says that
    // the game is being recorded.
    void attach(GameWindow& window);
    // A recording of a replay taken over (--replay with --record): nothing is reported or
    // named until takeOver(); a replay never taken over leaves no file.
    void awaitTakeOver() { awaiting_ = true; }
    // The replay is taken over: the recording holds `lines`, the replay's lines up to now, and
    // takes its name; from here it hears the window.
    void takeOver(const std::vector<Input>& lines);
    // Once the window is open, in the event loop: the recording takes its name.
    void nameOnceOpen();
    // After the event loop: the recording's closing line, and on the standard error where the
    // recording is and what it holds. Returns the status to end with: 0, or
    // status_write_failed when the recording could not be written whole or is gone.
    int finish();

    // On a way out that leaves no time for more (a lost display, a fatal fault): closes the
    // open recording with the game as it stands, or removes one that has not taken its name.
    // Touches nothing of Qt's.
    static void closeBeforeExit() noexcept;

  private:
    void delivered(const Input& input) override;
    void secondTick(Time at, const Frmskitter& game) override;
    void stalled(Time at, Time put_off) override;
    void windowGoing(Time at, const Frmskitter& game) override;

    void closeAsItStands();
    void sayFailed(const std::string& reason);
    // Where the recording is and what it holds, at game time `at` with `game` as it stands, on
    // the standard error.
    void sayWhereItIs(Time at, const Frmskitter& game);

    std::optional<replay::Writer> writer_;
    GameWindow* window_ = nullptr;
    std::string path_;
    int games_ = 0; // begun with Start
    bool failed_ = false;
    bool lost_ = false;     // deleted during the game, or its name taken and no copy made
    bool awaiting_ = false; // a replay not taken over yet
};

} // namespace skitter
