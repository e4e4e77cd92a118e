// The expected joint site frequency spectrum of a sample from two demes: for
// every cell (a, b), a = 0 .. A copies of deme 0 and b = 0 .. B copies of
// deme 1, one value per locus. One flat list, cell by cell and within a cell
// locus by locus, so a spectrum costs one allocation, not one per cell.
#pragma once

#include <cstddef>
#include <vector>

namespace tarnwick {

class jsfs_table {
 public:
  jsfs_table() = default;
  jsfs_table(std::size_t rows, std::size_t columns, std::size_t loci) {
    assign(rows, columns, loci);
  }

  // rows = A + 1 cells for deme 0, columns = B + 1 for deme 1; every value 0.
  void assign(std::size_t rows, std::size_t columns, std::size_t loci) {
    rows_ = rows;
    columns_ = columns;
    loci_ = loci;
    values_.assign(rows * columns * loci, 0.0);
  }

  std::size_t rows() const { return rows_; }
  std::size_t columns() const { return columns_; }
  std::size_t loci() const { return loci_; }

  double& operator()(std::size_t a, std::size_t b, std::size_t locus) {
    return values_[(a * columns_ + b) * loci_ + locus];
  }
  double operator()(std::size_t a, std::size_t b, std::size_t locus) const {
    return values_[(a * columns_ + b) * loci_ + locus];
  }
  // The loci() values of cell (a, b), in locus order.
  const double* cell(std::size_t a, std::size_t b) const {
    return values_.data() + (a * columns_ + b) * loci_;
  }

 private:
  std::size_t rows_ = 0;
  std::size_t columns_ = 0;
  std::size_t loci_ = 0;
  std::vector<double> values_;
};

}  // namespace tarnwick
