/*
 * Derives every file name of a run from its base name with fixed suffixes, and tests that name
 * without creating anything. The check looks at the bytes of the name first, then gathers all
 * names the run may write into one list and compares each with the existing input files. The first
 * failure throws, so at most one problem is reported.
 */
#include "parameters/result_names.h"

#include <sys/stat.h>

#include "core/error.h"
#include "core/utf8.h"
#include "parameters/messages.h"

namespace tarnwick {

std::vector<std::string> result_names(const std::string& basename) {
  return {basename + "_output.txt", basename + "_founder.txt", basename + "_Gfile.txt",
          basename + "_Dfile.txt", basename + "_run.txt"};
}

std::vector<std::string> demography_all_names(const std::string& basename) {
  return {basename + "_Dfile_all.txt", basename + "_founder_all.txt"};
}

std::string temporary_name(const std::string& resultname) { return resultname + temporary_suffix; }

std::string lock_name(const std::string& basename) { return basename + ".tarnwick-lock"; }

namespace {

// Gives 0 when no base name entry is recorded.
int line_of_basename(const parameters& p) {
  for (const auto& [entryname, line] : p.entrylines)
    if (entryname == messages::entry::basename) return line;
  return 0;
}

// Compares device and inode, because two different names can reach one file through links. A name
// that does not exist yet counts as different.
bool same_file(const struct stat& a, const std::string& name) {
  struct stat b {};
  return stat(name.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void check_result_names(const parameters& p, const std::string& parameterfile,
                        const std::vector<std::string>& extra) {
  auto refuse = [&](const std::string& detail) {
    throw error(
        messages::at_entry(parameterfile, line_of_basename(p), messages::entry::basename, detail),
        exit_status::usage);
  };
  for (std::size_t i = 0; i < p.basename.size(); ++i) {
    // Without the cast, UTF-8 bytes above 0x7f would be negative where char is signed and be
    // refused as control characters.
    const auto c = static_cast<unsigned char>(p.basename[i]);
    if (c < 0x20 || c == 0x7f) refuse(messages::control_character_in_basename(c, i + 1));
  }
  if (const std::size_t bad = first_invalid_utf8(p.basename); bad != std::string::npos)
    refuse(messages::basename_not_utf8(static_cast<unsigned char>(p.basename[bad]), bad + 1));
  std::vector<std::string> written = result_names(p.basename);
  written.insert(written.end(), extra.begin(), extra.end());
  // n is fixed beforehand since the loop grows the list: five results give five temporary names,
  // and the lock makes eleven.
  for (std::size_t i = 0, n = written.size(); i < n; ++i)
    written.push_back(temporary_name(written[i]));
  written.push_back(lock_name(p.basename));
  // An empty name marks an input this run does not use; the loop skips it.
  const std::pair<std::string, std::string> inputs[] = {
      {messages::the_parameter_file, parameterfile},
      {messages::the_seed_file, p.seedmode == 'f' ? p.seedfile : ""},
      {messages::the_condition_file, p.conditioned ? p.conditionfile : ""}};
  for (const auto& [kind, name] : inputs) {
    struct stat input {};
    if (name.empty() || stat(name.c_str(), &input) != 0) continue;
    for (const std::string& out : written)
      if (same_file(input, out)) refuse(messages::result_is_input(out, kind, name));
  }
}

}  // namespace tarnwick
