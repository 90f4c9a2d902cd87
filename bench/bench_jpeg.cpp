// Decoding speed of a 12-megapixel 4:2:0 photograph: our decoder against
// libjpeg-turbo (turbojpeg, one thread) and stb_image.
//
// The image is made at start-up: the test photograph (tests/data/jpeg/leuven_crop.jpg,
// or the file named by VELMO_BENCH_JPEG) is decoded and mirror-tiled to 4000 x 3000,
// which keeps a real photograph's detail per pixel (a plain upscale would be far
// smoother and easier to decode), then encoded by turbojpeg at quality 90, 4:2:0.
//
// BM_Alternating decodes the image with all three in turn on every iteration and
// reports each one's megapixels per second and the ratios, so that load from other
// processes hits all three alike. On a machine with more work than cores the wall-clock
// times also hold the time a decoder waited for a core; the _cpu ratios (this thread's
// processor time) leave that out.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Big blocks are kept for the next image instead of going back to the system: fresh
// pages cost 15-30 microseconds each here, which would swamp the decoders' own work.
// Our decoder takes it through its allocation functions, stb_image through its macros;
// turbojpeg writes into one buffer kept across images.
namespace pool {
struct Header {
    size_t size;
    size_t pad;
};
inline std::vector<Header*>& spare() {
    static std::vector<Header*> blocks;
    return blocks;
}
inline void* allocate(size_t n) {
    auto& s = spare();
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i]->size == n) {
            Header* h = s[i];
            s.erase(s.begin() + long(i));
            return h + 1;
        }
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + n));
    if (!h) return nullptr;
    h->size = n;
    return h + 1;
}
inline void release(void* p) {
    if (p) spare().push_back(static_cast<Header*>(p) - 1);
}
inline void* reallocate(void* p, size_t n) {
    if (!p) return allocate(n);
    Header* h = static_cast<Header*>(p) - 1;
    if (h->size >= n) return p;
    void* q = allocate(n);
    if (q) std::memcpy(q, p, h->size);
    release(p);
    return q;
}
}  // namespace pool

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_MALLOC(n) pool::allocate(n)
#define STBI_FREE(p) pool::release(p)
#define STBI_REALLOC(p, n) pool::reallocate(p, n)
#include <stb/stb_image.h>

#include "jpeg/JpegDecoder.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

struct TestImage {
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> rgbOut;  // reused output of turbojpeg
};

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

TestImage& testImage() {
    static TestImage img = [] {
        const char* env = std::getenv("VELMO_BENCH_JPEG");
        std::string path =
            env ? env : std::string(VELMO_BENCH_SOURCE_DIR) + "/tests/data/jpeg/leuven_crop.jpg";
        std::vector<uint8_t> src = readFile(path);
        tjhandle tj = tjInitDecompress();
        int w = 0, h = 0, sub = 0, cs = 0;
        if (src.empty() || tjDecompressHeader3(tj, src.data(), src.size(), &w, &h, &sub, &cs) != 0)
            throw std::runtime_error("cannot read " + path);
        std::vector<uint8_t> photo(size_t(w) * h * 3);
        tjDecompress2(tj, src.data(), src.size(), photo.data(), w, 0, h, TJPF_RGB, 0);
        tjDestroy(tj);

        std::vector<uint8_t> big(size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y) {
            int ty = y / h, sy = y % h;
            if (ty & 1) sy = h - 1 - sy;
            for (int x = 0; x < kWidth; ++x) {
                int tx = x / w, sx = x % w;
                if (tx & 1) sx = w - 1 - sx;
                const uint8_t* p = &photo[(size_t(sy) * w + sx) * 3];
                uint8_t* q = &big[(size_t(y) * kWidth + x) * 3];
                q[0] = p[0], q[1] = p[1], q[2] = p[2];
            }
        }
        tjhandle enc = tjInitCompress();
        unsigned char* out = nullptr;
        unsigned long outSize = 0;
        tjCompress2(enc, big.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &outSize, TJSAMP_420, 90,
                    0);
        TestImage t;
        t.jpeg.assign(out, out + outSize);
        tjFree(out);
        tjDestroy(enc);
        t.rgbOut.resize(big.size());
        return t;
    }();
    return img;
}

struct Decoders {
    std::unique_ptr<JpegDecoder> ours = [] {
        auto d = std::make_unique<JpegDecoder>();
        d->allocFn = pool::allocate;
        d->releaseFn = pool::release;
        return d;
    }();
    tjhandle turbo = tjInitDecompress();
    ~Decoders() { tjDestroy(turbo); }

    void decodeOurs(const TestImage& img) {
        if (ours->decode(img.jpeg.data(), img.jpeg.size()) != jpegOk)
            throw std::runtime_error("ours failed");
        benchmark::DoNotOptimize(ours->rgb[0]);
        ours->release();
    }
    void decodeTurbo(TestImage& img) {
        if (tjDecompress2(turbo, img.jpeg.data(), img.jpeg.size(), img.rgbOut.data(), kWidth, 0,
                          kHeight, TJPF_RGB, TJFLAG_ACCURATEDCT) != 0)
            throw std::runtime_error("turbojpeg failed");
        benchmark::DoNotOptimize(img.rgbOut[0]);
    }
    void decodeStb(const TestImage& img) {
        int w = 0, h = 0, n = 0;
        uint8_t* p = stbi_load_from_memory(img.jpeg.data(), int(img.jpeg.size()), &w, &h, &n, 3);
        if (!p) throw std::runtime_error("stb_image failed");
        benchmark::DoNotOptimize(p[0]);
        stbi_image_free(p);
    }
};

constexpr double kMegapixels = kWidth * double(kHeight) / 1e6;

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_Ours(benchmark::State& state) {
    TestImage& img = testImage();
    Decoders d;
    d.decodeOurs(img);
    for (auto _ : state) d.decodeOurs(img);
    state.counters["MP/s"] =
        benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LibjpegTurbo(benchmark::State& state) {
    TestImage& img = testImage();
    Decoders d;
    d.decodeTurbo(img);
    for (auto _ : state) d.decodeTurbo(img);
    state.counters["MP/s"] =
        benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_StbImage(benchmark::State& state) {
    TestImage& img = testImage();
    Decoders d;
    d.decodeStb(img);
    for (auto _ : state) d.decodeStb(img);
    state.counters["MP/s"] =
        benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Alternating(benchmark::State& state) {
    TestImage& img = testImage();
    Decoders d;
    d.decodeOurs(img);
    d.decodeTurbo(img);
    d.decodeStb(img);
    using Clock = std::chrono::steady_clock;
    double tOurs = 0, tTurbo = 0, tStb = 0, cOurs = 0, cTurbo = 0, cStb = 0;
    auto timed = [](double& cpu, auto&& f) {
        const double c0 = threadCpuSeconds();
        auto t0 = Clock::now();
        f();
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        cpu += threadCpuSeconds() - c0;
        return wall;
    };
    for (auto _ : state) {
        tOurs += timed(cOurs, [&] { d.decodeOurs(img); });
        tTurbo += timed(cTurbo, [&] { d.decodeTurbo(img); });
        tStb += timed(cStb, [&] { d.decodeStb(img); });
    }
    state.counters["ours/turbo_cpu"] = cOurs / cTurbo;
    state.counters["ours/stb_cpu"] = cOurs / cStb;
    double n = double(state.iterations());
    state.counters["ours_MP/s"] = kMegapixels * n / tOurs;
    state.counters["turbo_MP/s"] = kMegapixels * n / tTurbo;
    state.counters["stb_MP/s"] = kMegapixels * n / tStb;
    state.counters["ours/turbo_time"] = tOurs / tTurbo;
    state.counters["ours/stb_time"] = tOurs / tStb;
    state.counters["jpeg_KiB"] = double(img.jpeg.size()) / 1024;
}

}  // namespace

BENCHMARK(BM_Alternating)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurbo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbImage)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
