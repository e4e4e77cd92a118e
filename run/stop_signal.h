// Orderly stop on SIGINT and SIGTERM. The handler only notes the signal; the
// replicate loop looks at the note between replicates, so the result files
// keep whole replicates only. A second signal is not caught: it ends the
// program at once, for a replicate that would take too long to finish.
#pragma once

#include <string>

namespace tarnwick {

// Exit status of a run stopped by a signal: 128 + the signal number, as a
// shell reports a program ended by it (130 for SIGINT, 143 for SIGTERM).
int interrupted_status(int signal);

// Catches SIGINT and SIGTERM while it lives and restores the earlier
// handlers when it ends. Only one may live at a time.
class stop_signals {
 public:
  stop_signals();
  ~stop_signals();
  stop_signals(const stop_signals&) = delete;
  stop_signals& operator=(const stop_signals&) = delete;

  // The signal received since construction, or 0.
  static int received();
};

// "SIGINT" or "SIGTERM" (or "signal N").
std::string signal_name(int signal);

// Ends the run with the interrupted status once a signal was noted. Called
// between replicates, and inside the loops that may run for ever (attempts,
// generations to a target, the conditioned chain), which it makes stoppable.
void stop_if_signalled();

}  // namespace tarnwick
