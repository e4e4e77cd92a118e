#include "run/stop_signal.h"

#include <atomic>
#include <csignal>

#include "core/error.h"
#include "core/stop_request.h"
#include "run/messages.h"

namespace tarnwick {
namespace {

// Written by the handler, read by the loop (and by every thread of a table):
// the only shared state, a lock-free atomic, which a handler may write.
std::atomic<int> noted{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void note_signal(int signal) { noted = signal; }

struct sigaction previous_int;
struct sigaction previous_term;

void catch_signal(int signal, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  // Restarted system calls: a write in progress finishes. Reset after the
  // first delivery, so a second signal takes its default action.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(signal, &action, previous);
}

}  // namespace

int interrupted_status(int signal) { return 128 + signal; }

stop_signals::stop_signals() {
  noted = 0;
  catch_signal(SIGINT, &previous_int);
  catch_signal(SIGTERM, &previous_term);
  installed_stop_check() = stop_if_signalled;
}

stop_signals::~stop_signals() {
  installed_stop_check() = nullptr;
  sigaction(SIGINT, &previous_int, nullptr);
  sigaction(SIGTERM, &previous_term, nullptr);
}

int stop_signals::received() { return noted; }

void stop_if_signalled() {
  if (const int signal = stop_signals::received())
    throw error(messages::interrupted(signal_name(signal)), interrupted_status(signal));
}

std::string signal_name(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "signal " + std::to_string(signal);
}

}  // namespace tarnwick
