// The table modes' input files against hostile and careless input, through the
// program: a folder, a device, a FIFO stopped by SIGTERM, memory running out,
// a byte order mark and CR line ends, and the slips whose plain reading would
// name a far-off cause. Every refusal leaves the folder as it was: no table and
// no observed row is written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/reftable/table_support.h"

namespace tarnwick::testing {
namespace {

// Two populations of three individuals at two loci: the small template's sample.
std::string genepop(const std::string& eol = "\n") {
  // Each line, the last included, ends in eol, and the expected messages count on this layout:
  // title 1, loci 2, Pop 3, a1 to a3 on 4 to 6, the second Pop on 7.
  std::string g = "title" + eol + "locA, locB" + eol;
  for (const char* pop : {"a", "b"}) {
    g += "Pop" + eol;
    // The last digit follows i, so the second genotype runs 0101, 0102, 0103 within each
    // population.
    for (int i = 1; i <= 3; ++i)
      g += std::string(pop) + std::to_string(i) + " , 0101 010" + std::to_string(i) + eol;
  }
  return g;
}

// A new folder for one run, holding a valid template, a valid Genepop file and a directory to pass
// where a file is expected. A case then spoils just the input it is about, and a file left by one
// run cannot show up in the listing of the next.
struct guarded {
  scratch dir;
  guarded() {
    write_text(dir / "t.txt", small_template());
    write_text(dir / "data.gen", genepop());
    std::filesystem::create_directory(dir / "folder");
  }
  // Writes the prior file first and lists the folder after it, so the result can serve as the
  // "before" listing; taken the other way round, priors.txt itself would look like a file the
  // program had left behind.
  std::vector<std::string> inputs(const std::string& priors) {
    write_text(dir / "priors.txt", priors);
    return files_in(dir.path());
  }
};

// The output is named so that a table written in spite of a refusal would appear in the folder
// listing as out.tsv.
const std::string table = "--table priors.txt t.txt --simulations 2 --seed 1 --output out.tsv";

TEST(InputGuards, PriorFileFaultsAreNamedOnTheirLineAndWriteNothing) {
  struct row {
    std::string priors;
    std::string arguments;
    // In these rows 2 goes with a file that cannot be opened and 1 with content that is refused.
    int status;
    std::string err;
  };
  const std::string uniform = "growth_rate uniform 1.2 2\n";
  // Numbers are echoed as the double that was read, so twenty nines come back as 1e+20. The
  // overlong key is cut to 80 characters, the 8 of 'unknown_' and 72 of the 200 x's, before the
  // dots.
  const row rows[] = {
      {uniform, "--table folder t.txt --simulations 2 --seed 1 --output out.tsv", 2,
       "cannot open the prior file folder: it is a folder\n"},
      {uniform, "--table /dev/zero t.txt --simulations 2 --seed 1 --output out.tsv", 1,
       "/dev/zero: not a prior file (more than 64 MiB from a pipe or device)\n"},
      {uniform, "--table priors.txt folder --simulations 2 --seed 1 --output out.tsv", 2,
       "An error occurred when opening the file folder: Is a directory\n"},
      {"growth_rate uniform 1.2 2\rextinction uniform 0 0.1\r", table, 1,
       "priors.txt: its lines end in a carriage return alone (CR, an old Mac format); save it "
       "with Unix (LF) or Windows (CR LF) line ends\n"},
      {"growth_rate uniform nan 2\n", table, 1,
       "priors.txt, line 1: cannot read the expression 'nan': 'nan' (not a number) is not "
       "allowed: write a number, a key, a derived name or inf\n"},
      {"growth_rate fixed 1/0\n", table, 1,
       "priors.txt, line 1: fixed v needs a finite value, found inf (1/0)\n"},
      {"capacity[1] intuniform 1 99999999999999999999\n", table, 1,
       "priors.txt, line 1: intuniform a b needs bounds from -2^53 to 2^53 (9007199254740992, "
       "the whole numbers a double holds exactly), found 1 1e+20\n"},
      {"capacity[1] intloguniform 1 1e16\n", table, 1,
       "priors.txt, line 1: intloguniform a b needs bounds up to 2^53 (9007199254740992, the "
       "whole numbers a double holds exactly), found 1 10000000000000000\n"},
      {uniform + "[derived]\ntheta = growth_rate\ntau = 2 * growth_rate\n", table, 1,
       "priors.txt, line 4: the derived value tau would take the name of an output column of "
       "the table; choose another name\n"},
      {"[model a]\n" + uniform + "[model b]\n" + uniform + "template missing.txt\n", table, 2,
       "priors.txt, line 5: the template of model b: An error occurred when opening the file "
       "missing.txt: No such file or directory\n"},
      {"unknown_" + std::string(200, 'x') + " uniform 0 1\n", table, 1,
       "priors.txt, line 1: unknown key 'unknown_" + std::string(72, 'x') + "...'\n"},
  };
  for (const row& r : rows) {
    guarded g;
    const std::vector<std::string> before = g.inputs(r.priors);
    const run_result got = tarnwick_in(g.dir.path(), r.arguments);
    EXPECT_EQ(got.err, r.err) << r.priors << r.arguments;
    EXPECT_EQ(got.status, r.status) << r.priors << r.arguments;
    // The listings hold names, so this catches a file that was added or removed.
    EXPECT_EQ(files_in(g.dir.path()), before) << r.priors << r.arguments;
  }
}

TEST(InputGuards, GenepopFaultsNameTheLikelySlipAndWriteNothing) {
  struct row {
    std::string data;  // written to data.gen
    std::string arguments;
    int status;
    std::string err;
  };
  const std::string observed = "--observed t.txt data.gen --output row.txt";
  std::string no_first_pop = genepop();
  no_first_pop.erase(no_first_pop.find("Pop\n"), 4);
  std::string pop_comma = genepop();
  pop_comma.replace(pop_comma.rfind("Pop\n"), 4, "Pop, north\n");
  const row rows[] = {
      {genepop(), "--observed t.txt missing.gen --output row.txt", 2,
       "cannot open the Genepop file missing.gen: No such file or directory\n"},
      {genepop(), "--observed t.txt folder --output row.txt", 2,
       "cannot open the Genepop file folder: it is a folder\n"},
      {genepop(), "--observed t.txt /dev/zero --output row.txt", 1,
       "/dev/zero: not a Genepop file (more than 64 MiB from a pipe or device)\n"},
      {no_first_pop, observed, 1,
       "data.gen, line 3: 'a1 , 0101 0101' is an individual (a label, a comma, genotypes), but "
       "no Pop line stands before it; the lines above it are locus names: is the first Pop line "
       "missing?\n"},
      {pop_comma, observed, 1,
       "data.gen, line 7: 'Pop, north' is not a Pop line: a Pop line is 'Pop' alone or followed "
       "by a blank and a name, without a comma (with it, the line is an individual labelled "
       "Pop)\n"},
      {"title\rlocA, locB\rPop\r", observed, 1,
       "data.gen: its lines end in a carriage return alone (CR, an old Mac format); save it with "
       "Unix (LF) or Windows (CR LF) line ends\n"},
  };
  for (const row& r : rows) {
    guarded g;
    // Replaces the valid file from the constructor. The first three rows point the program at
    // another path and leave this one unread.
    write_text(g.dir / "data.gen", r.data);
    const std::vector<std::string> before = files_in(g.dir.path());
    const run_result got = tarnwick_in(g.dir.path(), r.arguments);
    EXPECT_EQ(got.err, r.err) << r.data << r.arguments;
    EXPECT_EQ(got.status, r.status) << r.data << r.arguments;
    EXPECT_EQ(files_in(g.dir.path()), before) << r.data << r.arguments;
  }
}

TEST(InputGuards, AByteOrderMarkAndWindowsLineEndsReadAsPlainText) {
  guarded g;
  g.inputs("growth_rate uniform 1.2 2\ncapacity[1] intuniform 20 40\n");
  // Without --output the table comes on standard output. Both runs share the seed, so any
  // difference between them must come from how the prior file was read.
  const run_result plain =
      tarnwick_in(g.dir.path(), "--table priors.txt t.txt --simulations 3 --seed 4");
  // A hex escape swallows every hex digit after it; this one ends because 'g' is not one. A key
  // starting with a to f would need a literal of its own, as in "\xBF" "capacity".
  write_text(g.dir / "priors.txt",
             "\xEF\xBB\xBFgrowth_rate uniform 1.2 2\r\ncapacity[1] intuniform 20 40\r\n");
  const run_result marked =
      tarnwick_in(g.dir.path(), "--table priors.txt t.txt --simulations 3 --seed 4");
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(marked.status, 0) << marked.err;
  const table_text a = parse_table(plain.out), b = parse_table(marked.out);
  EXPECT_EQ(a.header, b.header);
  EXPECT_EQ(a.rows, b.rows);
  // Keeps the comparison above from passing on two empty tables.
  EXPECT_EQ(a.rows.size(), 3u);

  // The plain run has to come before data.gen is overwritten with its marked copy.
  const run_result row = tarnwick_in(g.dir.path(), "--observed t.txt data.gen");
  write_text(g.dir / "data.gen", "\xEF\xBB\xBF" + genepop("\r\n"));
  const run_result row_marked = tarnwick_in(g.dir.path(), "--observed t.txt data.gen");
  ASSERT_EQ(row.status, 0) << row.err;
  EXPECT_EQ(row_marked.status, 0) << row_marked.err;
  EXPECT_EQ(row_marked.out, row.out);
}

// The program started on a FIFO nobody writes to, then sent SIGTERM: it stops
// with the parameter reader's line and status, and writes nothing.
TEST(InputGuards, AStopWhileAFifoWaitsGivesTheReadersLine) {
  // Each row ends in a null pointer that stops the copying loop below. The longest has 7 arguments
  // and so fills all 8 places; a longer one needs a larger bound.
  const char* const cases[][8] = {
      {"--table", "fifo", "t.txt", "--simulations", "2", "--seed", "1", nullptr},
      {"--table", "priors.txt", "fifo", "--simulations", "2", "--seed", "1", nullptr},
      {"--observed", "t.txt", "fifo", nullptr},
      {"--table-row", "1", "priors.txt", "fifo", "--seed", "1", nullptr},
  };
  for (const auto& arguments : cases) {
    guarded g;
    g.inputs("growth_rate uniform 1.2 2\n");
    // Opening a FIFO for reading blocks until a writer opens it, which holds the program inside
    // its reader.
    ASSERT_EQ(mkfifo((g.dir / "fifo").c_str(), 0600), 0);
    const std::vector<std::string> before = files_in(g.dir.path());
    // Forked by hand because the test needs the process id to send the signal to.
    const pid_t child = fork();
    if (child == 0) {
      // The setup failures leave with 126 and a failed exec with 127, so neither can pass for the
      // expected 143. _exit skips the exit handlers the child inherited from the test process.
      if (chdir(g.dir.path().c_str()) != 0) _exit(126);
      // Redirected one level above the run folder, so that these two files stay out of the listing
      // compared below.
      if (!std::freopen("../stderr.txt", "w", stderr) ||
          !std::freopen("../stdout.txt", "w", stdout))
        _exit(126);
      std::vector<char*> argv{const_cast<char*>(TARNWICK_BINARY)};
      for (const char* const* a = arguments; *a; ++a) argv.push_back(const_cast<char*>(*a));
      argv.push_back(nullptr);
      execv(TARNWICK_BINARY, argv.data());
      _exit(127);
    }
    // A failed fork returns -1, and kill with -1 would signal every process the user may signal,
    // so the test must stop here first.
    ASSERT_GT(child, 0);
    // The pause has to outlast the child's start: a SIGTERM arriving before the program handles it
    // would kill the child outright, and WIFEXITED would then be false.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // blocked in the FIFO's open
    kill(child, SIGTERM);
    int raw = 0;
    waitpid(child, &raw, 0);
    ASSERT_TRUE(WIFEXITED(raw)) << arguments[0] << ' ' << arguments[1];
    // 143 is 128 + 15, the shell's convention for an end by SIGTERM, but here the program returns
    // it through a normal exit.
    EXPECT_EQ(WEXITSTATUS(raw), 143);
    EXPECT_EQ(read_file(g.dir.path().parent_path() / "stderr.txt"), "interrupted by SIGTERM\n");
    EXPECT_EQ(read_file(g.dir.path().parent_path() / "stdout.txt"), "");
    EXPECT_EQ(files_in(g.dir.path()), before);
    std::filesystem::remove(g.dir.path().parent_path() / "stderr.txt");
    std::filesystem::remove(g.dir.path().parent_path() / "stdout.txt");
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own because a preprocessor without __has_feature could
// not parse the call, even behind a defined() check on the same line.
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

// A file of hundreds of megabytes (sparse: no disk taken) under a memory limit
// far below it: a stop that says so (status 3), never an internal error.
TEST(InputGuards, MemoryRunningOutWhileReadingIsSaidAsSuch) {
  // The sanitizer reserves a huge span of address space for its shadow memory, and ulimit -v
  // counts reserved space.
  if (address_sanitizer) GTEST_SKIP() << "a memory limit does not suit the address sanitizer";
  // The whole file beyond the limit; then one whose text fits but whose long
  // second line does not fit twice (a string stream once read it as "no Pop
  // line" though line 3 is Pop).
  const std::string whole = "truncate -s 400M big.txt && ulimit -v 300000 && ";
  const std::string line =
      "truncate -s 150M big.txt && printf 'title\\n' | dd of=big.txt "
      "conv=notrunc status=none && printf '\\nPop\\n' | dd of=big.txt bs=1 "
      "seek=157286400 conv=notrunc status=none && ulimit -v 250000 && ";
  // The second part is shell text put before the program's command, so the limit binds the program
  // and not the test process.
  const std::pair<std::string, std::string> cases[] = {
      {"--table big.txt t.txt --simulations 1 --seed 1 --output out.tsv", whole},
      {"--observed t.txt big.txt --output row.txt", whole},
      {"--observed t.txt big.txt --output row.txt", line},
  };
  for (const auto& [arguments, before] : cases) {
    guarded g;
    const run_result r = tarnwick_in(g.dir.path(), arguments, before);
    EXPECT_EQ(r.status, 3) << arguments << r.err;
    EXPECT_EQ(r.err,
              "out of memory while the input files were read and checked; a prior file, a "
              "template and a Genepop file are short text\n");
    // Spelled out instead of listed beforehand, since big.txt is made by the same command that
    // runs the program; priors.txt is absent because inputs() is not called.
    EXPECT_EQ(files_in(g.dir.path()),
              (std::vector<std::string>{"big.txt", "data.gen", "folder", "t.txt"}));
  }
}

}  // namespace
}  // namespace tarnwick::testing
