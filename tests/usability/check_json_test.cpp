// The machine-readable dry run: the JSON text itself, and that it names what
// a run writes (the header columns, the entries and their lines) for every
// example, with the statuses of --check.
#include "check/check_json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/utf8.h"
#include "files/json_writer.h"
#include "files/result_files.h"
#include "parameters/parameter_reader.h"
#include "tests/run/binary_support.h"
#include "tests/run/run_support.h"

namespace tarnwick {
namespace {

using testing::read_file;

// Compares the complete text, so layout is fixed along with content: each nesting level indents by
// two spaces, an array of plain values stays on one line, an array of objects puts each object on
// its own lines, and empty containers close at once as {} or [].
TEST(JsonWriter, NestsEscapesAndWritesNumbersExactly) {
  json_writer j;
  j.begin_object();
  j.key("text").value("a \"b\" \\ c\n\x01");
  // Numbers are expected with just enough digits to read back as the same double: 5 has no decimal
  // point, and a third has 16 digits.
  j.key("numbers").array(std::vector<double>{0.1, 5, -0.5, 1e-300, 1.0 / 3, 1e21});
  // JSON has no NaN literal, so a missing number becomes null.
  j.key("missing").value(std::numeric_limits<double>::quiet_NaN());
  // This is the largest signed 64-bit integer. Passing it through a double would round it up to
  // 9223372036854775808.
  j.key("big").value(9223372036854775807LL);
  j.key("flags").array(std::vector<bool>{true, false});
  j.key("rows").begin_array();
  j.begin_object();
  j.key("a").value(1);
  j.end_object();
  j.begin_object();
  j.end_object();
  j.end_array();
  j.key("empty").begin_array();
  j.end_array();
  j.end_object();
  EXPECT_EQ(j.text(), R"({
  "text": "a \"b\" \\ c\n\u0001",
  "numbers": [0.1, 5, -0.5, 1e-300, 0.3333333333333333, 1e+21],
  "missing": null,
  "big": 9223372036854775807,
  "flags": [true, false],
  "rows": [
    {
      "a": 1
    },
    {}
  ],
  "empty": []
})");
}

TEST(JsonWriter, WritesValidUtf8WhateverItIsGiven) {
  json_writer j;
  j.begin_array();
  j.value("caf\xC3\xA9");  // valid: kept as it is
  // In UTF-8 the byte 0xE9 opens a three-byte sequence. Nothing follows it here, so it is replaced
  // by U+FFFD, the bytes EF BF BD below.
  j.value("caf\xE9");      // Latin-1
  j.end_array();
  EXPECT_EQ(j.text(), "[\"caf\xC3\xA9\", \"caf\xEF\xBF\xBD\"]");
}

std::string example_path(const std::string& name) {
  return std::string(TARNWICK_SOURCE_DIR) + "/examples/" + name;
}

// The header names as the JSON array writes them.
std::string columns_array(const std::string& header) {
  // Splits the header at white space, so the header "a b" gives "columns": ["a", "b"]. Names are
  // not escaped here and must not need it.
  std::istringstream in(header);
  std::string out = "\"columns\": [";
  bool first = true;
  // The step first = false runs after the body, so just the first name goes without a leading
  // comma.
  for (std::string name; in >> name; first = false) out += (first ? "\"" : ", \"") + name + "\"";
  return out + "]";
}

TEST(CheckJson, NamesTheRunsColumnsAndEveryEntryWithItsLine) {
  for (const char* name :
       {"colonisation.txt", "conditioned.txt", "kallele.txt", "spectrum.txt", "target.txt"}) {
    SCOPED_TRACE(name);
    const std::string path = example_path(name);
    std::ifstream in(path);
    const parameters p = read_parameters(in, nullptr, path);
    // The braces fill the switches in declaration order, so moving a field in the struct changes
    // which ones the second set turns on.
    for (const switches sw : {switches{}, switches{false, true, true, true, true}}) {
      const std::string json = describe_parameters_json(p, sw, path);
      EXPECT_NE(json.find(columns_array(make_output_header(p, sw).text)), std::string::npos);
      // Stops the test on a mismatch, because the loop below uses one index for both vectors.
      ASSERT_EQ(p.entrylines.size(), p.entrylastlines.size());
      std::size_t at = 0;
      for (std::size_t i = 0; i < p.entrylines.size(); ++i) {
        const std::string entry = "\"entry\": \"" + p.entrylines[i].first +
                                  "\",\n      \"line\": " + std::to_string(p.entrylines[i].second) +
                                  ",\n      \"last_line\": " + std::to_string(p.entrylastlines[i]);
        // Each search starts where the previous entry was found, so the entries must appear in
        // file order. After a miss, at is npos and every later search misses too: the first
        // failure reported is the one to look at.
        at = json.find(entry, at);
        EXPECT_NE(at, std::string::npos) << entry;
      }
    }
  }
}

TEST(CheckJson, KeepsTheLinesOfEntriesSpreadOverSeveralAndThePropagulesAsWritten) {
  std::string text = read_file(example_path("colonisation.txt"));
  text.replace(text.find("1000 50 carrying"), 16, "1000\n\n50 carrying");
  text.replace(text.find("0.1 & 10 propagules"), 19, "1e-1 & 10.0 propagules");
  std::istringstream in(text);
  const parameters p = read_parameters(in, nullptr, "p.txt");
  const std::string json = describe_parameters_json(p, switches{}, "p.txt");
  EXPECT_NE(json.find("\"key\": \"capacities\",\n      \"value\": [1000, 50],\n      \"entry\": "
                      "\"carrying capacities\",\n      \"line\": 6,\n      \"last_line\": 8"),
            std::string::npos);
  // The value is the parsed number and the written form keeps the file's spelling, so 1e-1 appears
  // as 0.1 in one and unchanged in the other.
  EXPECT_NE(json.find("\"value\": [0.1, 10],\n      \"written\": [\"1e-1\", \"10.0\"]"),
            std::string::npos);
}

TEST(CheckJson, ThroughTheProgram) {
  const testing::scratch folder;
  std::ofstream(folder / "p.txt") << read_file(example_path("colonisation.txt"));
  run_result r = tarnwick_in(folder.path(), "--check --json p.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("{\n  \"format\": \"tarnwick-check 1\",\n", 0), 0u);
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n");
  EXPECT_NE(r.out.find("\"name\": \"test_output.txt\",\n      \"written\": true,\n      "
                       "\"exists\": false,\n      \"creatable\": true"),
            std::string::npos);
  EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{"p.txt"});

  // A base name whose folder is missing: the description, then the run's
  // message and status.
  std::string text = read_file(example_path("colonisation.txt"));
  // Replaces just the word "test", which makes the base name nofolder/test.
  text.replace(text.find("test file base"), 4, "nofolder/test");
  std::ofstream(folder / "p.txt") << text;
  r = tarnwick_in(folder.path(), "--check --json p.txt");
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.out.find("\"creatable\": false"), std::string::npos);
  EXPECT_NE(r.err.find("nofolder/test.tarnwick-lock: No such file or directory"), std::string::npos);

  // A file that does not read: no JSON, the run's message.
  text.replace(text.find("2 demes"), 1, "1");
  // The missing folder is still in this text, but reading fails first, so the status is 1 and not
  // 4.
  std::ofstream(folder / "p.txt") << text;
  r = tarnwick_in(folder.path(), "--check --json p.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("p.txt, line 5"), std::string::npos);

  // The file p.txt is still the unreadable one, so getting exactly this message shows that the
  // options are checked before the file is read.
  r = tarnwick_in(folder.path(), "--json p.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "--json goes with --check: Use: ./Tarnwick --check --json filename\n");
}

TEST(CheckJson, IsUtf8ForAParameterFileInLatin1) {
  // A Latin-1 comment, file name and condition file name (the byte 0xe9): the
  // names come back with U+FFFD in the JSON, which is UTF-8 throughout.
  const testing::scratch folder;
  std::string text = read_file(example_path("conditioned.txt"));
  text.replace(0, text.find('\n'), "caf\xe9 header");
  text.replace(text.find("examples/conditioned_matrix.txt"), 31, "matrix\xe9.txt");
  std::ofstream(folder / "p\xe9.txt") << text;
  // The copy must carry the same raw byte as the name in the edited parameter file, or the
  // condition file would not be found.
  std::filesystem::copy_file(example_path("conditioned_matrix.txt"), folder / "matrix\xe9.txt");
  const run_result r = tarnwick_in(folder.path(), "--check --json 'p\xe9.txt'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(first_invalid_utf8(r.out), std::string::npos);
  EXPECT_NE(r.out.find("\"parameter_file\": \"p\xEF\xBF\xBD.txt\""), std::string::npos);
  EXPECT_NE(r.out.find("\"matrix\xEF\xBF\xBD.txt\""), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
