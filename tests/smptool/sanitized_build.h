// SPDX-License-Identifier: MIT
// Whether this build runs under AddressSanitizer or ThreadSanitizer (GCC
// says so with __SANITIZE_*__, clang with __has_feature), for the tests that
// run smptool as a program of its own.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARN_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARN_SANITIZED_BUILD 1
#endif
#endif

namespace tarn::test {

#ifdef TARN_SANITIZED_BUILD
constexpr bool SANITIZED_BUILD = true;
#else
constexpr bool SANITIZED_BUILD = false;
#endif

// Put before a command that runs an instrumented smptool: LeakSanitizer's
// own thread stopper (GCC 12's) crashes on some of the dynamic TLS blocks
// that qpdf's libraries leave in a child process ("Tracer caught signal
// 11"), so such children run without the leak check; the in-process tests
// keep it, and AddressSanitizer's other checks stay on.
constexpr const char* SANITIZED_CHILD_ENV = SANITIZED_BUILD ? "ASAN_OPTIONS=detect_leaks=0 " : "";

}  // namespace tarn::test
