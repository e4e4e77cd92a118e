// Nothing lost, nothing overwritten: the program itself under a full disk, a
// file-size limit, repeated stop signals, a terminal's Ctrl-C, two runs of one
// base name, a base name that names an input, and inputs that are pipes,
// FIFOs or devices. Every case checks the files afterwards: line counts equal
// to the run record's count, every line whole, earlier files byte-equal where
// they must survive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "files/messages.h"
#include "parameters/messages.h"
#include "run/messages.h"
#include "tests/run/binary_support.h"
#include "tests/run/run_support.h"

namespace tarnwick {
namespace {

using testing::fields;
using testing::first_lines;
using testing::lines_of;
using testing::read_file;
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

const char* const five[] = {"_output.txt", "_founder.txt", "_Gfile.txt", "_Dfile.txt", "_run.txt"};

// The colonisation example with `replicates` per Allee set, base name
// `base`, and line `line` (from 1) replaced when given.
std::string example(int replicates, const std::string& base = "test", int line = 0,
                    const std::string& replacement = "") {
  std::vector<testing::line_edit> edits = {{3, base + " file base"},
                                           {4, std::to_string(replicates) + " replicates"}};
  if (line > 0) edits.push_back({line, replacement});
  return testing::edited(testing::example_text("colonisation.txt"), edits);
}

// A conditioned run (sample sizes the target allows) on condition file condfile.
std::string conditioned(const std::string& base, const std::string& condfile,
                        const std::string& propagule = "2") {
  auto lines = lines_of(example(2, base, 24, "3 " + condfile + " target state"));
  lines[10] = propagule + " propagules";
  lines[13] = "2 2 sample sizes";
  lines[21] = "p offspring distribution";
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

// Every replicate of the run to a target that is never reached stays in its
// attempt loop for ever: a run that stops before its first replicate.
std::string never_done(const std::string& base = "test") {
  return example(1, base, 24, "100000 # target state");
}

void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

struct result {
  int status = -1;  // exit status, or -100 - the ending signal
  std::string err;
};

int decode(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -100 - WTERMSIG(raw); }

// A shell command in folder, with $T the program; standard error caught.
result shell_in(const fs::path& folder, const std::string& command) {
  const std::string full = "cd '" + folder.string() + "' && T='" + TARNWICK_BINARY + "' bash -c '" +
                           command + "' >/dev/null 2>'" + folder.string() + ".err' </dev/null";
  result r;
  r.status = decode(std::system(full.c_str()));
  r.err = read_file(folder.string() + ".err");
  fs::remove(folder.string() + ".err");
  return r;
}

// Starts the program on `parameterfile` in folder, in a process group of its
// own; standard error to <folder>.err.
pid_t start_in(const fs::path& folder, const std::string& parameterfile = "p.txt") {
  return tarnwick::start_in(folder, {parameterfile}, "/dev/null", folder.string() + ".err", true);
}

result finish(const fs::path& folder, pid_t child) {
  result r;
  r.status = wait_status(child);
  r.err = read_file(folder.string() + ".err");
  fs::remove(folder.string() + ".err");
  return r;
}

void wait_for_rows(const fs::path& output, std::size_t rows) {
  const auto deadline = clock_type::now() + std::chrono::seconds(60);
  while (lines_of(read_file(output)).size() < rows + 1 && clock_type::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The names with the base name's five result files, sorted as files_in gives them.
std::vector<std::string> with_results(std::set<std::string> names,
                                      const std::string& base = "test") {
  for (const char* suffix : five) names.insert(base + suffix);
  return {names.begin(), names.end()};
}

std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> all;
  for (const auto& name : files_in(folder)) {
    const fs::path file = folder / name;
    if (fs::is_symlink(file))
      all[name] = "(a link to " + fs::read_symlink(file).string() + ")";
    else if (fs::is_regular_file(file))
      all[name] = read_file(file);
    else
      all[name] = "(not a regular file)";
  }
  return all;
}

std::string record_line(const std::string& record, const std::string& key) {
  for (const auto& line : lines_of(record))
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  return "";
}

// The run record's count of replicates written, after checking that each
// result file holds exactly that many whole lines (the output one more, its
// header) and every output row as many values as the header names.
// With `genotypes` the genotype file too (one line per replicate where every
// replicate samples).
std::size_t whole_replicates(const fs::path& folder, const std::string& base = "test",
                             bool genotypes = false) {
  const std::string record = read_file(folder / (base + "_run.txt"));
  EXPECT_NE(record_line(record, "end time: "), "(running)") << record;
  const std::size_t written = std::stoul(record_line(record, "replicates written: "));
  std::vector<const char*> suffixes = {"_output.txt", "_founder.txt", "_Dfile.txt"};
  if (genotypes) suffixes.push_back("_Gfile.txt");
  for (const char* suffix : suffixes) {
    const std::string text = read_file(folder / (base + suffix));
    EXPECT_TRUE(text.empty() || text.back() == '\n') << suffix << " ends inside a line";
    const auto lines = lines_of(text);
    const bool output = std::string(suffix) == "_output.txt";
    EXPECT_EQ(lines.size(), written + (output ? 1 : 0)) << suffix;
    for (std::size_t i = 1; output && i < lines.size(); ++i)
      EXPECT_EQ(fields(lines[i]).size(), fields(lines[0]).size()) << "row " << i;
  }
  return written;
}

// The files hold exactly the replicates of an uninterrupted run of the
// example with `rows` replicates (all in the first Allee set), run with
// `options` and line `line` of the example replaced when given.
void expect_prefix_of_full_run(const fs::path& folder, std::size_t rows,
                               const std::string& options = "", int line = 0,
                               const std::string& replacement = "") {
  const fs::path reference = folder.string() + "_reference";
  fs::create_directories(reference);
  write(reference / "p.txt", example(static_cast<int>(rows), "test", line, replacement));
  ASSERT_EQ(shell_in(reference, "$T " + options + " p.txt").status, 0);
  EXPECT_EQ(read_file(folder / "test_output.txt"),
            first_lines(read_file(reference / "test_output.txt"), rows + 1));
  for (const char* suffix : {"_founder.txt", "_Dfile.txt", "_Gfile.txt"})
    EXPECT_EQ(read_file(folder / (std::string("test") + suffix)),
              first_lines(read_file(reference / (std::string("test") + suffix)), rows))
        << suffix;
  fs::remove_all(reference);
}

TEST(ResultSafety, ARerunThatStopsBeforeItsFirstReplicateLeavesTheEarlierFilesAsTheyWere) {
  struct rerun {
    std::string name;
    std::string text;
    std::function<void(const fs::path&)> setup;
    bool signal;
    int status;
    std::string message;
  };
  const std::vector<rerun> reruns = {
      // A binomial founder draw from 1000 with probability 1e-9: 0 founders.
      {"a conditioned run without founder", conditioned("test", "cond.txt", "0.000000001"),
       [](const fs::path& f) { write(f / "cond.txt", "0 1 0\n0 0 1\n0 0 1\n"); }, false, 3,
       "conditioned run, replicate 1: the founder size of deme 1 is 0, so its growth chain cannot "
       "start; use a larger propagule value"},
      {"a stop signal", never_done(), {}, true, 143, "interrupted by SIGTERM"},
      {"a full disk", example(2),
       [](const fs::path& f) {
         fs::remove(f / "test_Dfile.txt");
         fs::create_symlink("/dev/full", f / "test_Dfile.txt");
       },
       false, 4, "Writing the result file test_Dfile.txt failed: No space left on device"},
  };
  for (const auto& r : reruns) {
    const testing::scratch scratch;
    const fs::path folder = scratch / "f";
    fs::create_directories(folder);
    write(folder / "p.txt", example(3));
    ASSERT_EQ(shell_in(folder, "$T p.txt").status, 0);
    write(folder / "p.txt", r.text);
    if (r.setup) r.setup(folder);
    const auto earlier = contents(folder);

    result got;
    if (r.signal) {
      const pid_t child = start_in(folder);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(child, SIGTERM);
      got = finish(folder, child);
    } else {
      got = shell_in(folder, "$T p.txt");
    }
    EXPECT_EQ(got.status, r.status) << r.name;
    EXPECT_EQ(got.err, r.message + replicate_messages::stopped_before_first + "\n") << r.name;
    EXPECT_EQ(contents(folder), earlier)
        << r.name << ": an earlier file changed or a file was left";
  }
}

TEST(ResultSafety, AFolderInTheWayIsRefusedBeforeAnyFileChanges) {
  const testing::scratch scratch;
  write(scratch / "p.txt", example(3));
  ASSERT_EQ(shell_in(scratch.path(), "$T p.txt").status, 0);
  fs::remove(scratch / "test_founder.txt");
  fs::create_directories(scratch / "test_founder.txt");
  write(scratch / "p.txt", example(5));
  const auto earlier = contents(scratch.path());
  const result got = shell_in(scratch.path(), "$T p.txt");
  EXPECT_EQ(got.status, 4);
  EXPECT_EQ(got.err,
            file_messages::cannot_create("test_founder.txt", "Is a directory") + "\n");
  EXPECT_EQ(contents(scratch.path()), earlier);
  EXPECT_EQ(shell_in(scratch.path(), "$T --check p.txt").status, 4);
}

TEST(ResultSafety, AResultFileMadeReadOnlyIsNotReplaced) {
  // As root every file is writable: the run goes to nobody.
  const testing::scratch scratch;
  const bool root = geteuid() == 0;
  if (root && std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv";
  const std::string as = root ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
  write(scratch / "p.txt", example(2));
  if (root) {
    ASSERT_EQ(std::system(("chown -R nobody '" + scratch.path().string() + "'").c_str()), 0);
  }
  ASSERT_EQ(shell_in(scratch.path(), as + "$T p.txt").status, 0);
  fs::permissions(scratch / "test_founder.txt", fs::perms::owner_read);
  const auto earlier = contents(scratch.path());
  const result got = shell_in(scratch.path(), as + "$T p.txt");
  EXPECT_EQ(got.status, 4);
  EXPECT_EQ(got.err,
            file_messages::cannot_create("test_founder.txt", "Permission denied") + "\n");
  EXPECT_EQ(contents(scratch.path()), earlier);
}

TEST(ResultSafety, AFileSizeLimitCutsEveryFileBackToItsLastWholeReplicate) {
  // 8 blocks of 512 or 1024 bytes: the largest file passes it after some
  // replicates. Each case makes another file the one that fails, while the
  // others, written before or after it in the replicate, are cut back too.
  const struct {
    const char* options;
    int line;  // of the example, replaced when not 0
    const char* replacement;
    const char* failing;
  } cases[] = {
      {"", 0, "", "test_output.txt"},
      {"--genotypes", 0, "", "test_Gfile.txt"},  // after the other three
      {"--genotypes", 13, "400 generations", "test_Dfile.txt"},
      {"--genotypes --allstats --pwfst", 0, "", "test_output.txt"},
  };
  for (const auto& c : cases) {
    const testing::scratch scratch;
    write(scratch / "p.txt", example(100, "test", c.line, c.replacement));
    const result got =
        shell_in(scratch.path(), std::string("ulimit -f 8; exec $T ") + c.options + " p.txt");
    ASSERT_EQ(got.status, 4) << got.err;
    const bool genotypes = std::string(c.options).find("--genotypes") != std::string::npos;
    const std::size_t rows = whole_replicates(scratch.path(), "test", genotypes);
    ASSERT_GT(rows, 0u) << c.failing;
    ASSERT_LT(rows, 200u) << c.failing;
    const std::string stop =
        file_messages::write_failed(c.failing, "File too large") + file_messages::cut_back;
    EXPECT_EQ(got.err, stop + replicate_messages::stopped_after(static_cast<int>(rows)) + "\n");
    const std::string record = read_file(scratch / "test_run.txt");
    EXPECT_EQ(record_line(record, "exit status: "), "4");
    EXPECT_EQ(record_line(record, "stopped by: "), stop);
    expect_prefix_of_full_run(scratch.path(), rows, c.options, c.line, c.replacement);
    EXPECT_EQ(files_in(scratch.path()), with_results({"p.txt"}));
  }
}

TEST(ResultSafety, RepeatedStopSignalsGiveOneOrderlyStop) {
  const testing::scratch scratch;
  write(scratch / "p.txt", example(100000));
  // Sent as a batch system or timeout sends them: several, to the process and its group.
  for (const int repeats : {2, 5}) {
    for (const char* suffix : five) fs::remove(scratch / (std::string("test") + suffix));
    const pid_t child = start_in(scratch.path());
    wait_for_rows(scratch / "test_output.txt", 3);
    for (int i = 0; i < repeats; ++i) kill(i % 2 ? -child : child, SIGTERM);
    const result got = finish(scratch.path(), child);
    ASSERT_EQ(got.status, 143) << repeats;
    const std::size_t rows = whole_replicates(scratch.path());
    EXPECT_EQ(got.err, "interrupted by SIGTERM" +
                           replicate_messages::stopped_after(static_cast<int>(rows)) + "\n");
    EXPECT_EQ(record_line(read_file(scratch / "test_run.txt"), "exit status: "), "143");
    expect_prefix_of_full_run(scratch.path(), rows);
  }
  // timeout itself: SIGTERM to the program, then to its own group.
  const result got = shell_in(scratch.path(), "timeout --preserve-status 0.5 $T p.txt");
  EXPECT_EQ(got.status, 143);
  const std::size_t rows = whole_replicates(scratch.path());
  EXPECT_EQ(got.err, "interrupted by SIGTERM" +
                         replicate_messages::stopped_after(static_cast<int>(rows)) + "\n");
  EXPECT_EQ(files_in(scratch.path()), with_results({"p.txt"}));
}

// Reads what the terminal shows, so the program never waits on it.
void drain(int master, std::chrono::milliseconds time) {
  const auto until = clock_type::now() + time;
  char buffer[4096];
  while (clock_type::now() < until) {
    if (read(master, buffer, sizeof buffer) <= 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool still_running(pid_t child) {
  int raw = 0;
  return waitpid(child, &raw, WNOHANG) == 0;
}

TEST(ResultSafety, OnlyASecondCtrlCFromTheTerminalAfterASecondEndsTheProgramAtOnce) {
  // The demography file is a FIFO whose reader never reads: once the pipe is
  // full the run waits in a write, and an orderly stop can never come.
  const testing::scratch scratch;
  write(scratch / "p.txt", example(100000));
  ASSERT_EQ(mkfifo((scratch / "test_Dfile.txt").c_str(), 0600), 0);
  const int reader = open((scratch / "test_Dfile.txt").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(scratch.path().c_str()) != 0) _exit(126);
    execl(TARNWICK_BINARY, TARNWICK_BINARY, "p.txt", static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  const char ctrl_c = '\x03';
  // Until the pipe is full to its last few lines, then a moment for those.
  const int capacity = fcntl(reader, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 4096);
  const auto deadline = clock_type::now() + std::chrono::seconds(60);
  int queued = 0;
  while ((ioctl(reader, FIONREAD, &queued) != 0 || queued < capacity - 4096) &&
         clock_type::now() < deadline)
    drain(master, std::chrono::milliseconds(20));
  drain(master, std::chrono::milliseconds(1000));
  ASSERT_TRUE(still_running(child));
  ASSERT_EQ(::write(master, &ctrl_c, 1), 1);
  drain(master, std::chrono::milliseconds(300));
  ASSERT_EQ(::write(master, &ctrl_c, 1), 1);  // within a second of the first: no effect
  drain(master, std::chrono::milliseconds(900));
  EXPECT_TRUE(still_running(child));
  kill(child, SIGINT);  // later, but not typed at the terminal: no effect
  drain(master, std::chrono::milliseconds(300));
  EXPECT_TRUE(still_running(child));
  ASSERT_EQ(::write(master, &ctrl_c, 1), 1);
  drain(master, std::chrono::milliseconds(300));
  EXPECT_EQ(wait_status(child), -100 - SIGINT);
  close(master);
  close(reader);
}

TEST(ResultSafety, OneRunPerBaseNameAndTheLockDiesWithItsHolder) {
  const testing::scratch scratch;
  write(scratch / "p.txt", example(100000));
  write(scratch / "short.txt", example(2));
  const pid_t first = start_in(scratch.path());
  wait_for_rows(scratch / "test_output.txt", 3);
  const result second = shell_in(scratch.path(), "$T short.txt");
  EXPECT_EQ(second.status, 4);
  EXPECT_EQ(
      second.err,
      file_messages::base_in_use("test", file_messages::holder_process(first)) + "\n");
  kill(first, SIGTERM);
  ASSERT_EQ(finish(scratch.path(), first).status, 143);
  expect_prefix_of_full_run(scratch.path(), whole_replicates(scratch.path()));

  // Killed before its first replicate: its lock and temporary files stay,
  // and the next run takes them over.
  write(scratch / "never.txt", never_done());
  const pid_t killed = start_in(scratch.path(), "never.txt");
  const auto deadline = clock_type::now() + std::chrono::seconds(60);
  while (!fs::exists(scratch / "test_run.txt.tarnwick-partial") && clock_type::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(killed, SIGKILL);
  EXPECT_EQ(finish(scratch.path(), killed).status, -100 - SIGKILL);
  EXPECT_TRUE(fs::exists(scratch / "test.tarnwick-lock"));
  EXPECT_EQ(shell_in(scratch.path(), "$T short.txt").status, 0);
  EXPECT_EQ(whole_replicates(scratch.path()), 4u);
  EXPECT_EQ(files_in(scratch.path()), with_results({"p.txt", "short.txt", "never.txt"}));
}

TEST(ResultSafety, ABaseNameThatNamesAnInputOrHoldsAControlCharacterIsRefused) {
  const std::string cond_lines = "0 1 0\n0 0 1\n0 0 1\n";
  struct row {
    std::string name;
    std::string parameterfile;
    std::string text;
    std::map<std::string, std::string> others;  // further files
    std::string link;                           // made a link to the parameter file
    std::string message;
  };
  auto at3 = [](const std::string& file, const std::string& detail) {
    return messages::at_entry(file, 3, messages::entry::basename, detail);
  };
  const std::vector<row> rows = {
      {"parameter file as run record",
       "s_run.txt",
       example(2, "s"),
       {},
       "",
       at3("s_run.txt", messages::result_is_input("s_run.txt", "parameter file", "s_run.txt"))},
      {"condition file as demography file",
       "p.txt",
       conditioned("c", "c_Dfile.txt"),
       {{"c_Dfile.txt", cond_lines}},
       "",
       at3("p.txt", messages::result_is_input("c_Dfile.txt", "condition file", "c_Dfile.txt"))},
      {"seed file as founder file",
       "p.txt",
       example(2, "k", 2, "f k_founder.txt seed"),
       {{"k_founder.txt", "17\n"}},
       "",
       at3("p.txt", messages::result_is_input("k_founder.txt", "seed file", "k_founder.txt"))},
      {"through a symbolic link",
       "p.txt",
       example(2, "l"),
       {},
       "l_output.txt",
       at3("p.txt", messages::result_is_input("l_output.txt", "parameter file", "p.txt"))},
      {"a NUL byte",
       "p.txt",
       example(2, std::string("a\0b", 3)),
       {},
       "",
       at3("p.txt", messages::control_character_in_basename(0, 2))},
      {"an escape",
       "p.txt",
       example(2, "a\x1b[1m"),
       {},
       "",
       at3("p.txt", messages::control_character_in_basename(0x1b, 2))},
  };
  for (const auto& r : rows) {
    const testing::scratch scratch;
    write(scratch / r.parameterfile, r.text);
    for (const auto& [name, text] : r.others) write(scratch / name, text);
    if (!r.link.empty()) fs::create_symlink(r.parameterfile, scratch / r.link);
    const auto before = contents(scratch.path());
    for (const char* mode : {"", "--check "}) {
      const result got = shell_in(scratch.path(), "$T " + std::string(mode) + r.parameterfile);
      EXPECT_EQ(got.status, 1) << r.name << mode;
      EXPECT_EQ(got.err, r.message + "\n") << r.name << mode;
      EXPECT_EQ(contents(scratch.path()), before) << r.name << mode;
    }
  }
}

TEST(ResultSafety, PipesFifosAndDevicesAreReadOnceAndRecordedAsRead) {
  const testing::scratch scratch;
  const std::string text = example(3);
  write(scratch / "p.txt", text);
  ASSERT_EQ(mkfifo((scratch / "fifo").c_str(), 0600), 0);
  const std::vector<std::pair<std::string, std::string>> ways = {
      {"/dev/stdin", "cat p.txt | $T /dev/stdin"},
      {"<(...)", "$T <(cat p.txt)"},
      {"a FIFO", "cat p.txt >fifo & $T fifo"},
  };
  fs::create_directories(scratch / "reference");
  write(scratch / "reference" / "p.txt", text);
  ASSERT_EQ(shell_in(scratch / "reference", "$T p.txt").status, 0);
  for (const auto& [name, command] : ways) {
    const result got = shell_in(scratch.path(), command);
    EXPECT_EQ(got.status, 0) << name << got.err;
    const std::string record = read_file(scratch / "test_run.txt");
    EXPECT_EQ(record.substr(record.find("parameter file text:\n") + 21), text) << name;
    for (const char* suffix : {"_output.txt", "_founder.txt", "_Dfile.txt"})
      EXPECT_EQ(read_file(scratch / (std::string("test") + suffix)),
                read_file(scratch / "reference" / (std::string("test") + suffix)))
          << name << suffix;
  }

  // Endless input is refused, not read until the memory is full.
  const result zero = shell_in(scratch.path(), "$T /dev/zero");
  EXPECT_EQ(zero.status, 1);
  EXPECT_EQ(zero.err, messages::not_a_parameter_file("/dev/zero", "64 MiB") + "\n");
  write(scratch / "z.txt", example(3, "z", 2, "f /dev/zero seed"));
  const result seed = shell_in(scratch.path(), "$T z.txt");
  EXPECT_EQ(seed.status, 1);
  EXPECT_EQ(seed.err, messages::at_entry("z.txt", 2, messages::entry::seed,
                                         messages::not_a_seed_file("/dev/zero", "64 MiB")) +
                          "\n");
  EXPECT_FALSE(fs::exists(scratch / "z_run.txt"));
}

TEST(ResultSafety, AStopWhileAFifoIsOpenedEndsTheRunAndAFifoWithAWriterWorks) {
  const testing::scratch scratch;
  write(scratch / "p.txt", conditioned("test", "cond"));
  write(scratch / "wait.txt", example(2, "w"));
  ASSERT_EQ(mkfifo((scratch / "cond").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((scratch / "params").c_str(), 0600), 0);
  // No writer ever comes: the stop must not wait for one.
  for (const char* file : {"p.txt", "params"}) {
    const pid_t child = start_in(scratch.path(), file);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child, SIGTERM);
    const result got = finish(scratch.path(), child);
    EXPECT_EQ(got.status, 143) << file;
    EXPECT_EQ(got.err, "interrupted by SIGTERM\n") << file;
  }
  EXPECT_EQ(files_in(scratch.path()),
            (std::vector<std::string>{"cond", "p.txt", "params", "wait.txt"}));
  // With a writer the matrix is read once, at the start.
  const result got =
      shell_in(scratch.path(), "printf \"0 1 0\\n0 0 1\\n0 0 1\\n\" >cond & $T p.txt");
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(whole_replicates(scratch.path()), 4u);
  EXPECT_EQ(read_file(scratch / "test_founder.txt"), "2\n2\n2\n2\n");
}

}  // namespace
}  // namespace tarnwick
