// SPDX-License-Identifier: GPL-3.0-or-later
// Large blocks mapped on their own in 2 MiB pages.
#include "foundation/large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
constexpr std::size_t kLargeBlock = std::size_t{1} << 20, kLargePage = std::size_t{2} << 20;
constexpr std::align_val_t kAlignment{64};
#ifdef MADV_COLLAPSE
constexpr int kCollapse = MADV_COLLAPSE;
#else
constexpr int kCollapse = 25;  // Linux 6.1 on
#endif
std::size_t mapped_length(std::size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }
}  // namespace

void* large_block(std::size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes, kAlignment);
  // Mapped with one page to spare, then trimmed to a 2 MiB boundary: a 2 MiB page can only back a
  // 2 MiB-aligned range.
  const std::size_t length = mapped_length(bytes);
  void* raw = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kLargePage - 1) & ~static_cast<std::uintptr_t>(kLargePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  if (const std::size_t tail = start + length + kLargePage - (aligned + length); tail > 0)
    munmap(reinterpret_cast<void*>(aligned + length), tail);
  void* p = reinterpret_cast<void*>(aligned);
  madvise(p, length, MADV_HUGEPAGE);  // a hint: without it the block is used as it is
  return p;
}

void release_large_block(void* p, std::size_t bytes) {
  if (p == nullptr) return;
  if (bytes < kLargeBlock)
    ::operator delete(p, kAlignment);
  else
    munmap(p, mapped_length(bytes));
}

void heap_in_large_pages(std::size_t bytes) {
  // Pieces below the largest mmap threshold, so that they come from the heap's top; freed, they
  // merge back into the top, which the trim threshold keeps.
  constexpr std::size_t kPiece = std::size_t{31} << 20;
  std::vector<void*> pieces;
  pieces.reserve(bytes / kPiece + 1);
  void* const start = sbrk(0);
  if (start == reinterpret_cast<void*>(-1)) return;
  const auto first = reinterpret_cast<std::uintptr_t>(start);
  for (std::size_t got = 0; got < bytes; got += kPiece) {
    void* p = std::malloc(std::min(kPiece, bytes - got));
    if (p == nullptr) break;
    pieces.push_back(p);
  }
  const auto last = reinterpret_cast<std::uintptr_t>(sbrk(0));
  for (void* p : pieces) std::free(p);
  const std::uintptr_t mask = kLargePage - 1;
  const std::uintptr_t from = (first + mask) & ~mask, to = last & ~mask;
  if (to <= from) return;
  madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  // The allocator wrote the header of each piece before the range was marked, which left the
  // 2 MiB around it in small pages: those ranges are collapsed into large pages at once (kernels
  // without the request leave them as they are).
  for (void* p : pieces) {
    const std::uintptr_t around = reinterpret_cast<std::uintptr_t>(p) & ~mask;
    if (around >= from && around + kLargePage <= to) madvise(reinterpret_cast<void*>(around), kLargePage, kCollapse);
  }
}
