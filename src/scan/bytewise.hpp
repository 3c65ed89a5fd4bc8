// SPDX-License-Identifier: MIT
// Whether this build measures texts byte by byte: a memory checker cannot
// tell the vector length measure's reads past a text's terminator (within
// the aligned block that holds it) from a fault, so sanitizer builds do.
// Apart from scan.hpp, which includes it, so that a file can test it before
// anything else it includes.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAGWEFT_MEASURE_BYTEWISE
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TAGWEFT_MEASURE_BYTEWISE
#endif
#endif
