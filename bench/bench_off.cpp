// OFF loading speed and memory against a floor. Every timed load runs in a fresh
// process (this program started again with --child), so each one pays for fresh memory
// the same way; ours and the floor alternate within one run and report medians.
//
// The floor maps the file and parses it with std::from_chars on one thread into freshly
// allocated flat records (28-byte vertices, a flag byte per vertex, 12-byte faces): the
// least any loader producing the model's arrays has to do.
//
// Files: $VELMO_OFF_BENCH_DIR (default /tmp/velmo-off-bench) holding cloud_1M.off,
// mesh_1M.off, cloud_10M.off and mesh_10M.off from bench/tools/gen_off (scripts/bench-off
// makes them).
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
#include <string>
#include <vector>

#include "bench/ProcStatus.h"
#include "engine/MessageLog.h"
#include "model/ModelReaders.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

// Times loadModelFile on OFF files against a floor parser, each load in a child spawned from this
// program's own executable with --child. The parent reads each child's one-line report through a
// pipe. Before every spawn the parent reads the whole file, so both loaders start from the page
// cache. BM_LoadOff runs ours then the floor on each iteration and turns the medians of time and
// peak growth into counters. main registers four file cases, each with its own iteration count.
extern char** environ;

namespace {

// --- the floor -------------------------------------------------------------------------

const char* skipSpace(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    // Newlines are not skipped here, so a field that starts on the next line fails to parse. Each
    // record's values must sit on one line, and only nextLine moves between lines.
    return p;
}

template <typename T>
const char* field(const char* p, const char* end, T& value) {
    p = skipSpace(p, end);
    auto [next, error] = std::from_chars(p, end, value);
    // Returns nullptr on a parse error or an out-of-range value, which every caller turns into a 0
    // result.
    return error == std::errc() ? next : nullptr;
}

const char* nextLine(const char* p, const char* end) {
    const char* feed = static_cast<const char*>(std::memchr(p, '\n', end - p));
    // Returns end when no newline remains, so a last line without one still ends the scan.
    return feed ? feed + 1 : end;
}

// Loads the file into fresh arrays; returns the bytes of those arrays, 0 on a fault.
size_t floorLoad(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) return 0;
    const size_t size = static_cast<size_t>(info.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) return 0;
    const char* p = static_cast<const char*>(mapped);
    const char* end = p + size;
    // Only the first four bytes decide colour parsing: COFF vertices carry three colour values
    // after the coordinates, plain OFF vertices carry none.
    const bool colours = std::strncmp(p, "COFF", 4) == 0;
    // The keyword line is skipped. The next line gives the vertex and face counts, and nextLine
    // drops anything after them.
    p = nextLine(p, end);
    uint32_t v = 0, f = 0;
    if (!(p = field(p, end, v)) || !(p = field(p, end, f))) return 0;
    p = nextLine(p, end);
    // The +1 makes each request at least one byte, for example for a file with no faces. The
    // arrays stay allocated, like our loader's model.
    auto* vertices = static_cast<VertexRecord*>(std::malloc(size_t{v} * sizeof(VertexRecord) + 1));
    auto* flags = static_cast<uint8_t*>(std::malloc(size_t{v} + 1));
    auto* faces = static_cast<FaceRecord*>(std::malloc(size_t{f} * sizeof(FaceRecord) + 1));
    for (uint32_t i = 0; i < v; ++i) {
        VertexRecord& r = vertices[i];
        if (!(p = field(p, end, r.x)) || !(p = field(p, end, r.y)) || !(p = field(p, end, r.z)))
            return 0;
        if (colours) {
            unsigned c[3];
            for (unsigned& x : c) {
                if (!(p = field(p, end, x))) return 0;
            }
            r.r = static_cast<uint8_t>(c[0]);
            r.g = static_cast<uint8_t>(c[1]);
            r.b = static_cast<uint8_t>(c[2]);
        }
        // Writing spare and the flag touches every record and flag page, so they all count in the
        // resident peak.
        r.spare = 0;
        flags[i] = 0;
        // nextLine drops any values after those parsed on the line.
        p = nextLine(p, end);
    }
    for (uint32_t i = 0; i < f; ++i) {
        unsigned n = 0;
        FaceRecord& r = faces[i];
        // Only triangles are accepted. Any other vertex count, or any index at or past v, fails
        // the load, so "4 0 1 2 3" returns 0.
        if (!(p = field(p, end, n)) || n != 3 || !(p = field(p, end, r.a)) ||
            !(p = field(p, end, r.b)) || !(p = field(p, end, r.c)) || r.a >= v || r.b >= v ||
            r.c >= v) {
            return 0;
        }
        p = nextLine(p, end);
    }
    benchmark::DoNotOptimize(vertices);
    benchmark::DoNotOptimize(faces);
    benchmark::DoNotOptimize(flags);
    // The same formula runChild uses for our model, so arrays_MB and peak/arrays compare alike.
    // With 28-byte vertices, 1,000,000 vertices and no faces give 29,000,000 bytes.
    return size_t{v} * (sizeof(VertexRecord) + 1) + size_t{f} * sizeof(FaceRecord);
}

// --- one load in this process, reported on stdout ---------------------------------------

int runChild(const char* which, const char* path) {
    // The baseline is taken before the load, so peak growth leaves out what the process held at
    // start.
    const long baseline = statusKb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    size_t arrays = 0;
    if (std::strcmp(which, "floor") == 0) {
        arrays = floorLoad(path);
    } else {
        // Static, so the renderer outlives the model, which is never freed.
        static NullRenderer renderer;
        auto* model = new velModel(&renderer);  // kept: freeing is not part of the load
        if (loadModelFile(*model, path, false, nullptr)) {
            arrays = size_t{model->vertexCount} * (sizeof(VertexRecord) + 1) +
                     size_t{model->faceCount} * sizeof(FaceRecord);
        } else {
            std::fprintf(stderr, "%s\n", lastError());
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A fault gives 0 and exit code 1, and the parent then stops the whole benchmark.
    if (arrays == 0) return 1;
    // The fields are seconds, peak growth in KiB, anonymous resident KiB and array bytes. The
    // parent parses all four but keeps no anonymous figure.
    std::printf("%.6f %ld %ld %zu\n", seconds, statusKb("VmHWM") - baseline, statusKb("RssAnon"),
                arrays);
    return 0;
}

struct ChildResult {
    double seconds = 0;
    double peakBytes = 0;  // growth of the peak resident set during the load
    double arrayBytes = 0;
};

// Reads the file once, untimed, so that both loaders find it in the page cache.
void warmUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    // Static, so the 1 MiB buffer is not on the stack and is shared by every call.
    static char buffer[1 << 20];
    while (::read(fd, buffer, sizeof buffer) > 0) {}
    ::close(fd);
}

// Warms the cache, spawns /proc/self/exe --child which path with stdout on a pipe, and reads at
// most 255 bytes so text stays NUL-terminated. Then it waits and parses.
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
    // With no child the read end is closed here. On the other path, reads end at EOF because the
    // parent's write end is already closed.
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
    long peakKb = 0, anonKb = 0;
    size_t arrays = 0;
    // A nonzero exit, such as runChild's 1 on a fault, or a report with fewer than four fields
    // rejects the sample.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text, "%lf %ld %ld %zu", &result.seconds, &peakKb, &anonKb, &arrays) != 4) {
        return false;
    }
    result.peakBytes = static_cast<double>(peakKb) * 1024.0;
    result.arrayBytes = static_cast<double>(arrays);
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Sorts a copy and averages the two middle values for an even count, so {2, 4, 5, 8} gives
    // 4.5.
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::string benchDir() {
    const char* dir = std::getenv("VELMO_OFF_BENCH_DIR");
    return dir ? dir : "/tmp/velmo-off-bench";
}

// Skips with an error before any child runs when the file is absent. Otherwise each iteration runs
// ours then the floor, and manual time reports our load's seconds.
void BM_LoadOff(benchmark::State& state, const char* file, double vertices) {
    const std::string path = benchDir() + "/" + file;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        state.SkipWithError(("missing " + path + ": run scripts/bench-off").c_str());
        return;
    }
    std::vector<double> ours, floor, peak, floorPeak;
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
        floorPeak.push_back(b.peakBytes);
        arrays = a.arrayBytes;
    }
    // Throughput divides the file size and the given vertex count by our median, so 40 MB loaded
    // in 0.2 s is 200 MB/s.
    const double mb = static_cast<double>(info.st_size) / 1e6;
    const double oursMedian = median(ours), floorMedian = median(floor);
    state.counters["ours_s"] = oursMedian;
    state.counters["floor_s"] = floorMedian;
    state.counters["ratio"] = oursMedian / floorMedian;
    state.counters["MB/s"] = mb / oursMedian;
    state.counters["Mvert/s"] = vertices / 1e6 / oursMedian;
    state.counters["arrays_MB"] = arrays / 1e6;
    state.counters["peak_MB"] = median(peak) / 1e6;
    state.counters["floor_peak_MB"] = median(floorPeak) / 1e6;
    // Values above 1 mean the peak rose past the bytes of the kept arrays; 1.2 means 20% more.
    state.counters["peak/arrays"] = median(peak) / arrays;
}

}  // namespace

int main(int argc, char** argv) {
    // In child mode this process runs one load and exits. Otherwise it registers the four cases,
    // the 10M files with 5 iterations instead of 7.
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return runChild(argv[2], argv[3]);
    const struct {
        const char* name;
        const char* file;
        double vertices;
        int iterations;
    } cases[] = {
        {"cloud_1M", "cloud_1M.off", 1e6, 7},
        {"mesh_1M", "mesh_1M.off", 1e6, 7},
        {"cloud_10M", "cloud_10M.off", 1e7, 5},
        {"mesh_10M", "mesh_10M.off", 1e7, 5},
    };
    for (const auto& c : cases) {
        benchmark::RegisterBenchmark(c.name, BM_LoadOff, c.file, c.vertices)
            ->UseManualTime()
            ->Iterations(c.iterations)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
