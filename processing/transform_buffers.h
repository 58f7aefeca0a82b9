// SPDX-License-Identifier: GPL-3.0-or-later
// Library-transform buffers kept between calls, per thread and per slot, so that repeated
// operations of one size neither allocate nor fault in fresh pages. Slots 0-1 serve the
// convolutions, 2-3 the transport-of-intensity retrieval.
#pragma once

#include <fftw3.h>

#include <cstddef>

namespace processing {

inline fftwf_complex* cached_buffer(int slot, std::size_t count) {
  struct store {
    fftwf_complex* data = nullptr;
    std::size_t count = 0;
    ~store() { fftwf_free(data); }
  };
  thread_local store stores[4];
  store& s = stores[slot];
  if (s.count < count) {
    fftwf_free(s.data);
    s.data = fftwf_alloc_complex(count);
    s.count = s.data != nullptr ? count : 0;
  }
  return s.data;
}

}  // namespace processing
