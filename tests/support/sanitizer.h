// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the tests run under AddressSanitizer, whose allocator and address-space needs some
// memory tests cannot share.
#pragma once

namespace marvitel::testing {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace marvitel::testing
