#pragma once
// Hot loops written so that the compiler can vectorise them get an AVX2 copy next to
// the baseline one on x86-64 with GCC; the loader picks one when the program starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(VELMO_NO_SIMD_CLONES)
#define VELMO_SIMD_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VELMO_SIMD_CLONES
#endif

// A hand-written AVX2 path exists where the compiler takes target attributes and the
// processor is asked at run time whether it has the instructions.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(VELMO_NO_SIMD_CLONES)
#define VELMO_AVX2_PATH 1
#else
#define VELMO_AVX2_PATH 0
#endif
