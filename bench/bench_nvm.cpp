// Loading a large NVM reconstruction (5,000 cameras, 2,000,000 points, 8,000,000
// measurements) against a floor that maps the same file and parses the same numbers
// into flat records, knowing its layout. Each load runs in a fresh process, ours and the
// floor alternating, so that peak memory (growth of VmHWM) is the load's own; medians
// and ratios are reported as counters, with the times of `order-by distance` and
// `search sparse` on the loaded data.
//
// The file is generated once in $VELMO_NVM_BENCH_DIR, or /tmp/velmo-nvm-bench.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/ProcStatus.h"
#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "nvm/CameraBrowsing.h"
#include "nvm/NvmData.h"

// Times loading a generated NVM file with loadNvm against a hand-written parser that knows the
// file's layout. Each load runs in a child process spawned from this program's own executable with
// --child, and the child reports one line on stdout through a pipe. The child measures its load
// time and how far the peak resident size rose above a VmRSS baseline taken just before loading.
// For our loader only, it then times camera ordering and a sparse search. BM_LoadNvm runs ours
// then the floor on each iteration and turns the medians of the samples into counters.
extern char** environ;

namespace {

// The generated file holds 5,000 cameras and 2,000,000 points with kPerPoint measurements each, so
// 8,000,000 measurements. floorLoad also sizes its measurement array by kPerPoint.
constexpr unsigned kCameras = 5000;
constexpr unsigned kPoints = 2000000;
constexpr unsigned kPerPoint = 4;

// Creates the folder so generate can write into it. main generates only when this exact path is
// missing, so the same file is reused across runs.
std::string benchFile() {
    const char* dir = std::getenv("VELMO_NVM_BENCH_DIR");
    const std::filesystem::path folder = dir ? dir : "/tmp/velmo-nvm-bench";
    std::filesystem::create_directories(folder);
    return (folder / "cave_5000_2M_8M.nvm").string();
}

// Writes to path.part and renames only when complete, so an interrupted run never leaves a partial
// file at the path main checks. The fixed seed 7 makes every generation identical.
void generate(const std::string& path) {
    std::FILE* f = std::fopen((path + ".part").c_str(), "w");
    if (!f) std::abort();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> where(0, 100), pixel(0, 4000);
    // The file starts with a header line, a blank line and the camera count. The floor relies on
    // this shape: it skips the first line and reads the count next.
    std::fprintf(f, "NVM_V3\n\n%u\n", kCameras);
    // Each camera line holds a name, a focal value in [2500, 2540) from 2500 + pixel / 100, four
    // fixed rotation values, three centre coordinates in [0, 100), and two trailing zeros.
    for (unsigned c = 0; c < kCameras; ++c)
        std::fprintf(f, "IMG_%05u.JPG %.4f 0.7071068 0 0.7071068 0 %.5f %.5f %.5f 0 0\n", c,
                     2500 + pixel(random) / 100, where(random), where(random), where(random));
    std::fprintf(f, "\n%u\n", kPoints);
    for (unsigned p = 0; p < kPoints; ++p) {
        // Each point line holds a position in [0, 100), three colour bytes and the count
        // kPerPoint, followed by that many camera, feature, x, y groups. Feature indices are p * 4
        // + k, so point 10's are 40 to 43; the cameras are drawn at random and may repeat within a
        // point.
        std::fprintf(f, "%.6f %.6f %.6f %u %u %u %u", where(random), where(random), where(random),
                     unsigned(random() % 256), unsigned(random() % 256), unsigned(random() % 256),
                     kPerPoint);
        for (unsigned k = 0; k < kPerPoint; ++k)
            std::fprintf(f, " %u %u %.3f %.3f", unsigned(random() % kCameras), p * kPerPoint + k,
                         pixel(random), pixel(random));
        std::fputc('\n', f);
    }
    std::fclose(f);
    std::filesystem::rename(path + ".part", path);
}

// --- the floor: the file mapped, its known layout parsed into flat records ------------

struct FloorPoint {
    // Position, then the point's slice [first, first + count) of the measurement array, then its
    // colour.
    float x, y, z;
    int32_t first, count;
    uint8_t r, g, b;
};
// One measurement: the index of its point, its camera, and its pixel position. The feature index
// in the file is parsed but not stored.
struct FloorMeasurement {
    int32_t point, camera;
    float x, y;
};

// Has no end bound; it stops at the first byte that is not a space, tab or newline.
const char* skip(const char* p) {
    while (*p == ' ' || *p == '\n' || *p == '\t') ++p;
    return p;
}
template <class T>
const char* number(const char* p, const char* end, T& value) {
    // Returns where from_chars stopped. On a parse failure that is the first non-blank byte, so p
    // does not advance.
    return std::from_chars(skip(p), end, value).ptr;
}
const char* nextLine(const char* p) {
    // Returns the byte after the next newline, searching at most 1 MiB ahead.
    return static_cast<const char*>(std::memchr(p, '\n', 1 << 20)) + 1;
}

// Maps the file and parses it into a calibration vector and malloc'd point and measurement arrays.
// Returns the bytes of those two arrays, and aborts if the file cannot be opened.
size_t floorLoad(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) std::abort();
    const size_t size = size_t(st.st_size);
    const char* data = static_cast<const char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    ::close(fd);
    madvise(const_cast<char*>(data), size, MADV_SEQUENTIAL);
    const char* end = data + size;
    // Skips the NVM_V3 line; number then skips the blank line before the camera count.
    const char* p = nextLine(data);
    unsigned cameras = 0, points = 0;
    p = number(p, end, cameras);
    // Eight floats per camera: focal, four rotation values and three centre coordinates. nextLine
    // drops the rest of the line.
    std::vector<float> calibration(size_t(cameras) * 8);
    for (unsigned c = 0; c < cameras; ++c) {
        p = skip(p);
        while (*p != ' ') ++p;  // the file name
        for (int k = 0; k < 8; ++k) p = number(p, end, calibration[size_t(c) * 8 + size_t(k)]);
        p = nextLine(p);
    }
    p = number(p, end, points);
    // The measurement array is sized points * kPerPoint from the known layout instead of being
    // counted first.
    auto* pts = static_cast<FloorPoint*>(std::malloc(sizeof(FloorPoint) * points));
    auto* ms =
        static_cast<FloorMeasurement*>(std::malloc(sizeof(FloorMeasurement) * points * kPerPoint));
    // used is the running index into ms. Each point's first is used before its own measurements,
    // so with 4 per point, point 2 starts at 8.
    int32_t used = 0;
    for (unsigned i = 0; i < points; ++i) {
        FloorPoint& q = pts[i];
        unsigned rgb[3], n = 0;
        p = number(number(number(p, end, q.x), end, q.y), end, q.z);
        p = number(number(number(number(p, end, rgb[0]), end, rgb[1]), end, rgb[2]), end, n);
        // Narrowing to uint8_t keeps only the low byte of any value above 255.
        q.r = uint8_t(rgb[0]), q.g = uint8_t(rgb[1]), q.b = uint8_t(rgb[2]);
        q.first = used;
        q.count = int32_t(n);
        for (unsigned k = 0; k < n; ++k, ++used) {
            int32_t feature = 0;
            FloorMeasurement& m = ms[used];
            m.point = int32_t(i);
            p = number(number(number(number(p, end, m.camera), end, feature), end, m.x), end, m.y);
        }
    }
    // The arrays stay allocated until the child exits, like our loader's NvmData, so their pages
    // are in the peak the parent reads.
    benchmark::DoNotOptimize(pts);
    benchmark::DoNotOptimize(ms);
    // The peak is read after this returns, so it still includes the file pages touched through the
    // mapping.
    munmap(const_cast<char*>(data), size);
    // Counts only points and measurements, not calibration. With 24- and 16-byte records this is
    // 2,000,000 * 24 + 8,000,000 * 16 = 176,000,000 bytes.
    return sizeof(FloorPoint) * points + sizeof(FloorMeasurement) * size_t(used);
}

// --- one load in this process, reported on stdout -------------------------------------

size_t arrayBytes(const NvmData& nvm) {
    // Element counts times element sizes of the five arrays: the payload that peak_ratio divides
    // by. Capacity beyond size and allocator overhead are not counted.
    return nvm.cameras.size() * sizeof(NvmCamera) + nvm.points.size() * sizeof(NvmPoint) +
           nvm.measurements.size() * sizeof(NvmMeasurement) +
           nvm.camProjs.size() * sizeof(unsigned) + nvm.cameraOrder.size() * sizeof(unsigned);
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `order-by distance` and `search sparse` around 1,000 selected vertices.
void browse(NvmData& nvm, double& orderSeconds, double& searchSeconds) {
    // A 10 x 10 x 10 grid of selected vertices at unit spacing, from 40 to 49 on each axis, lies
    // inside the generated points' cube and gives searchSparse a selection to search around.
    velModel model(nullptr);
    model.resizeBuffers(1000, 0);
    for (uint32_t i = 0; i < 1000; ++i) {
        model.vertices[i].x = 40.0f + float(i % 10);
        model.vertices[i].y = 40.0f + float(i / 10 % 10);
        model.vertices[i].z = 40.0f + float(i / 100);
        model.vertexFlags[i] = kVertexSelected;
    }
    auto start = std::chrono::steady_clock::now();
    // Only the ordering and the search are timed, not building the model.
    orderCameras(nvm, CameraOrdering::Distance, 0);
    orderSeconds = since(start);
    std::string out;
    start = std::chrono::steady_clock::now();
    searchSparse(model, &nvm, true, out);
    searchSeconds = since(start);
}

// Prints seconds, peak growth in KiB, array bytes and the two browse times on one line. Returns 1
// when the load produced no arrays.
int runChild(const char* which, const char* path) {
    // The baseline is taken before loading, so peak growth leaves out what the process held at
    // start-up.
    const long baseline = statusKb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    size_t arrays = 0;
    double orderSeconds = 0, searchSeconds = 0;
    NvmData* nvm = nullptr;
    if (std::strcmp(which, "floor") == 0) {
        arrays = floorLoad(path);
    } else {
        nvm = new NvmData(nullptr, nullptr);  // kept: freeing is not part of the load
        if (loadNvm(*nvm, path, 0)) arrays = arrayBytes(*nvm);
        else std::fprintf(stderr, "%s\n", lastError());
    }
    const double seconds = since(start);
    // Read before browse, so the peak leaves out the model and the search.
    const long peakKb = statusKb("VmHWM") - baseline;
    // A failed load and an empty result both give arrays == 0. The nonzero exit makes the parent
    // reject the sample.
    if (arrays == 0) return 1;
    if (nvm) browse(*nvm, orderSeconds, searchSeconds);
    std::printf("%.6f %ld %zu %.6f %.6f\n", seconds, peakKb, arrays, orderSeconds, searchSeconds);
    return 0;
}

struct ChildResult {
    double seconds = 0, peakBytes = 0, arrayBytes = 0, orderSeconds = 0, searchSeconds = 0;
};

// Spawns /proc/self/exe --child which path with its stdout on a pipe, reads its report, waits for
// it and parses five numbers. Returns false on a pipe, spawn, exit or parse failure.
bool runInFreshProcess(const char* which, const std::string& path, ChildResult& result) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char self[] = "/proc/self/exe", child[] = "--child";
    std::string whichArg = which, pathArg = path;
    char* argv[] = {self, child, whichArg.data(), pathArg.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // Reads end at EOF once the child exits, because the parent's copy of the write end is closed.
    // At most 255 bytes are read, so text stays NUL-terminated for sscanf.
    char text[256] = {0};
    size_t used = 0;
    ssize_t n;
    while (spawned == 0 && used + 1 < sizeof text &&
           (n = ::read(fds[0], text + used, sizeof text - 1 - used)) > 0)
        used += size_t(n);
    ::close(fds[0]);
    int status = 0;
    // Death by a signal or any nonzero exit, such as runChild returning 1, rejects the sample.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status))
        return false;
    long peakKb = 0;
    size_t arrays = 0;
    if (std::sscanf(text, "%lf %ld %zu %lf %lf", &result.seconds, &peakKb, &arrays,
                    &result.orderSeconds, &result.searchSeconds) != 5)
        return false;
    // The status values are in KiB, so the peak becomes bytes by multiplying by 1024.
    result.peakBytes = static_cast<double>(peakKb) * 1024.0;
    result.arrayBytes = double(arrays);
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Sorts a copy and averages the two middle values for an even count, so {1, 3, 4, 9} gives
    // 3.5.
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Each iteration spawns ours then the floor, so both run under the same conditions. Manual time
// reports our load's seconds. A failed child ends the run with an error before any counters are
// set.
void BM_LoadNvm(benchmark::State& state, std::string path) {
    std::vector<double> ours, floor, peak, order, search;
    double arrays = 0;
    for (auto _ : state) {
        ChildResult a, b;
        if (!runInFreshProcess("ours", path, a) || !runInFreshProcess("floor", path, b)) {
            state.SkipWithError("a loader failed");
            return;
        }
        state.SetIterationTime(a.seconds);
        ours.push_back(a.seconds);
        floor.push_back(b.seconds);
        peak.push_back(a.peakBytes);
        order.push_back(a.orderSeconds);
        search.push_back(a.searchSeconds);
        // The array size is the same in every run, so the last value stands for all.
        arrays = a.arrayBytes;
    }
    state.counters["ours_s"] = median(ours);
    state.counters["floor_s"] = median(floor);
    // This is a ratio of medians, not a median of per-iteration ratios; above 1 means ours took
    // longer.
    state.counters["ratio"] = median(ours) / median(floor);
    state.counters["arrays_MB"] = arrays / 1e6;
    state.counters["peak_MB"] = median(peak) / 1e6;
    // Peak growth over kept payload, so 1.5 means the peak rose half again above the arrays' size.
    state.counters["peak_ratio"] = median(peak) / arrays;
    state.counters["order_ms"] = median(order) * 1e3;
    state.counters["search_ms"] = median(search) * 1e3;
}

}  // namespace

int main(int argc, char** argv) {
    // In child mode this process runs one load and returns. Otherwise it makes the data if needed
    // and runs the benchmark, whose children re-enter here.
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return runChild(argv[2], argv[3]);
    const std::string path = benchFile();
    if (!std::filesystem::exists(path)) generate(path);
    // The path is bound as BM_LoadNvm's extra argument: five iterations of manual time, reported
    // in milliseconds.
    benchmark::RegisterBenchmark("nvm/5000cams_2Mpoints_8Mmeasurements", BM_LoadNvm, path)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
