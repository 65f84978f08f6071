// Word buffers that grow without zeroing. The count's transforms, spectra
// and sums are written in full before they are read; zeroing gigabytes of
// them first would be a pass over memory on one thread, where the
// transforms that first write them run on all (and take the page faults
// there, spread out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace naive_dp {

// An allocator whose construct() without a value leaves the element
// default-initialized, so that growing a vector of words leaves them as
// they are.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using UninitializedWords = std::vector<std::uint32_t, UninitializedAllocator<std::uint32_t>>;

// Makes a scratch buffer hold at least `count` elements; what it held is
// lost when it grows. The old block is freed before the new one is had, so
// the two are never held at once: the most memory held then depends only
// on the sizes asked for, not on the order two chains ask in.
template <typename Vector>
void grow_dropping(Vector& buffer, std::size_t count) {
  if (buffer.size() >= count) return;
  if (buffer.capacity() < count) Vector().swap(buffer);
  buffer.resize(count);
}

}  // namespace naive_dp
