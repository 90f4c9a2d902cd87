// What switching the active NVM camera costs on the software renderer: a 12-megapixel
// photograph read, decoded, padded to 4096 x 4096 and uploaded into the camera texture,
// then the overlay of a camera with 10,000 measurements compiled.
//
// The photograph is made at start-up like bench_jpeg's: the test photograph
// (tests/data/jpeg/leuven_crop.jpg, or VELMO_BENCH_JPEG) mirror-tiled to 4000 x 3000 and
// encoded by turbojpeg at quality 90, 4:2:0, written twice (a.jpg, b.jpg) beside a
// generated NVM file whose 10,000 points are each measured by both cameras.
//
// BM_SwitchAlternating runs, on every iteration and in turn, so that load from other
// processes hits all of them alike:
//   previous_switch  the switch as it was before buffers were kept (fresh file buffer,
//                    fresh decoder, RGB into fresh memory, expanded byte by byte into
//                    fresh texels), uploaded, then the overlay compiled;
//   switch           cameraChanged to the other camera (loadImage into the renderer's
//                    kept buffers, upload, overlay compile);
//   previous_load    the previous path's file read, decode and padding alone;
//   load             loadImage into a kept workspace alone;
//   decode           the decoder alone on the bytes in memory, kept planes, RGBA into
//                    kept rows (the floor of load);
//   fresh_decode     the decoder alone, new each time, to RGB (the previous floor);
//   overlay          an overlay recompile of the same camera.
// The counters are medians over the iterations, wall-clock (_ms) and this thread's CPU
// time (_cpu_ms), and the ratio of the two switches; upload = switch - load - overlay;
// first_switch_peak_MiB is how far the first switch (nothing kept yet) raises the
// resident size; kept_MiB what a workspace holds between switches.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProcStatus.h"
#include "engine/MessageLog.h"
#include "jpeg/JpegDecoder.h"
#include "model/velModel.h"
#include "nvm/ImageLoad.h"
#include "nvm/NvmData.h"
#include "nvm/ReprojectionParams.h"
#include "render/GlHeaders.h"
#include "render/velRenderer_Headless.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 4000, kHeight = 3000;
constexpr int kMeasuredPoints = 10000;

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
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
        out << (px - 2000) / 300 << " " << (py - 1500) / 300 << " 10 128 128 128 2 0 " << i << " "
            << px << " " << py << " 1 " << i << " " << px << " " << py << "\n";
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
        if (!made.renderer)
            throw std::runtime_error(std::string("no offscreen GL: ") + lastError());
        made.renderer->nvmOverlayFlags =
            NvmOverlayImage | NvmOverlayPlanarPoints | NvmOverlaySpatialPoints | NvmOverlayMatching;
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

// Wall-clock and this thread's CPU time of every call. On a loaded machine the CPU time
// is the steadier figure; the GL's own threads are not in it, which matters only for
// the overlay's rasterising, not for the decode, padding and texel copy.
struct Spent {
    std::vector<double> wall, cpu;
};
template <class F>
void timed(Spent& spent, F&& f) {
    const auto t0 = Clock::now();
    const double c0 = threadCpuSeconds();
    f();
    spent.cpu.push_back(threadCpuSeconds() - c0);
    spent.wall.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct FreeBytes {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Bytes = std::unique_ptr<uint8_t, FreeBytes>;

// The loader as it was before its buffers were kept, step for step.
Bytes previousLoad(const std::string& path, unsigned& bufferWidth, unsigned& bufferHeight) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) throw std::runtime_error("cannot open " + path);
    std::fseek(f.get(), 0, SEEK_END);
    const size_t size = static_cast<size_t>(std::ftell(f.get()));
    std::fseek(f.get(), 0, SEEK_SET);
    Bytes bytes(static_cast<uint8_t*>(std::malloc(size)));
    if (std::fread(bytes.get(), 1, size, f.get()) != size) throw std::runtime_error("short read");
    f.reset();
    auto d = std::make_unique<JpegDecoder>();
    if (d->decode(bytes.get(), size) != jpegOk) throw std::runtime_error("decode failed");
    bytes.reset();
    const unsigned bw = nextPowerOfTwo(d->width), bh = nextPowerOfTwo(d->height);
    Bytes texels(static_cast<uint8_t*>(std::malloc(size_t(bw) * bh * 4)));
    for (unsigned y = 0; y < bh; ++y) {
        uint8_t* row = texels.get() + size_t(y) * bw * 4;
        unsigned filled = 0;
        if (y < d->height) {
            const uint8_t* src = d->rgb + size_t(y) * d->width * 3;
            for (unsigned x = 0; x < d->width; ++x) {
                row[4 * x + 0] = src[3 * x + 0];
                row[4 * x + 1] = src[3 * x + 1];
                row[4 * x + 2] = src[3 * x + 2];
                row[4 * x + 3] = 200;
            }
            filled = d->width;
        }
        for (unsigned x = filled; x < bw; ++x) {
            row[4 * x + 0] = row[4 * x + 1] = row[4 * x + 2] = 0;
            row[4 * x + 3] = 200;
        }
    }
    bufferWidth = bw;
    bufferHeight = bh;
    return texels;
}

void previousUpload(unsigned texture, const uint8_t* texels, unsigned w, unsigned h) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, texels);
}

// Decoded RGBA rows in a buffer kept from call to call: the decoder's floor.
struct KeptRows final : JpegRgbaTarget {
    std::vector<uint8_t> texels;
    uint8_t* rows(unsigned width, unsigned height, size_t& rowBytes) override {
        rowBytes = size_t(width) * 4;
        texels.resize(rowBytes * height);
        return texels.data();
    }
};

void BM_SwitchAlternating(benchmark::State& state) {
    Scene& s = scene();
    NvmData& nvm = *s.model->nvm;
    velRenderer_Headless& r = *s.renderer;
    unsigned next = 0;
    auto other = [&]() -> NvmCamera& {
        NvmCamera& camera = nvm.cameras[next];
        next ^= 1u;
        return camera;
    };
    auto makeActive = [&](NvmCamera& camera) {
        nvm.activeCamera = static_cast<int>(camera.index);
        nvm.activeCameraPtr = &camera;
    };
    auto switchCamera = [&] {
        NvmCamera& camera = other();
        makeActive(camera);
        r.cameraChanged(&camera);
        glFinish();
        if (r.textureCamera != &camera) throw std::runtime_error("upload failed");
    };
    auto previousSwitch = [&] {
        NvmCamera& camera = other();
        makeActive(camera);
        unsigned w = 0, h = 0;
        Bytes texels = previousLoad(nvm.directory + "/" + camera.fileName, w, h);
        previousUpload(r.cameraTexture, texels.get(), w, h);
        texels.reset();
        r.textureCamera = &camera;  // what the upload did; cameraChanged then only compiles
        r.cameraChanged(&camera);
        glFinish();
    };
    auto recompile = [&] {
        r.cameraChanged(r.textureCamera);
        glFinish();
    };
    ImageWorkspace workspace;
    auto load = [&] {
        TextureInfo info;
        uint8_t* texels = nvm.loadImage(nvm.cameras[next], info, true, workspace);
        if (!texels) throw std::runtime_error("loadImage failed");
        benchmark::DoNotOptimize(texels[0]);
    };
    auto previous = [&] {
        unsigned w = 0, h = 0;
        Bytes texels = previousLoad(nvm.directory + "/" + nvm.cameras[next].fileName, w, h);
        benchmark::DoNotOptimize(texels.get()[0]);
    };
    auto keptDecoder = std::make_unique<JpegDecoder>();
    keptDecoder->recycleBlocks = true;
    KeptRows rows;
    auto decode = [&] {
        if (keptDecoder->decodeRgba(s.jpeg.data(), s.jpeg.size(), rows, 200) != jpegOk)
            throw std::runtime_error("decode failed");
        benchmark::DoNotOptimize(rows.texels[0]);
    };
    auto freshDecode = [&] {
        auto d = std::make_unique<JpegDecoder>();
        if (d->decode(s.jpeg.data(), s.jpeg.size()) != jpegOk)
            throw std::runtime_error("decode failed");
        benchmark::DoNotOptimize(d->rgb[0]);
    };
    // Resetting the peak to the current size ("5" to clear_refs) leaves in the peak
    // growth only what one switch holds at once.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long rssBefore = statusKb("VmRSS");
    switchCamera();
    const long switchPeak = statusKb("VmHWM") - rssBefore;
    struct Step {
        const char* name;
        std::function<void()> run;
        Spent spent;
    };
    Step steps[] = {{"previous_switch", previousSwitch, {}},
                    {"switch", switchCamera, {}},
                    {"previous_load", previous, {}},
                    {"load", load, {}},
                    {"decode", decode, {}},
                    {"fresh_decode", freshDecode, {}},
                    {"overlay", recompile, {}}};
    for (auto _ : state) {
        for (Step& step : steps) timed(step.spent, step.run);
    }
    auto ms = [](const std::vector<double>& v) { return median(v) * 1e3; };
    for (const Step& step : steps) {
        state.counters[std::string(step.name) + "_ms"] = ms(step.spent.wall);
        state.counters[std::string(step.name) + "_cpu_ms"] = ms(step.spent.cpu);
    }
    const Spent& before = steps[0].spent;
    const Spent& now = steps[1].spent;
    state.counters["switch_ratio"] = median(now.wall) / median(before.wall);
    state.counters["switch_ratio_cpu"] = median(now.cpu) / median(before.cpu);
    state.counters["upload_ms"] = ms(now.wall) - ms(steps[3].spent.wall) - ms(steps[6].spent.wall);
    state.counters["first_switch_peak_MiB"] = static_cast<double>(switchPeak) / 1024;
    state.counters["kept_MiB"] = static_cast<double>(workspace.heldBytes()) / (1 << 20);
    state.counters["measurements"] = nvm.cameras[0].projCount;
}
BENCHMARK(BM_SwitchAlternating)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
