#include "core/stop_signal.h"

#include <atomic>
#include <csignal>
#include <ctime>

#include "core/error.h"
#include "core/messages.h"
#include "core/stop_request.h"

namespace tarnwick {
namespace {

// Written by the handler, read by the loop (and by every thread of a table):
// the only shared state, a lock-free atomic, which a handler may write. The
// time of the first signal is written before the note and read only by the
// handler itself (both handlers block each other).
std::atomic<int> noted{0};
static_assert(std::atomic<int>::is_always_lock_free);
struct timespec first_signal {};

double seconds_since(const struct timespec& then, const struct timespec& now) {
  return static_cast<double>(now.tv_sec - then.tv_sec) +
         static_cast<double>(now.tv_nsec - then.tv_nsec) * 1e-9;
}

extern "C" void note_signal(int signal, siginfo_t* info, void*) {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (noted == 0) {
    first_signal = now;
    noted = signal;
    return;
  }
  // SI_KERNEL: sent by the terminal driver for a typed Ctrl-C; kill(2) gives SI_USER.
  if (signal == SIGINT && info != nullptr && info->si_code == SI_KERNEL &&
      seconds_since(first_signal, now) > forced_exit_after_seconds) {
    // Blocked while this handler runs: delivered with its default action on return.
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
  }
}

struct sigaction previous_int;
struct sigaction previous_term;
struct sigaction previous_xfsz;

void catch_signal(int signal, struct sigaction* previous, bool restart) {
  struct sigaction action {};
  action.sa_sigaction = note_signal;
  sigemptyset(&action.sa_mask);
  // The two handlers do not interrupt each other.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  // Without SA_RESTART a blocking open or read returns EINTR so the stop is seen.
  action.sa_flags = SA_SIGINFO | (restart ? SA_RESTART : 0);
  sigaction(signal, &action, previous);
}

}  // namespace

int interrupted_status(int signal) { return 128 + signal; }

stop_signals::stop_signals(calls c) {
  noted = 0;
  catch_signal(SIGINT, &previous_int, c == calls::restarted);
  catch_signal(SIGTERM, &previous_term, c == calls::restarted);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &previous_xfsz);
  installed_stop_check() = stop_if_signalled;
}

stop_signals::~stop_signals() {
  installed_stop_check() = nullptr;
  sigaction(SIGINT, &previous_int, nullptr);
  sigaction(SIGTERM, &previous_term, nullptr);
  sigaction(SIGXFSZ, &previous_xfsz, nullptr);
}

void catch_stop_signals_for_good() {
  struct sigaction ignored {};
  noted = 0;
  catch_signal(SIGINT, &ignored, false);
  catch_signal(SIGTERM, &ignored, false);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
  installed_stop_check() = stop_if_signalled;
}

int stop_signals::received() { return noted; }

void stop_if_signalled() {
  if (const int signal = stop_signals::received())
    throw error(core_messages::interrupted(signal_name(signal)), interrupted_status(signal));
}

std::string signal_name(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "signal " + std::to_string(signal);
}

}  // namespace tarnwick
