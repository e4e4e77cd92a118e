// libFuzzer target: any bytes as a parameter file, a prior file and a Genepop
// file. Each reader must either accept them (the parameter reader with a
// consistent parameter set, which the parameter writer writes back into the
// same file) or refuse them with one error line; anything else (a crash, a
// sanitizer report, another exception, an unbounded allocation, a hang) is a
// fault. Built and run by fuzz/run_fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/error.h"
#include "fuzz/parameter_checks.h"
#include "fuzz/table_checks.h"
#include "parameters/parameter_reader.h"

namespace {

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "parameter reader fault: %s\n", what.c_str());
  std::abort();
}

void read_once(const std::string& text, bool echo) {
  std::istringstream in(text);
  std::ostringstream sink;
  try {
    const tarnwick::parameters p = tarnwick::read_parameters(in, echo ? &sink : nullptr, "fuzz");
    const std::string shape = tarnwick::fuzzing::shape_fault(p);
    if (!shape.empty()) fault("accepted, but " + shape);
    const std::string written = tarnwick::fuzzing::writer_fault(p);
    if (!written.empty()) fault("accepted, but " + written);
  } catch (const tarnwick::error& e) {
    const std::string message = e.what();
    if (message.empty() || message.find('\n') != std::string::npos)
      fault("message not one line: " + message);
    if (e.status() != 1 && e.status() != 2)
      fault("unexpected exit status " + std::to_string(e.status()));
  }
  // Any other exception escapes and libFuzzer reports it as a crash.
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // With and without the verbose echo, which formats every value read.
  read_once(text, (size & 1) != 0);
  for (const std::string& f :
       {tarnwick::fuzzing::prior_file_fault(text), tarnwick::fuzzing::genepop_fault(text)})
    if (!f.empty()) fault(f);
  return 0;
}
