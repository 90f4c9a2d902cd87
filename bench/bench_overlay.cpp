// What switching the active NVM camera costs on the software renderer: a 12-megapixel
// photograph read, decoded, padded to 4096 x 4096 and uploaded into the camera texture,
// then the overlay of a camera with 10,000 measurements compiled.
//
// The photograph is made at start-up like bench_jpeg's: the test photograph
// (tests/data/jpeg/leuven_crop.jpg, or VELMO_BENCH_JPEG) mirror-tiled to 4000 x 3000 and
// encoded by turbojpeg at quality 90, 4:2:0, written twice (a.jpg, b.jpg) beside a
// generated NVM file whose 10,000 points are each measured by both cameras.
//
// BM_SwitchAlternating times, on every iteration and in turn, the decoder alone on the
// bytes in memory (the floor), loadImage (file read, decode, RGBA padding), a full
// switch to the other camera (cameraChanged: loadImage, texel upload, overlay compile)
// and an overlay recompile of the same camera, so that load from other processes hits
// all of them alike. The counters give each part's mean wall-clock and thread-CPU
// milliseconds and the CPU shares of the switch; upload = switch - loadImage - overlay;
// switch_peak_MiB is how far one switch raises the resident size above its start.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProcStatus.h"
#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "nvm/JpegDecoder.h"
#include "nvm/NvmData.h"
#include "render/GlHeaders.h"
#include "render/velRenderer_Headless.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 4000, kHeight = 3000;
constexpr int kMeasuredPoints = 10000;

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The source photograph mirror-tiled to kWidth x kHeight, as JPEG.
std::vector<uint8_t> makePhotograph() {
    const char* env = std::getenv("VELMO_BENCH_JPEG");
    const std::string path =
        env ? env : std::string(VELMO_BENCH_SOURCE_DIR) + "/tests/data/jpeg/leuven_crop.jpg";
    const std::vector<uint8_t> src = readFile(path);
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = 0;
    if (src.empty() || tjDecompressHeader3(tj, src.data(), src.size(), &w, &h, &sub, &cs) != 0)
        throw std::runtime_error("cannot read " + path);
    std::vector<uint8_t> photo(static_cast<size_t>(w) * h * 3);
    tjDecompress2(tj, src.data(), src.size(), photo.data(), w, 0, h, TJPF_RGB, 0);
    tjDestroy(tj);
    std::vector<uint8_t> big(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        const int sy = (y / h) % 2 ? h - 1 - y % h : y % h;
        for (int x = 0; x < kWidth; ++x) {
            const int sx = (x / w) % 2 ? w - 1 - x % w : x % w;
            const uint8_t* p = &photo[(static_cast<size_t>(sy) * w + sx) * 3];
            uint8_t* q = &big[(static_cast<size_t>(y) * kWidth + x) * 3];
            q[0] = p[0], q[1] = p[1], q[2] = p[2];
        }
    }
    tjhandle enc = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    tjCompress2(enc, big.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &outSize, TJSAMP_420, 90, 0);
    std::vector<uint8_t> jpeg(out, out + outSize);
    tjFree(out);
    tjDestroy(enc);
    return jpeg;
}

// Two cameras a metre apart looking along +z; every point lies ahead of both and is
// measured by both at spread-out pixel positions.
void writeNvm(const fs::path& file) {
    std::ofstream out(file);
    out << "NVM_V3\n\n2\n";
    out << "a.jpg 3000 1 0 0 0 0 0 0 0 0\n";
    out << "b.jpg 3000 1 0 0 0 1 0 0 0 0\n";
    out << "\n" << kMeasuredPoints << "\n";
    for (int i = 0; i < kMeasuredPoints; ++i) {
        const float px = static_cast<float>((i * 37) % kWidth);
        const float py = static_cast<float>((i * 53) % kHeight);
        out << (px - 2000) / 300 << " " << (py - 1500) / 300 << " 10 128 128 128 2 0 " << i
            << " " << px << " " << py << " 1 " << i << " " << px << " " << py << "\n";
    }
}

struct Scene {
    std::vector<uint8_t> jpeg;
    std::unique_ptr<velRenderer_Headless> renderer;
    std::unique_ptr<velModel> model;
};

Scene& scene() {
    static Scene s = [] {
        Scene made;
        made.jpeg = makePhotograph();
        const fs::path dir = fs::temp_directory_path() / "velmo_bench_overlay";
        fs::create_directories(dir);
        for (const char* name : {"a.jpg", "b.jpg"}) {
            std::ofstream(dir / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(made.jpeg.data()),
                       static_cast<std::streamsize>(made.jpeg.size()));
        }
        writeNvm(dir / "scene.nvm");
        made.renderer = velRenderer_Headless::create(640, 480);
        if (!made.renderer) throw std::runtime_error(std::string("no offscreen GL: ") + lastError());
        made.renderer->nvmOverlayFlags = NvmOverlayImage | NvmOverlayPlanarPoints |
                                         NvmOverlaySpatialPoints | NvmOverlayMatching;
        static ReprojectionParams params;
        params.rasterRange = 3.0f;  // every measurement inside the cursor circle
        made.renderer->reprojection = &params;
        made.model = std::make_unique<velModel>(made.renderer.get());
        made.model->nvm = std::make_unique<NvmData>(made.model.get(), made.renderer.get());
        if (!loadNvm(*made.model->nvm, (dir / "scene.nvm").string().c_str(), 0))
            throw std::runtime_error(std::string("cannot load the NVM: ") + lastError());
        return made;
    }();
    return s;
}

using Clock = std::chrono::steady_clock;

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall-clock and this thread's CPU time of one call. On a loaded machine the CPU time
// is the steadier figure; the GL's own threads are not in it, which matters only for
// the overlay's rasterising, not for the decode, padding and texel copy.
struct Spent {
    double wall = 0, cpu = 0;
};
template <class F>
void timed(Spent& spent, F&& f) {
    const auto t0 = Clock::now();
    const double c0 = threadCpuSeconds();
    f();
    spent.cpu += threadCpuSeconds() - c0;
    spent.wall += std::chrono::duration<double>(Clock::now() - t0).count();
}

void decodeOnly(const std::vector<uint8_t>& jpeg) {
    auto d = std::make_unique<JpegDecoder>();
    if (d->decode(jpeg.data(), jpeg.size()) != jpegOk) throw std::runtime_error("decode failed");
    benchmark::DoNotOptimize(d->rgb[0]);
    d->release();
}

void loadOnly(NvmData& nvm, NvmCamera& camera) {
    TextureInfo info;
    uint8_t* texels = nvm.loadImage(camera, info, true);
    if (!texels) throw std::runtime_error("loadImage failed");
    benchmark::DoNotOptimize(texels[0]);
    std::free(texels);
}

void BM_SwitchAlternating(benchmark::State& state) {
    Scene& s = scene();
    NvmData& nvm = *s.model->nvm;
    velRenderer_Headless& r = *s.renderer;
    unsigned next = 0;
    auto switchCamera = [&] {
        NvmCamera& camera = nvm.cameras[next];
        next ^= 1u;
        nvm.activeCamera = static_cast<int>(camera.index);
        nvm.activeCameraPtr = &camera;
        r.cameraChanged(&camera);
        glFinish();
        if (r.textureCamera != &camera) throw std::runtime_error("upload failed");
    };
    auto recompile = [&] {
        r.cameraChanged(r.textureCamera);
        glFinish();
    };
    // Resetting the peak to the current size ("5" to clear_refs) leaves in the peak
    // growth only what one switch holds at once.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long rssBefore = statusKb("VmRSS");
    switchCamera();
    const long switchPeak = statusKb("VmHWM") - rssBefore;
    Spent decode, load, sw, overlay;
    for (auto _ : state) {
        timed(decode, [&] { decodeOnly(s.jpeg); });
        timed(load, [&] { loadOnly(nvm, nvm.cameras[next]); });
        timed(sw, switchCamera);
        timed(overlay, recompile);
    }
    const double ms = 1e3 / static_cast<double>(state.iterations());
    for (const auto& [name, t] : {std::pair{"decode", decode}, std::pair{"loadImage", load},
                                  std::pair{"switch", sw}, std::pair{"overlay", overlay}}) {
        state.counters[std::string(name) + "_ms"] = t.wall * ms;
        state.counters[std::string(name) + "_cpu_ms"] = t.cpu * ms;
    }
    state.counters["upload_ms"] = (sw.wall - load.wall - overlay.wall) * ms;
    state.counters["decode_share_cpu"] = decode.cpu / sw.cpu;
    state.counters["pad+read_share_cpu"] = (load.cpu - decode.cpu) / sw.cpu;
    state.counters["switch_peak_MiB"] = static_cast<double>(switchPeak) / 1024;
    state.counters["measurements"] = nvm.cameras[0].projCount;
}
BENCHMARK(BM_SwitchAlternating)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

}  // namespace

BENCHMARK_MAIN();
