// Whether the build runs under AddressSanitizer: GCC defines a macro for it,
// Clang answers __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define POLDERIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POLDERIX_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(POLDERIX_ADDRESS_SANITIZER)
inline constexpr bool address_sanitizer = true;
#else
inline constexpr bool address_sanitizer = false;
#endif
