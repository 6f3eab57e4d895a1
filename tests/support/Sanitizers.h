#pragma once

// Whether this test program runs under a sanitizer: g++ names its sanitizers by macros, clang by features.
namespace Sanitizers {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kActive = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kActive = true;
#else
inline constexpr bool kActive = false;
#endif
#else
inline constexpr bool kActive = false;
#endif

}  // namespace Sanitizers
