/*
 * Decides at start-up whether the AVX2 kernels run; jpegEnableAvx2 turns them off, or on where
 * supported.
 */
#include "jpeg/JpegSimd.h"

namespace {

bool processorHasAvx2() {
#if VELMO_AVX2_PATH
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool gAvx2 = processorHasAvx2();

}  // namespace

bool jpegAvx2Enabled() { return gAvx2; }

bool jpegEnableAvx2(bool on) { return gAvx2 = on && processorHasAvx2(); }
