// Word buffers that grow without zeroing. The count's transforms, spectra
// and sums are written in full before they are read; zeroing gigabytes of
// them first would be a pass over memory on one thread, where the
// transforms that first write them run on all (and take the page faults
// there, spread out). A buffer mapped on its own grows by moving its
// mapping, so the pages it has made are not faulted in again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "heap.h"

namespace naive_dp {

// A buffer of words, left as they are when it grows.
class UninitializedWords {
 public:
  UninitializedWords() noexcept = default;
  explicit UninitializedWords(std::size_t count) { resize(count); }
  UninitializedWords(UninitializedWords&& other) noexcept
      : words_(std::exchange(other.words_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  UninitializedWords& operator=(UninitializedWords&& other) noexcept {
    UninitializedWords(std::move(other)).swap(*this);
    return *this;
  }
  UninitializedWords(const UninitializedWords&) = delete;
  UninitializedWords& operator=(const UninitializedWords&) = delete;
  ~UninitializedWords() { ::operator delete(words_); }

  std::uint32_t* data() noexcept { return words_; }
  const std::uint32_t* data() const noexcept { return words_; }
  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }
  std::uint32_t& operator[](std::size_t i) noexcept { return words_[i]; }
  const std::uint32_t& operator[](std::size_t i) const noexcept { return words_[i]; }
  std::uint32_t& at(std::size_t i) {
    if (i >= size_) throw std::out_of_range("UninitializedWords::at");
    return words_[i];
  }
  std::uint32_t* begin() noexcept { return words_; }
  std::uint32_t* end() noexcept { return words_ + size_; }

  // Holds `count` words, keeping the first of those it held.
  void resize(std::size_t count) {
    if (count > capacity_ && !grow_in_place(count)) {
      UninitializedWords grown;
      grown.allocate(count);
      if (size_ > 0) std::memcpy(grown.words_, words_, std::min(size_, count) * sizeof *words_);
      swap(grown);
    }
    size_ = count;
  }

  // Holds at least `count` words; what it held may be lost when it grows.
  // A block that cannot grow in place is freed before the new one is had,
  // so the two are never held at once: the most memory held then depends
  // only on the sizes asked for, not on the order two chains ask in.
  void grow_dropping(std::size_t count) {
    if (size_ >= count) return;
    if (count > capacity_ && !grow_in_place(count)) {
      UninitializedWords().swap(*this);
      allocate(count);
    }
    size_ = count;
  }

  void swap(UninitializedWords& other) noexcept {
    std::swap(words_, other.words_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  // A fresh block of `count` words, for a buffer that holds none.
  void allocate(std::size_t count) {
    if (count > SIZE_MAX / sizeof *words_) throw std::bad_alloc();
    words_ = static_cast<std::uint32_t*>(::operator new(count * sizeof *words_));
    capacity_ = count;
  }

  // Grows the block by moving its mapping, where it is mapped on its own.
  bool grow_in_place(std::size_t count) noexcept {
    if (words_ == nullptr || count > SIZE_MAX / sizeof *words_) return false;
    void* const grown = grow_mapped_block(words_, count * sizeof *words_);
    if (grown == nullptr) return false;
    words_ = static_cast<std::uint32_t*>(grown);
    capacity_ = count;
    return true;
  }

  std::uint32_t* words_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

// Makes a scratch buffer hold at least `count` elements; what it held is
// lost when it grows. The old block is freed before the new one is had, so
// the two are never held at once.
template <typename Vector>
void grow_dropping(Vector& buffer, std::size_t count) {
  if (buffer.size() >= count) return;
  if (buffer.capacity() < count) Vector().swap(buffer);
  buffer.resize(count);
}

inline void grow_dropping(UninitializedWords& buffer, std::size_t count) {
  buffer.grow_dropping(count);
}

}  // namespace naive_dp
