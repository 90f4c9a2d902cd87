// LAS loading speed and memory against a floor, on a 20 M point file of point format 3
// (34-byte records with 16-bit colours, British grid coordinates). Every timed load runs
// in a fresh process (this program started again with --child), ours and the floor
// alternating within one run (A B B A ...); the figures are medians.
//
// The floor knows the file's layout and reads its records in 1 MiB blocks into freshly
// allocated flat arrays (a 28-byte vertex record and a flag byte per point, on 2 MiB
// pages as the model's arrays are): positions
// scaled and offset in double and turned to the model's axes, colours by their high
// byte. That is the least any loader producing the model's arrays has to do; ours also
// checks the header, finds the coordinate system's unit, chooses the origin, decides
// between 8 and 16-bit colours and reports progress.
//
// The file is made here, once, in $VELMO_LAS_BENCH_DIR (default /tmp/velmo-las-bench).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/ProcStatus.h"
#include "engine/MessageLog.h"
#include "model/ModelReaders.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"
#include "tests/support/LasFiles.h"

extern char** environ;

namespace {

constexpr uint64_t kPoints = 20000000;
constexpr size_t kBlockBytes = size_t{1} << 20;

// --- the file: points on the wall of a winding passage 2 km long ----------------------

std::string benchFile() {
    const char* dir = std::getenv("VELMO_LAS_BENCH_DIR");
    const std::filesystem::path folder = dir ? dir : "/tmp/velmo-las-bench";
    std::filesystem::create_directories(folder);
    return (folder / "cave_20M_format3.las").string();
}

bool makeFile(const std::string& path) {
    las_test::Layout layout;
    layout.format = 3;
    layout.offset[0] = 398000;
    layout.offset[1] = 474000;
    std::FILE* out = std::fopen((path + ".part").c_str(), "wb");
    if (!out) return false;
    const std::string header = las_test::header(layout, kPoints);
    std::fwrite(header.data(), 1, header.size(), out);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<char> block;
    for (uint64_t i = 0; i < kPoints; ++i) {
        const double along = 2000.0 * double(i) / double(kPoints), turn = 6.2832 * unit(random);
        const las_test::Point p{398123.0 + along + 3 * std::cos(turn),
                                474456.0 + 40 * std::sin(along / 90) + 3 * std::sin(turn),
                                230.0 + 2 * std::sin(turn) + along / 50,
                                uint16_t(unit(random) * 65535),
                                {uint16_t(unit(random) * 65535), uint16_t(unit(random) * 65535),
                                 uint16_t(unit(random) * 65535)}};
        std::string record;
        las_test::appendRecord(record, layout, p);
        block.insert(block.end(), record.begin(), record.end());
        if (block.size() >= kBlockBytes || i + 1 == kPoints) {
            std::fwrite(block.data(), 1, block.size(), out);
            block.clear();
        }
    }
    if (std::fclose(out) != 0) return false;
    std::filesystem::rename(path + ".part", path);
    return true;
}

// --- the floor -------------------------------------------------------------------------

template <typename T>
T load(const unsigned char* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Fresh zeroed memory backed by 2 MiB pages where the kernel has them, as the model's
// arrays are: with 4 KiB pages the floor would pay for 140,000 more page faults.
void* hugeZeroed(size_t bytes) {
    void* block = std::calloc(bytes, 1);
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    return block;
}

// Loads the file into fresh arrays; returns the bytes of those arrays, 0 on a fault.
size_t floorLoad(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return 0;
    unsigned char header[375];
    if (::pread(fd, header, sizeof header, 0) != ssize_t(sizeof header)) return 0;
    const uint32_t start = load<uint32_t>(header + 96);
    const uint16_t length = load<uint16_t>(header + 105);
    const uint64_t n = load<uint32_t>(header + 107);
    double scale[3], offset[3];
    std::memcpy(scale, header + 131, sizeof scale);
    std::memcpy(offset, header + 155, sizeof offset);
    // Relative to the origin the model chooses for this file.
    const double shift[3] = {offset[0] - 398000, offset[1] - 474000, offset[2]};
    auto* vertices = static_cast<VertexRecord*>(hugeZeroed(n * sizeof(VertexRecord)));
    auto* flags = static_cast<uint8_t*>(hugeZeroed(n));
    const size_t perBlock = kBlockBytes / length;
    std::vector<unsigned char> block(perBlock * length);
    for (uint64_t done = 0; done < n; done += perBlock) {
        const size_t count = size_t(std::min<uint64_t>(perBlock, n - done));
        if (::pread(fd, block.data(), count * length, off_t(start + done * length)) !=
            ssize_t(count * length))
            return 0;
        const unsigned char* r = block.data();
        VertexRecord* v = vertices + done;
        for (size_t i = 0; i < count; ++i, r += length, ++v) {
            v->x = float(load<int32_t>(r + 4) * scale[1] + shift[1]);
            v->y = float(load<int32_t>(r + 8) * scale[2] + shift[2]);
            v->z = float(load<int32_t>(r) * scale[0] + shift[0]);
            v->r = uint8_t(load<uint16_t>(r + 28) >> 8);
            v->g = uint8_t(load<uint16_t>(r + 30) >> 8);
            v->b = uint8_t(load<uint16_t>(r + 32) >> 8);
        }
    }
    ::close(fd);
    benchmark::DoNotOptimize(vertices);
    benchmark::DoNotOptimize(flags);
    return size_t(n) * (sizeof(VertexRecord) + 1);
}

// --- one load in this process, reported on stdout ---------------------------------------

int runChild(const char* which, const char* path) {
    const long baseline = statusKb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    size_t arrays = 0;
    if (std::strcmp(which, "floor") == 0) {
        arrays = floorLoad(path);
    } else {
        static NullRenderer renderer;
        auto* model = new velModel(&renderer);  // kept: freeing is not part of the load
        if (loadModelFile(*model, path, false, nullptr))
            arrays = size_t{model->vertexCount} * (sizeof(VertexRecord) + 1);
        else std::fprintf(stderr, "%s\n", lastError());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (arrays == 0) return 1;
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    const double cpu = double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                       1e-6 * double(used.ru_utime.tv_usec + used.ru_stime.tv_usec);
    std::printf("%.6f %.6f %ld %zu\n", seconds, cpu, statusKb("VmHWM") - baseline, arrays);
    return 0;
}

struct ChildResult {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of the whole child
    double peakBytes = 0;   // growth of the peak resident set during the load
    double arrayBytes = 0;
};

// Reads the file once, untimed, so that both loaders find it in the page cache.
void warmUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    static char buffer[1 << 20];
    while (::read(fd, buffer, sizeof buffer) > 0) {}
    ::close(fd);
}

bool runInFreshProcess(const char* which, const std::string& path, ChildResult& result) {
    warmUp(path);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char self[] = "/proc/self/exe";
    char child[] = "--child";
    std::string whichArg = which, pathArg = path;
    char* argv[] = {self, child, whichArg.data(), pathArg.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    char text[256] = {0};
    size_t used = 0;
    ssize_t n;
    while (used + 1 < sizeof text &&
           (n = ::read(pipeFds[0], text + used, sizeof text - 1 - used)) > 0) {
        used += static_cast<size_t>(n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    long peakKb = 0;
    size_t arrays = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text, "%lf %lf %ld %zu", &result.seconds, &result.cpuSeconds, &peakKb,
                    &arrays) != 4) {
        return false;
    }
    result.peakBytes = static_cast<double>(peakKb) * 1024.0;
    result.arrayBytes = static_cast<double>(arrays);
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void BM_LoadLas(benchmark::State& state, std::string path) {
    std::vector<double> ours, floor, oursCpu, floorCpu, peak;
    double arrays = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        // A B B A: the one that runs first after the other has freed its memory is
        // sometimes slower for a whole run; swapping spreads that over both.
        ChildResult a, b;
        const bool ran =
            oursFirst ? runInFreshProcess("ours", path, a) && runInFreshProcess("floor", path, b)
                      : runInFreshProcess("floor", path, b) && runInFreshProcess("ours", path, a);
        oursFirst = !oursFirst;
        if (!ran) {
            state.SkipWithError("a loader failed");
            return;
        }
        state.SetIterationTime(a.seconds);
        ours.push_back(a.seconds);
        floor.push_back(b.seconds);
        oursCpu.push_back(a.cpuSeconds);
        floorCpu.push_back(b.cpuSeconds);
        peak.push_back(a.peakBytes);
        arrays = b.arrayBytes;
    }
    const double oursMedian = median(ours), floorMedian = median(floor);
    state.counters["ours_s"] = oursMedian;
    state.counters["floor_s"] = floorMedian;
    state.counters["ratio"] = oursMedian / floorMedian;
    // On a shared machine the wall times swing with the neighbours' memory traffic; the
    // processor time of each child swings less.
    state.counters["ours_cpu_s"] = median(oursCpu);
    state.counters["floor_cpu_s"] = median(floorCpu);
    state.counters["cpu_ratio"] = median(oursCpu) / median(floorCpu);
    state.counters["Mpoints/s"] = double(kPoints) / 1e6 / oursMedian;
    state.counters["floor_arrays_MB"] = arrays / 1e6;
    state.counters["peak_MB"] = median(peak) / 1e6;
    state.counters["peak/arrays"] = median(peak) / arrays;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return runChild(argv[2], argv[3]);
    const std::string path = benchFile();
    if (!std::filesystem::exists(path) && !makeFile(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("las_20M_format3", BM_LoadLas, path)
        ->UseManualTime()
        ->Iterations(21)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
