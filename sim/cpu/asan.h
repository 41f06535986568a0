// Defines VBOARD_ASAN in a build under AddressSanitizer, which keeps fake
// frames off the stack and must be told of every stack switch. GCC announces
// it with __SANITIZE_ADDRESS__, clang through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VBOARD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VBOARD_ASAN 1
#endif
#endif
