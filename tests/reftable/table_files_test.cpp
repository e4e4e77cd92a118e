// The files of the table modes under the rules of the result files: an input
// is never the output, a rerun replaces an earlier file only once it has a
// row, a failed write leaves whole rows and says how many, one writer per
// file, locks that cannot be turned against another file, and a stopped
// table that resumes to the bytes of one never stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "files/file_lock.h"
#include "files/messages.h"
#include "tests/reftable/table_support.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

const char* const table_command = "--table priors.txt t.txt --seed 3 --simulations ";

void write_inputs(const scratch& dir) {
  write_text(dir / "t.txt", small_template());
  write_text(dir / "priors.txt", "growth_rate uniform 1.2 2\n");
}

std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The table as one process makes it to its end, on standard output.
std::string whole_table(const scratch& dir, int simulations) {
  const run_result r = tarnwick_in(dir.path(), table_command + std::to_string(simulations));
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// Starts `arguments` (split on blanks) in folder, waits until `file` holds at
// least `lines` lines, sends `signal` and returns the exit status.
int stop_when(const fs::path& folder, const std::string& arguments, const fs::path& file,
              std::size_t lines, int signal) {
  std::vector<std::string> words = split_on(arguments, ' ');
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    if (!std::freopen("/dev/null", "w", stdout) ||
        !std::freopen((folder.string() + ".err").c_str(), "w", stderr))
      _exit(126);
    std::vector<char*> argv{const_cast<char*>(TARNWICK_BINARY)};
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(TARNWICK_BINARY, argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (line_count(read_file(file)) < lines && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(child, signal);
  int raw = 0;
  waitpid(child, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Runs `arguments` with standard output appended to `file` (a shell's >>).
run_result appending_to(const fs::path& folder, const std::string& arguments,
                        const std::string& file) {
  const std::string err = folder.string() + ".stderr";
  const std::string command = "cd '" + folder.string() + "' && '" + TARNWICK_BINARY + "' " +
                              arguments + " >>'" + file + "' 2>'" + err + "' </dev/null";
  const int raw = std::system(command.c_str());
  run_result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = read_file(err);
  fs::remove(err);
  return r;
}

std::string stop_message(const fs::path& folder) {
  const std::string text = read_file(folder.string() + ".err");
  fs::remove(folder.string() + ".err");
  return text;
}

TEST(TableFiles, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
  scratch dir;
  write_inputs(dir);
  write_text(dir / "g.gen",
             "title\nl1\nl2\nPop\na1 , 0102 0101\na2 , 0202 0101\na3 , 0101 0303\n"
             "Pop\nb1 , 0102 0101\nb2 , 0101 0202\nb3 , 0202 0303\n");
  fs::create_symlink("t.txt", dir / "soft.txt");
  fs::create_hard_link(dir / "priors.txt", dir / "hard.txt");
  struct refusal {
    std::string arguments;
    std::string message;
    std::string appended_to;  // standard output appended to this file, or nothing
  };
  const refusal cases[] = {
      {"--table priors.txt t.txt --seed 1 --simulations 2 --output priors.txt",
       "The table file priors.txt would overwrite the prior file priors.txt", ""},
      {"--table priors.txt t.txt --seed 1 --simulations 2 --output t.txt",
       "The table file t.txt would overwrite the template t.txt", ""},
      {"--table priors.txt t.txt --seed 1 --simulations 2 --output soft.txt",
       "The table file soft.txt would overwrite the template t.txt", ""},
      {"--table priors.txt t.txt --seed 1 --simulations 2 --output hard.txt",
       "The table file hard.txt would overwrite the prior file priors.txt", ""},
      {"--table priors.txt t.txt --seed 1 --simulations 2",
       "The table on standard output would overwrite the template t.txt", "t.txt"},
      {"--table-row 1 priors.txt t.txt --seed 1",
       "The parameter file on standard output would overwrite the template t.txt", "soft.txt"},
      {"--observed t.txt g.gen --output g.gen",
       "The output file g.gen would overwrite the Genepop file g.gen", ""},
      {"--observed t.txt g.gen",
       "The observed row on standard output would overwrite the Genepop file g.gen", "g.gen"},
  };
  const std::vector<std::string> before = files_in(dir.path());
  const std::string priors = read_file(dir / "priors.txt"), templ = read_file(dir / "t.txt"),
                    gen = read_file(dir / "g.gen");
  for (const refusal& c : cases) {
    const run_result r = c.appended_to.empty()
                             ? tarnwick_in(dir.path(), c.arguments)
                             : appending_to(dir.path(), c.arguments, c.appended_to);
    EXPECT_EQ(r.status, 1) << c.arguments;
    EXPECT_EQ(r.err, c.message + " (the same file); choose another output\n") << c.arguments;
    EXPECT_EQ(read_file(dir / "priors.txt"), priors) << c.arguments;
    EXPECT_EQ(read_file(dir / "t.txt"), templ) << c.arguments;
    EXPECT_EQ(read_file(dir / "g.gen"), gen) << c.arguments;
    EXPECT_EQ(files_in(dir.path()), before) << c.arguments;
  }
  // The observed row itself goes under a temporary name and replaces an earlier file whole.
  write_text(dir / "obs.txt", "earlier\n");
  const run_result r = tarnwick_in(dir.path(), "--observed t.txt g.gen --output obs.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(line_count(read_file(dir / "obs.txt")), 2u);
  EXPECT_EQ(read_file(dir / "obs.txt").rfind("finaldemesize_0 ", 0), 0u);
  for (const std::string& name : files_in(dir.path()))
    EXPECT_EQ(name.find(".tarnwick-"), std::string::npos) << name;
}

TEST(TableFiles, ARerunThatStopsBeforeItsFirstRowLeavesTheEarlierTableAsItWas) {
  scratch dir;
  write_inputs(dir);
  const std::string keep = whole_table(dir, 4);
  write_text(dir / "keep.tsv", keep);
  // A condition never met stops the table at simulation 1 (status 1).
  write_text(dir / "never.txt", "growth_rate uniform 1.2 2\n[conditions]\ngrowth_rate > 3\n");
  const run_result r =
      tarnwick_in(dir.path(), "--table never.txt t.txt --seed 3 --simulations 5 --output keep.tsv");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("(stopped before its first row was complete; keep.tsv was not replaced)\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(dir / "keep.tsv"), keep);
  // SIGTERM while the first simulation runs: deme 1 is never colonised and the
  // attempts go on (a bound far beyond the signal).
  parameters p = small_parameters("tt");
  p.replicates = 1;
  p.retry = 1;
  write_text(dir / "slow.txt", reftable::parameter_file_text(p, "never samples deme 1"));
  write_text(dir / "rare.txt", "migration[0,1] fixed 1e-12\n");
  const std::string args =
      "--table rare.txt slow.txt --seed 3 --simulations 5 --max-attempts 2000000000 --output "
      "keep.tsv";
  // The lock file appears once the table has begun.
  EXPECT_EQ(stop_when(dir.path(), args, dir / "keep.tsv.tarnwick-lock", 1, SIGTERM), 143);
  EXPECT_EQ(stop_message(dir.path()),
            "interrupted by SIGTERM (stopped before its first row was complete; keep.tsv was not "
            "replaced)\n");
  EXPECT_EQ(read_file(dir / "keep.tsv"), keep);
  for (const std::string& name : files_in(dir.path()))
    EXPECT_EQ(name.find(".tarnwick-"), std::string::npos) << name;
}

TEST(TableFiles, AFileSizeLimitCutsTheTableBackToWholeRowsAndItResumesToTheSameBytes) {
  scratch dir;
  write_inputs(dir);
  const std::string whole = whole_table(dir, 60);
  const table_text all = parse_table(whole);
  std::size_t last_rows = 0;
  // ulimit -f counts blocks of 1024 bytes; the header alone is about 1.3 KB.
  for (const char* limit : {"4", "9", "15"}) {
    fs::remove(dir / "table.tsv");
    const std::string args = table_command + std::string("60 --output table.tsv");
    const run_result r = tarnwick_in(dir.path(), args, std::string("ulimit -f ") + limit + " && ");
    EXPECT_EQ(r.status, 4) << limit;
    const std::string cut = read_file(dir / "table.tsv");
    const table_text t = parse_table(cut);
    const std::size_t rows = t.rows.size();
    EXPECT_GT(rows, last_rows) << limit;  // a later point each time
    last_rows = rows;
    EXPECT_EQ(r.err,
              "Writing the table file table.tsv failed: File too large; it was cut back to "
              "its last whole row (" +
                  std::to_string(rows) + " rows are whole)\n");
    // Whole rows of the table, then (where the limit left room) the end line saying so.
    EXPECT_EQ(cut.substr(
                  0, cut.rfind("# end: ") == std::string::npos ? cut.size() : cut.rfind("# end: ")),
              first_lines(whole, header_lines(whole) + rows));
    if (!t.end.empty()) {
      EXPECT_EQ(t.end.rfind("# end: " + std::to_string(rows) + " rows, stopped at simulation " +
                                std::to_string(rows + 1) + ": Writing the table file",
                            0),
                0u);
    }
    const run_result resumed =
        tarnwick_in(dir.path(), args + " --resume --threads " + (rows % 2 ? "3" : "1"));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(read_file(dir / "table.tsv"), whole) << limit;
  }
  // Under a limit below the header nothing replaces the earlier file.
  write_text(dir / "table.tsv", "earlier\n");
  const run_result r = tarnwick_in(dir.path(), table_command + std::string("60 --output table.tsv"),
                                   "ulimit -f 1 && ");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err,
            "Writing the table file table.tsv failed: File too large (stopped before its first "
            "row was complete; table.tsv was not replaced)\n");
  EXPECT_EQ(read_file(dir / "table.tsv"), "earlier\n");
  EXPECT_EQ(all.rows.size(), 60u);
}

TEST(TableFiles, AStoppedTableResumesToTheBytesOfOneNeverStopped) {
  scratch dir;
  write_inputs(dir);
  const int n = 3000;
  const std::string whole = whole_table(dir, n);
  const std::string args = table_command + std::to_string(n) + " --output table.tsv";
  // Stops at several points, by either signal, on one thread or three; the
  // second resume goes on from a resume that was itself stopped.
  struct stop {
    std::size_t lines;
    int signal;
    const char* options;
  };
  const std::size_t head = header_lines(whole);
  for (const stop& first :
       {stop{head + 1, SIGTERM, ""}, stop{head + 392, SIGINT, " --threads 3"}}) {
    fs::remove(dir / "table.tsv");
    ASSERT_EQ(
        stop_when(dir.path(), args + first.options, dir / "table.tsv", first.lines, first.signal),
        128 + first.signal);
    const table_text t = parse_table(read_file(dir / "table.tsv"));
    const std::size_t rows = t.rows.size();
    ASSERT_LT(rows, static_cast<std::size_t>(n));
    EXPECT_EQ(stop_message(dir.path()),
              std::string("interrupted by ") + (first.signal == SIGINT ? "SIGINT" : "SIGTERM") +
                  " (table stopped; " + std::to_string(rows) + " rows are complete)\n");
    // A signal on a loaded machine can come after the first row alone: "1 row".
    EXPECT_EQ(t.end, "# end: " + std::to_string(rows) + (rows == 1 ? " row" : " rows") +
                         ", stopped at simulation " +
                         std::to_string(rows + 1) + ": interrupted by " +
                         (first.signal == SIGINT ? "SIGINT" : "SIGTERM"));
    const int again = stop_when(dir.path(), args + " --resume", dir / "table.tsv",
                                header_lines(whole) + rows + 300, SIGTERM);
    stop_message(dir.path());
    if (again == 143) {
      EXPECT_GT(parse_table(read_file(dir / "table.tsv")).rows.size(), rows);
    }
    const run_result resumed = tarnwick_in(dir.path(), args + " --resume");
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(read_file(dir / "table.tsv"), whole);
  }
  // A killed table (a row cut short, no end line) resumes too, even one
  // killed within its first row on standard output.
  for (const std::size_t lines : {head + 12, head}) {
    write_text(dir / "table.tsv", first_lines(whole, lines) + "13\t4242\t1.5");
    EXPECT_EQ(tarnwick_in(dir.path(), args + " --resume").status, 0);
    EXPECT_EQ(read_file(dir / "table.tsv"), whole) << lines;
  }
  // A whole table is left alone; one of other settings is refused untouched.
  const run_result again = tarnwick_in(dir.path(), args + " --resume");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(read_file(dir / "table.tsv"), whole);
  const run_result other =
      tarnwick_in(dir.path(),
                  "--table priors.txt t.txt --seed 4 --simulations 3000 --output table.tsv "
                  "--resume");
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.err,
            "Cannot resume table.tsv: its line 5 is '# master-seed 3' where this table has "
            "'# master-seed 4'; resume with the same priors, templates, seed, switches and "
            "bounds\n");
  EXPECT_EQ(read_file(dir / "table.tsv"), whole);
  // With --resume and no file yet the table simply begins.
  const run_result fresh =
      tarnwick_in(dir.path(), table_command + std::string("5 --output new.tsv --resume"));
  EXPECT_EQ(fresh.status, 0);
  EXPECT_EQ(read_file(dir / "new.tsv"), whole_table(dir, 5));
}

TEST(TableFiles, OneWriterPerFileAndTheSecondTouchesNothing) {
  scratch dir;
  write_inputs(dir);
  write_text(dir / "table.tsv", "earlier\n");
  const std::vector<std::string> before = files_in(dir.path());
  {
    // Held here as another table would hold it.
    const file_lock held((dir / "table.tsv.tarnwick-lock").string(),
                         [](const std::string& h) { return h; });
    const run_result r =
        tarnwick_in(dir.path(), table_command + std::string("3 --output table.tsv"));
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, file_messages::output_in_use("table file", "table.tsv",
                                                  file_messages::holder_process(getpid())) +
                         "\n");
    EXPECT_EQ(read_file(dir / "table.tsv"), "earlier\n");
  }
  EXPECT_EQ(files_in(dir.path()), before);
}

// Whatever stands at a lock file's name is never followed, read or cut: the
// table's lock and a run's base-name lock alike.
TEST(TableFiles, ALockFileThatIsNotARegularFileOfOursIsRefused) {
  scratch dir;
  write_inputs(dir);
  write_text(dir / "p.txt", reftable::parameter_file_text(small_parameters("run"), "a run"));
  struct lock_case {
    std::string arguments;
    std::string lock;
  };
  const lock_case writers[] = {
      {table_command + std::string("3 --output table.tsv"), "table.tsv.tarnwick-lock"},
      {"p.txt", "run.tarnwick-lock"},
  };
  for (const lock_case& w : writers) {
    struct planted {
      std::function<void(const fs::path&)> plant;
      std::string why;
    };
    const planted cases[] = {
        {[&](const fs::path& at) { fs::create_symlink("victim.txt", at); },
         "it is a symbolic link"},
        {[&](const fs::path& at) { fs::create_symlink("nowhere.txt", at); },
         "it is a symbolic link"},
        {[&](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
         "it is not a regular file"},
        {[&](const fs::path& at) { fs::create_hard_link(dir / "victim.txt", at); },
         "it has other names (hard links)"},
    };
    for (const planted& c : cases) {
      write_text(dir / "victim.txt", "somebody's file\n");
      const fs::path at = dir / w.lock;
      c.plant(at);
      const std::vector<std::string> before = files_in(dir.path());
      const run_result r = tarnwick_in(dir.path(), w.arguments);
      EXPECT_EQ(r.status, 4) << w.arguments << ": " << c.why;
      EXPECT_EQ(r.err, file_messages::lock_refused(w.lock, c.why) + "\n") << w.arguments;
      EXPECT_EQ(read_file(dir / "victim.txt"), "somebody's file\n") << w.arguments << ": " << c.why;
      EXPECT_EQ(files_in(dir.path()), before) << w.arguments << ": " << c.why;
      fs::remove(at);
    }
  }
}

TEST(TableFiles, ADrawThatCanHardlyEverBeSampledIsABoundRowInSeconds) {
  scratch dir;
  parameters p = small_parameters("tt");
  p.replicates = 1;
  p.retry = 1;  // deme 1 must supply its sample too, and is almost never colonised
  write_text(dir / "t.txt", reftable::parameter_file_text(p, "deme 1 hardly ever sampled"));
  write_text(dir / "priors.txt", "migration[0,1] fixed 1e-12\n");
  const auto start = std::chrono::steady_clock::now();
  const run_result r = tarnwick_in(dir.path(), "--table priors.txt t.txt --seed 1 --simulations 1");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  ASSERT_EQ(r.status, 0) << r.err;
  const table_text t = parse_table(r.out);
  EXPECT_NE(std::find(t.comments.begin(), t.comments.end(),
                      "# bounds max-attempts 100000 max-generations 1000000"),
            t.comments.end());
  ASSERT_EQ(t.rows.size(), 1u);
  EXPECT_EQ(t.rows[0].back().rfind("bound: Allee set 1, replicate 1: no attempt was accepted in "
                                   "100000 attempts (the bound)",
                                   0),
            0u)
      << t.rows[0].back();
  EXPECT_EQ(t.end, "# end: 1 row, complete");
}

}  // namespace
}  // namespace tarnwick::testing
