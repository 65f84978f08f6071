// A regular file's bytes read where the kernel's page cache holds them,
// by mapping the file, rather than copied into fresh memory a page fault
// at a time (docs/design.md, "Reading", has the figures).
//
// A mapped page of a file cut short while the process runs, or that the
// disk fails to read, raises SIGBUS on access; while a mapping lives, such
// a fault ends the process as a failed read does, with a message and
// status 1, not with a bus error.
#pragma once

#include <cstddef>
#include <cstdint>

namespace naive_dp {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  ~MappedFile();

  // Maps `length` bytes of the file at `fd` from `offset`, which need not
  // be aligned; false, and nothing mapped, where the kernel refuses. Any
  // mapping held before is unmapped first. Only one mapping is held in the
  // process at a time.
  bool map(int fd, std::uint64_t offset, std::size_t length);

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void unmap();

  char* mapping_ = nullptr;  // page aligned
  std::size_t mapping_bytes_ = 0;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// From now on, a bus error inside a MappedFile's pages calls `before` (if
// not null; it must be async-signal-safe), writes `message` and a newline
// to standard error, and ends the process with status 1. Any other bus
// error ends it by the signal, as it would have.
void end_on_bus_errors_in_mapped_files(const char* message, void (*before)());

}  // namespace naive_dp
