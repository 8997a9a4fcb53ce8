#include "platform/file_buffer.h"

#include <sys/mman.h>

namespace {

constexpr size_t HUGE_PAGE = size_t{2} << 20;

size_t mapped_length(size_t bytes) { return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE; }

}  // namespace

void* allocate_large_buffer(size_t bytes) {
  const size_t length = mapped_length(bytes);
  void* buffer = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (buffer == MAP_FAILED) throw std::bad_alloc();
  // Only a hint: without huge pages the room is the same, with more faults.
  ::madvise(buffer, length, MADV_HUGEPAGE);
  return buffer;
}

void free_large_buffer(void* buffer, size_t bytes) { ::munmap(buffer, mapped_length(bytes)); }
