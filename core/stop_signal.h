// Orderly stop on SIGINT and SIGTERM. The handler only notes the signal; the
// replicate loop looks at the note between replicates (and in the loops that
// may run for ever), so the result files keep whole replicates only. Signals
// are caught without SA_RESTART, so a blocking open or read (a FIFO without a
// writer) returns to the program, which then stops too.
//
// Repeats change nothing: a batch system or `timeout` that sends SIGTERM to
// the process and its group, or several times, gets the same orderly stop.
// The one way to end the program at once is deliberate: a second Ctrl-C from
// the terminal (SIGINT sent by the terminal driver, not by kill) more than a
// second after the first stop signal. SIGKILL stays for everything else.
//
// SIGXFSZ is ignored while they live, so a file-size limit (ulimit -f) makes
// a write fail with EFBIG and the run stops with its message like on a full disk.
#pragma once

#include <string>

namespace tarnwick {

// Exit status of a run stopped by a signal: 128 + the signal number, as a
// shell reports a program ended by it (130 for SIGINT, 143 for SIGTERM).
int interrupted_status(int signal);

// Catches SIGINT and SIGTERM and ignores SIGXFSZ while it lives, and restores
// the earlier handlers when it ends. Only one may live at a time.
class stop_signals {
 public:
  // Whether a system call a signal interrupts returns EINTR (the run: its
  // opens and reads must not hold a stop, and its writes retry themselves)
  // or is restarted (SA_RESTART: for writers through iostreams, such as the
  // reference table's rows on standard output, which have no EINTR path).
  enum class calls { interrupted, restarted };
  explicit stop_signals(calls c = calls::interrupted);
  ~stop_signals();
  stop_signals(const stop_signals&) = delete;
  stop_signals& operator=(const stop_signals&) = delete;

  // The first signal received since construction, or 0.
  static int received();
};

// As a stop_signals object with calls interrupted, for the rest of the
// program: nothing restores the earlier handlers, so a repeated SIGTERM that
// arrives while the program exits after an orderly stop is still only noted.
void catch_stop_signals_for_good();

// A second SIGINT from the terminal ends the program at once only when it
// comes more than this long after the first stop signal.
constexpr double forced_exit_after_seconds = 1.0;

// "SIGINT" or "SIGTERM" (or "signal N").
std::string signal_name(int signal);

// Ends the run with the interrupted status once a signal was noted. Called
// between replicates, inside the loops that may run for ever (attempts,
// generations to a target, the conditioned chain), and after an open or read
// that a signal interrupted.
void stop_if_signalled();

}  // namespace tarnwick
