// A list of ints that holds its first N entries inside itself and moves to
// the heap only when it grows past them. A tree node's children (two, rarely
// more) and its descendants per deme (one per deme, and most runs have few
// demes) are such lists: held inline, making a node allocates nothing, and a
// node stays a plain value that is copied and moved whole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace tarnwick {

template <std::size_t N>
class inline_list {
  static_assert(N >= 2, "the heap pointer shares the storage of the inline entries");

 public:
  using value_type = int;
  using size_type = std::size_t;
  using reference = int&;
  using const_reference = const int&;
  using iterator = int*;
  using const_iterator = const int*;
  // Entries held without a heap block.
  static constexpr std::size_t inline_capacity = N;

  inline_list() = default;
  inline_list(std::initializer_list<int> values) { append(values.begin(), values.size()); }
  // Implicit, as a std::vector<int> stood here before.
  inline_list(const std::vector<int>& values) { append(values.data(), values.size()); }
  inline_list(const inline_list& other) { append(other.data(), other.size()); }
  inline_list(inline_list&& other) noexcept { take(other); }
  inline_list& operator=(const inline_list& other) {
    if (this != &other) {
      size_ = 0;
      append(other.data(), other.size());
    }
    return *this;
  }
  inline_list& operator=(inline_list&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~inline_list() { release(); }

  size_type size() const { return size_; }
  bool empty() const { return size_ == 0; }
  int* data() { return on_heap() ? heap_ : inline_; }
  const int* data() const { return on_heap() ? heap_ : inline_; }
  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }
  int& operator[](size_type i) { return data()[i]; }
  const int& operator[](size_type i) const { return data()[i]; }

  void push_back(int value) {
    if (size_ == capacity_) grow(2 * static_cast<size_type>(capacity_));
    data()[size_++] = value;
  }

  friend bool operator==(const inline_list& a, const inline_list& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator!=(const inline_list& a, const inline_list& b) { return !(a == b); }
  friend bool operator==(const inline_list& a, const std::vector<int>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const std::vector<int>& a, const inline_list& b) { return b == a; }
  friend bool operator!=(const inline_list& a, const std::vector<int>& b) { return !(a == b); }
  friend bool operator!=(const std::vector<int>& a, const inline_list& b) { return !(b == a); }

 private:
  bool on_heap() const { return capacity_ > N; }

  void append(const int* values, size_type count) {
    if (size_ + count > capacity_)
      grow(std::max(size_ + count, 2 * static_cast<size_type>(capacity_)));
    std::copy(values, values + count, data() + size_);
    size_ += static_cast<std::uint32_t>(count);
  }

  void grow(size_type capacity) {
    int* storage = new int[capacity];
    std::copy(begin(), end(), storage);
    release();
    heap_ = storage;
    capacity_ = static_cast<std::uint32_t>(capacity);
  }

  void release() {
    if (on_heap()) delete[] heap_;
    capacity_ = N;
  }

  // Takes other's entries; other is left empty and inline.
  void take(inline_list& other) {
    size_ = other.size_;
    capacity_ = other.capacity_;
    if (other.on_heap())
      heap_ = other.heap_;
    else
      std::memcpy(inline_, other.inline_, sizeof inline_);  // all N: a fixed-size copy
    other.size_ = 0;
    other.capacity_ = N;
  }

  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = N;  // N while inline
  union {
    int inline_[N];
    int* heap_;
  };
};

}  // namespace tarnwick
