// One mapping at a time, its range where the SIGBUS handler can read it.
#include "mapped_input.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <utility>

namespace naive_dp {
namespace {

// The live mapping's range, for the handler; 0 and 0 when none.
std::atomic<std::uintptr_t> mapped_begin{0}, mapped_end{0};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free, "read in a signal handler");

// Only the pointers are kept, so the message and the function must still exist whenever a bus
// error comes; main passes a string literal.
const char* bus_error_message = "";
void (*before_ending)() = nullptr;

extern "C" void end_on_bus_error(int signal_number, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  // With no mapping both bounds are 0, and no address is below 0, so the test fails.
  if (at >= mapped_begin.load() && at < mapped_end.load()) {
    if (before_ending != nullptr) before_ending();
    [[maybe_unused]] auto written =
        write(STDERR_FILENO, bus_error_message, std::strlen(bus_error_message));
    written = write(STDERR_FILENO, "\n", 1);
    // Unlike exit, _exit runs no atexit handlers and flushes no streams, neither of which a signal
    // handler may do.
    _exit(1);
  }
  // Not ours: the default action.
  signal(signal_number, SIG_DFL);
  // SIGBUS is blocked while its handler runs, so this one stays pending and ends the process once
  // the handler returns.
  raise(signal_number);
}

}  // namespace

// The members start out null and zero, so the assignment has nothing to unmap and its swaps leave
// `other` empty. The pages keep their address, so the handler's range still holds.
MappedFile::MappedFile(MappedFile&& other) noexcept { *this = std::move(other); }

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    unmap();
    std::swap(mapping_, other.mapping_);
    std::swap(mapping_bytes_, other.mapping_bytes_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }
  return *this;
}

MappedFile::~MappedFile() { unmap(); }

bool MappedFile::map(int fd, std::uint64_t offset, std::size_t length) {
  unmap();
  // Checked here because mmap refuses only a zero total: at offset 9000 the lead alone would make
  // one.
  if (length == 0) return false;
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  // mmap takes only page-aligned offsets. With 4096-byte pages, offset 9000 and length 100 give
  // start 8192, lead 808 and 908 bytes mapped.
  const std::uint64_t start = offset / page * page;
  const std::size_t lead = offset - start, bytes = lead + length;
  void* const mapping = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(start));
  if (mapping == MAP_FAILED) return false;
  mapping_ = static_cast<char*>(mapping);
  mapping_bytes_ = bytes;
  data_ = mapping_ + lead;
  size_ = length;
  // A zero end keeps the range empty, whatever its beginning, until the last store.
  mapped_end.store(0);
  mapped_begin.store(reinterpret_cast<std::uintptr_t>(mapping_));
  mapped_end.store(reinterpret_cast<std::uintptr_t>(mapping_) + bytes);
  return true;
}

void MappedFile::unmap() {
  if (mapping_ == nullptr) return;
  // The range is emptied before the pages go, since a later mapping may reuse their addresses and
  // its faults are not this file's.
  mapped_end.store(0);
  mapped_begin.store(0);
  munmap(mapping_, mapping_bytes_);
  mapping_ = nullptr;
  mapping_bytes_ = 0;
  data_ = nullptr;
  size_ = 0;
}

void end_on_bus_errors_in_mapped_files(const char* message, void (*before)()) {
  bus_error_message = message;
  before_ending = before;
  struct sigaction action {};
  action.sa_sigaction = end_on_bus_error;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, nullptr);
}

}  // namespace naive_dp
