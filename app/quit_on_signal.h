// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace skitter {

// From now on SIGTERM, SIGINT and SIGHUP are caught. Until the event loop runs
// (signalsQuitTheLoop), one ends the program at once with status 0: nothing is recorded yet,
// and a main thread busy in Qt's start (an X server that never answers) cannot keep it alive.
// From then on one ends the program as closing its window ends it, with status 0 once the event
// loop sees it (quitOnCaughtSignals); a second one while the first still waits for the loop ends
// the program at once, as if it had not been caught. A signal that was ignored when the program
// started (nohup, a background job of a script) stays ignored, as the starter asked. Needs no
// application object: call it before Qt starts, so that no signal is lost meanwhile.
void catchEndingSignals();

// A file that is of no use unless the event loop comes to run (a recording that has not taken
// its name yet): a signal that ends the program before then removes it, and so does
// endBeforeTheLoop(). An empty path names none.
void removeOnEarlyEnd(const std::string& path);

// Ends the program at once with `status`, before the event loop runs, removing that file.
[[noreturn]] void endBeforeTheLoop(int status);

// A signal caught above ends the event loop. Needs the application object.
void quitOnCaughtSignals();

// Called from the running event loop: signals now end the loop rather than the program. Returns
// false when a signal is ending the program at this moment, on another thread; nothing may then
// take the place of the file above.
bool signalsQuitTheLoop();

} // namespace skitter
