// Running the program itself in a folder of its own, for every test that
// runs the executable (command line, messages, dry run).
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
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

// Names of the files in a folder, sorted.
inline std::vector<std::string> files_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarnwick
