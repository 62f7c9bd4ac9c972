// Counts the allocations of each thread through a replaced global operator
// new. A program links alloc_counter.cpp once (a test or bench binary of its
// own: the replacement holds for the whole program). The sanitizers bring
// their own operator new: there nothing is replaced and nothing is counted.
#pragma once

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLON_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILLON_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef QUILLON_COUNTS_ALLOCATIONS
#define QUILLON_COUNTS_ALLOCATIONS 1
#endif

namespace testutil {

// Whether ThreadAllocations counts (false under a sanitizer).
inline constexpr bool kCountsAllocations = QUILLON_COUNTS_ALLOCATIONS;

// The calling thread's allocations so far; the difference of two readings is
// what ran in between allocated.
uint64_t ThreadAllocations();

}  // namespace testutil
