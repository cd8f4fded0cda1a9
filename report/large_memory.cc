#include "report/large_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define PHOTO2EO_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define PHOTO2EO_PLAIN_HEAP 1
#endif
#endif

#if defined(__linux__) && !defined(PHOTO2EO_PLAIN_HEAP)
#include <sys/mman.h>
#define PHOTO2EO_MAPPED 1
#endif

namespace photo2eo {

#if defined(PHOTO2EO_MAPPED)

namespace {
// Two huge pages: below this a mapping of its own gains nothing, and a
// small project keeps the footprint it had.
constexpr std::size_t k_mapped = std::size_t{4} << 20;
}  // namespace

void* allocate_large(std::size_t bytes) {
  if (bytes < k_mapped) {
    return ::operator new(bytes);
  }
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    throw std::bad_alloc();
  }
  // Only advice: without transparent huge pages nothing changes.
  madvise(memory, bytes, MADV_HUGEPAGE);
  return memory;
}

void release_large(void* memory, std::size_t bytes) noexcept {
  if (bytes < k_mapped) {
    ::operator delete(memory);
  } else {
    munmap(memory, bytes);
  }
}

#else

// Sanitizers watch the ordinary heap; other systems keep their own pages.
void* allocate_large(std::size_t bytes) { return ::operator new(bytes); }
void release_large(void* memory, std::size_t /*bytes*/) noexcept {
  ::operator delete(memory);
}

#endif

}  // namespace photo2eo
