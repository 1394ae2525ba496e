// SPDX-License-Identifier: MIT
#pragma once

namespace skitter {

// From now on SIGTERM, SIGINT and SIGHUP end the event loop, so that the program ends as closing
// its window ends it, with status 0; there is nothing to save. A signal that was ignored when the
// program started (nohup, a background job of a script) stays ignored, as the starter asked.
// Needs the application object.
void quitOnSignals();

} // namespace skitter
