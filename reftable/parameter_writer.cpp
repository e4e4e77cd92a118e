#include "reftable/parameter_writer.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "files/number_text.h"

namespace tarnwick::reftable {
namespace {

// The shortest texts of the values a thread wrote last, by bit pattern: a
// table writes the template's own values into every simulation's file, and
// the shortest form costs some hundred instructions a value.
class recent_texts {
 public:
  void append(std::string& out, double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    slot& s = slots_[(bits * 0x9e3779b97f4a7c15ull) >> (64 - slot_bits)];
    if (s.length == 0 || s.bits != bits) {
      s.bits = bits;
      s.length =
          static_cast<unsigned char>(std::to_chars(s.text, s.text + sizeof s.text, v).ptr - s.text);
    }
    out.append(s.text, s.length);
  }

 private:
  static constexpr int slot_bits = 6;
  struct slot {
    std::uint64_t bits = 0;
    unsigned char length = 0;  // 0: empty (a text has one character at least)
    char text[31];             // the longest shortest form has 24
  };
  std::array<slot, std::size_t{1} << slot_bits> slots_{};
};

// The shortest text that reads back as v.
void append_exact(std::string& out, double v) {
  thread_local recent_texts recent;
  recent.append(out, v);
}

// A table writes one such file per simulation: appended to one string, as a
// string stream would write it in the "C" locale, without its per-value sentry.
class file_text {
 public:
  // Below 1009 bytes: a larger block is a large bin's, whose request makes
  // malloc consolidate the freed small blocks first, at some thousand
  // instructions a file.
  file_text() { out_.reserve(990); }
  file_text& operator<<(const std::string& s) {
    out_ += s;
    return *this;
  }
  file_text& operator<<(const char* s) {
    out_ += s;
    return *this;
  }
  file_text& operator<<(char c) {
    out_ += c;
    return *this;
  }
  file_text& operator<<(long long v) {
    append_number(out_, v);
    return *this;
  }
  file_text& operator<<(int v) { return *this << static_cast<long long>(v); }
  file_text& operator<<(std::uint32_t v) { return *this << static_cast<long long>(v); }
  file_text& real(double v) {
    append_exact(out_, v);
    return *this;
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Row i of an n x n matrix on one line: the diagonal is a placeholder of
// `first` characters at [0][0] and of 3 (" - ") elsewhere; each row ends with
// 3 characters (" / " after a value, "/  " after a placeholder, whose blank
// the reader has already passed).
void matrix_line(file_text& out, const table& m, int first) {
  const std::size_t n = m.size();
  for (std::size_t i = 0; i < n; ++i) {
    bool after_value = false;
    for (std::size_t j = 0; j < n; ++j) {
      if (i == j) {
        out << (i == 0 ? (first == 2 ? "- " : "-  ") : " - ");
        after_value = false;
      } else {
        if (after_value) out << ' ';
        out.real(m[i][j]);
        after_value = true;
      }
    }
    out << (after_value ? " / " : "/  ");
  }
}

}  // namespace

std::string exact_text(double v) {
  std::string text;
  append_exact(text, v);
  return text;
}

std::string parameter_file_text(const parameters& p, const std::string& header) {
  file_text out;
  std::string first = header;
  for (char& c : first)
    if (c == '\n' || c == '\r') c = ' ';
  out << first << '\n';
  out << "n " << p.seed << " seed\n";
  out << p.basename << " file name base\n";
  out << p.replicates << " replicates\n";
  out << p.numberofdemes << " demes\n";
  for (int k : p.capacities) out << k << ' ';
  out << "carrying capacities\n";
  out.real(p.growthrate) << " growth rate\n";
  for (std::size_t s = 0; s < p.alleesets.size(); ++s) {
    if (s) out << " & ";
    const auto& set = p.alleesets[s];
    out.real(set[0]) << " |";
    out.real(set[1]) << " |";
    out.real(set[2]);
  }
  out << " Allee sets\n";
  out.real(p.extinctionprob) << " extinction probability\n";
  matrix_line(out, p.migrationprobs, 2);
  out << "migration matrix\n";
  for (std::size_t r = 0; r < p.propagules.size(); ++r) {
    if (r) out << " & ";
    out.real(p.propagules[r]);
  }
  out << " propagules\n";
  out << (p.multiplemigrations ? 1 : 0) << " multiple migrations\n";
  out << p.generations << " generations\n";
  for (int n : p.samplesizes) out << n << ' ';
  out << "sample sizes\n";
  out << p.numberofchromosomes << " chromosomes\n";
  bool linked = false;
  for (int l : p.lociperchromosome) {
    out << l << ' ';
    linked |= l >= 2;
  }
  out << "loci\n";
  if (linked) {
    for (int c = 0; c < p.numberofchromosomes; ++c) {
      for (double r : p.recombinationrates[c]) out.real(r) << ' ';
      out << "recombination rates on chromosome " << c << '\n';
    }
  }
  out << p.mutationmodel << " mutation model\n";
  if (p.mutationmodel == 'j') {
    out.real(p.mutationparams[0][0]) << " JSFS mutation value\n";
  } else {
    if (p.mutationmodel == 'k') {
      out << p.numberofalleles << " alleles\n";
      matrix_line(out, p.mutationmatrix, 3);
      out << "mutation matrix\n";
    }
    const auto& m = p.mutationparams.back();
    out.real(m[0]) << " mutation rate\n";
    out.real(m[1]) << " multi-step probability\n";
    out.real(m[2]) << " step probability\n";
  }
  out << p.offspringmodel << " offspring distribution\n";
  out << p.retry << " retry\n";
  out << p.targetstate;
  if (p.targetstate >= 1) out << ' ' << (p.conditionfile.empty() ? "#" : p.conditionfile);
  out << " target state\n";
  return out.take();
}

}  // namespace tarnwick::reftable
