// A stop that the long loops of every subsystem poll. Run control installs
// the check (it throws once SIGINT or SIGTERM was noted); the loops of the
// genealogy call poll_stop() without knowing about signals. No check is
// installed outside a run, and then polling costs one load and a branch.
#pragma once

namespace tarnwick {

using stop_check = void (*)();

inline stop_check& installed_stop_check() {
  static stop_check check = nullptr;
  return check;
}

inline void poll_stop() {
  if (const stop_check check = installed_stop_check()) check();
}

}  // namespace tarnwick
