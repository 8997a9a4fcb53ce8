// Room for a whole file's bytes, which the file fills at once: never cleared
// first, and a large one taken straight from the system in huge pages where
// it offers them, so that reading a file into it costs little more than the
// copy (a few hundred page faults where 4 KiB pages would take thousands).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

// From this size on, room comes from the system's own mappings.
constexpr size_t LARGE_FILE_BUFFER = size_t{1} << 20;
// Under AddressSanitizer every buffer comes from the allocator it watches, so
// that a read past a large file's bytes is caught as a small file's is.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZER_WATCHES_BUFFERS = true;
#else
constexpr bool SANITIZER_WATCHES_BUFFERS = false;
#endif

// Throws std::bad_alloc when there is no room.
void* allocate_large_buffer(size_t bytes);
void free_large_buffer(void* buffer, size_t bytes);

template <typename T>
struct FileBufferAllocator {
  using value_type = T;
  FileBufferAllocator() = default;
  template <typename U>
  FileBufferAllocator(const FileBufferAllocator<U>&) {}

  T* allocate(size_t count) {
    const size_t bytes = count * sizeof(T);
    if (!SANITIZER_WATCHES_BUFFERS && bytes >= LARGE_FILE_BUFFER) return static_cast<T*>(allocate_large_buffer(bytes));
    return std::allocator<T>().allocate(count);
  }
  void deallocate(T* buffer, size_t count) {
    const size_t bytes = count * sizeof(T);
    if (!SANITIZER_WATCHES_BUFFERS && bytes >= LARGE_FILE_BUFFER) return free_large_buffer(buffer, bytes);
    std::allocator<T>().deallocate(buffer, count);
  }
  // Growing leaves the new bytes as they are: the file's bytes come next.
  template <typename U>
  void construct(U* place) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const FileBufferAllocator<U>&) const {
    return true;
  }
};
