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

// Whether the hand-written AVX2 kernels (transform, enlargement, colour) run: set from
// the processor when the program starts. Each kernel has a portable twin that gives the
// same bytes; switching the kernels off runs the twins, which tests compare against them.
bool jpegAvx2Enabled();
// Off always works; on only where the processor has AVX2 and the path is built. Returns
// whether the kernels now run. Not for use while another thread decodes.
bool jpegEnableAvx2(bool on);
