// Running the program itself in a folder of its own, for every test that
// runs the executable (command line, messages, dry run).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/run/run_support.h"

namespace tarnwick {

struct run_result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program in `folder` with `arguments` (shell words) and standard
// input closed; its standard output and error are caught beside the folder,
// so the folder holds only what the program made. `before`: shell commands run
// first in the same shell (a resource limit, say), ending in "&& ".
inline run_result tarnwick_in(const std::filesystem::path& folder, const std::string& arguments,
                              const std::string& before = "") {
  const std::string out = folder.string() + ".stdout";
  const std::string err = folder.string() + ".stderr";
  const std::string command = "cd '" + folder.string() + "' && " + before + "'" + TARNWICK_BINARY +
                              "' " + arguments + " >'" + out + "' 2>'" + err + "' </dev/null";
  const int raw = std::system(command.c_str());
  run_result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = testing::read_file(out);
  r.err = testing::read_file(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

// Starts the program in `folder` with `arguments` (one word each) and returns
// at once; standard output goes to `out` (left as it is when empty) and
// standard error to `err`, both named from inside the folder. With
// `own_group` it runs in a process group of its own, so that a signal to the
// group stays the test's own.
inline pid_t start_in(const std::filesystem::path& folder,
                      const std::vector<std::string>& arguments, const std::string& out,
                      const std::string& err, bool own_group = false) {
  std::vector<std::string> words{TARNWICK_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (own_group) setpgid(0, 0);
    if (chdir(folder.c_str()) != 0) _exit(126);
    if ((!out.empty() && !std::freopen(out.c_str(), "w", stdout)) ||
        !std::freopen(err.c_str(), "w", stderr))
      _exit(126);
    execv(TARNWICK_BINARY, argv.data());
    _exit(127);
  }
  return child;
}

// The exit status of a started run, or -100 - the signal that ended it; -1
// when it has not ended within `limit` (it is then killed).
inline int wait_status(pid_t child, std::chrono::seconds limit = std::chrono::seconds(60)) {
  int raw = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pid_t done = 0;
  while ((done = waitpid(child, &raw, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (done != child) {
    kill(child, SIGKILL);
    waitpid(child, &raw, 0);
    return -1;
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -100 - WTERMSIG(raw);
}

// Names of the files in a folder, sorted.
inline std::vector<std::string> files_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarnwick
