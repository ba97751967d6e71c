#pragma once
// Ends the event loop normally (QCoreApplication::quit) when the process is
// asked to terminate (SIGTERM, SIGINT, SIGHUP on Unix), so that the code after
// exec() runs: what the program opened is closed in order, as when its last
// window is closed. Elsewhere the platform's own close events do this.

namespace base {

// Call once, after the application object exists.
void quitOnTerminationSignals();

} // namespace base
