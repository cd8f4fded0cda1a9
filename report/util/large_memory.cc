#include "report/util/large_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define PHOTO2EO_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define PHOTO2EO_PLAIN_HEAP 1
#endif
#endif

#if defined(__linux__) && !defined(PHOTO2EO_PLAIN_HEAP)
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <utility>
#define PHOTO2EO_MAPPED 1
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#endif

namespace photo2eo {

#if defined(PHOTO2EO_MAPPED)

namespace {

// Two huge pages: below this a mapping of its own gains nothing, and a
// small project keeps the footprint it had.
constexpr std::size_t k_mapped = std::size_t{4} << 20;
// Mappings are made in whole huge pages: the system then places them on a
// huge page's boundary, and every page of them can be huge.
constexpr std::size_t k_page = std::size_t{2} << 20;

std::size_t in_pages(std::size_t bytes) {
  return (bytes + k_page - 1) / k_page * k_page;
}

// Mappings given back, kept for the next array: on virtual machines the
// first touch of a page costs more than anything done with it after, and
// the analysis frees one array of a value a photograph just before it makes
// the next. One that fits is taken, what it has beyond kept apart; when
// none fits, the largest grows into the new one and the others are unmapped
// first. No more is then held than without them: held memory only grows
// where it would have grown anyway.
struct Kept {
  void* memory = nullptr;
  std::size_t bytes = 0;  // whole pages
};
std::array<Kept, 8> g_kept;

Kept* smallest_fitting(std::size_t pages) {
  Kept* best = nullptr;
  for (Kept& kept : g_kept) {
    if (kept.memory != nullptr && kept.bytes >= pages &&
        (best == nullptr || kept.bytes < best->bytes)) {
      best = &kept;
    }
  }
  return best;
}

bool fewer_bytes(const Kept& a, const Kept& b) { return a.bytes < b.bytes; }

// Unmaps all kept but the largest, which it returns (empty when none).
Kept take_largest() {
  const Kept largest = std::exchange(
      *std::max_element(g_kept.begin(), g_kept.end(), fewer_bytes), Kept{});
  for (Kept& kept : g_kept) {
    if (kept.memory != nullptr) {
      munmap(kept.memory, kept.bytes);
    }
    kept = {};
  }
  return largest;
}

void* map_new(Kept grown, std::size_t pages) {
  void* memory = grown.memory != nullptr
                     ? mremap(grown.memory, grown.bytes, pages, MREMAP_MAYMOVE)
                     : mmap(nullptr, pages, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    if (grown.memory != nullptr) {
      munmap(grown.memory, grown.bytes);
    }
    throw std::bad_alloc();
  }
  // Only advice: without transparent huge pages nothing changes.
  madvise(memory, pages, MADV_HUGEPAGE);
  return memory;
}

}  // namespace

void* allocate_large(std::size_t bytes) {
  if (bytes < k_mapped) {
    return ::operator new(bytes);
  }
  const std::size_t pages = in_pages(bytes);
  if (Kept* fitting = smallest_fitting(pages)) {
    void* memory = fitting->memory;
    if (fitting->bytes > pages) {
      *fitting = {static_cast<char*>(memory) + pages, fitting->bytes - pages};
    } else {
      *fitting = {};
    }
    return memory;
  }
  return map_new(take_largest(), pages);
}

void release_large(void* memory, std::size_t bytes) noexcept {
  if (bytes < k_mapped) {
    ::operator delete(memory);
    return;
  }
  const std::size_t pages = in_pages(bytes);
  // An empty slot holds no bytes: the smallest, unless all are taken.
  Kept* slot = &*std::min_element(g_kept.begin(), g_kept.end(), fewer_bytes);
  if (slot->memory != nullptr) {
    munmap(slot->memory, slot->bytes);
  }
  *slot = {memory, pages};
}

void keep_freed_heap() {
#if defined(__GLIBC__)
  // Below this, arrays come from the heap rather than mappings of their own.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(k_mapped));
  // Free memory at the heap's top given back to the system only beyond this.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

#else

// Sanitizers watch the ordinary heap; other systems keep their own pages.
void keep_freed_heap() {}
void* allocate_large(std::size_t bytes) { return ::operator new(bytes); }
void release_large(void* memory, std::size_t /*bytes*/) noexcept {
  ::operator delete(memory);
}

#endif

}  // namespace photo2eo
