// SPDX-License-Identifier: GPL-3.0-or-later
// Storage for arrays of megabytes (grids, waves, matrices): blocks of a megabyte or more are mapped
// on their own, 2 MiB-aligned, and asked for 2 MiB pages, so that a fresh process faults them in a
// few times rather than once per 4 KiB page (which costs more than filling them). Smaller blocks
// come from the heap. Every block is aligned to 64 bytes, enough for any vector unit.
#pragma once

#include <cstddef>
#include <vector>

// A block of `bytes`; throws std::bad_alloc when there is no memory. Mapped blocks start zeroed.
void* large_block(std::size_t bytes);
// Releases a block of large_block with the same byte count; nothing happens for a null pointer.
void release_large_block(void* p, std::size_t bytes);

template <class T>
struct large_page_allocator {
  using value_type = T;
  large_page_allocator() = default;
  template <class U>
  large_page_allocator(const large_page_allocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(large_block(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { release_large_block(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const large_page_allocator<U>&) const {
    return true;
  }
};

template <class T>
using large_vector = std::vector<T, large_page_allocator<T>>;

// Grows the heap by about `bytes` and asks for 2 MiB pages on it, so that the many row arrays of
// images that later come from there are faulted in 2 MiB at a time. For programs that keep freed
// memory (mallopt: an mmap threshold of 32 MiB and a trim threshold above `bytes`); where the
// heap cannot grow the call does nothing.
void heap_in_large_pages(std::size_t bytes);
