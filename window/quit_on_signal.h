// SPDX-License-Identifier: MIT
#pragma once

namespace skitter {

// From now on SIGTERM, SIGINT and SIGHUP are caught, so that the program ends as closing its
// window ends it, with status 0 once the event loop sees them (quitOnCaughtSignals); there is
// nothing to save. A second one while the first still waits for the loop ends the program at
// once, as if it had not been caught: a main thread that is stuck (a style sheet read from a
// pipe nobody writes to) cannot keep it alive. A signal that was ignored when the program
// started (nohup, a background job of a script) stays ignored, as the starter asked. Needs no
// application object: call it before Qt starts, so that no signal is lost meanwhile.
void catchEndingSignals();

// The event loop ends when a signal caught above arrives, or has arrived already. Needs the
// application object.
void quitOnCaughtSignals();

} // namespace skitter
