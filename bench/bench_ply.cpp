// Loading large PLY point clouds (1 M and 10 M vertices, binary and ASCII) into a model,
// against floors that only map the file and copy or parse its rows, with their layout
// known in advance, into freshly allocated flat records. Each floor is registered next
// to the matching load so that they alternate; run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving for stable ratios.
//
// The files are made by gen_ply (built next to this program) in $VELMO_PLY_BENCH_DIR,
// or /tmp/velmo-ply-bench, unless they are there already.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

namespace {

namespace fs = std::filesystem;

struct Mapped {
    const char* data = nullptr;
    size_t size = 0;
    explicit Mapped(const std::string& path) {
        int fd = ::open(path.c_str(), O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) std::abort();
        size = static_cast<size_t>(st.st_size);
        void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (p == MAP_FAILED) std::abort();
        madvise(p, size, MADV_SEQUENTIAL);
        data = static_cast<const char*>(p);
    }
    ~Mapped() { munmap(const_cast<char*>(data), size); }
};

// The floors know the file: one vertex element of x y z nx ny nz (float) red green blue.
size_t dataStart(const Mapped& m, size_t& count) {
    const char* e = static_cast<const char*>(memmem(m.data, m.size, "element vertex ", 15));
    count = std::strtoull(e + 15, nullptr, 10);
    const char* end = static_cast<const char*>(memmem(m.data, m.size, "end_header\n", 11));
    return end + 11 - m.data;
}

void floorBinary(benchmark::State& state, std::string path) {
    for (auto _ : state) {
        Mapped m(path);
        size_t n;
        const char* row = m.data + dataStart(m, n);
        auto* records = static_cast<VertexRecord*>(std::calloc(n, sizeof(VertexRecord)));
        for (size_t i = 0; i < n; ++i, row += 27) {
            std::memcpy(&records[i].x, row, 24);
            std::memcpy(&records[i].r, row + 24, 3);
        }
        benchmark::DoNotOptimize(records);
        benchmark::ClobberMemory();
        std::free(records);
    }
}

void floorAscii(benchmark::State& state, std::string path) {
    for (auto _ : state) {
        Mapped m(path);
        size_t n;
        const char* p = m.data + dataStart(m, n);
        const char* end = m.data + m.size;
        auto* records = static_cast<VertexRecord*>(std::calloc(n, sizeof(VertexRecord)));
        auto skip = [&] {
            while (p < end && (*p == ' ' || *p == '\n')) ++p;
        };
        for (size_t i = 0; i < n; ++i) {
            float* f = &records[i].x;
            for (int k = 0; k < 6; ++k) {
                skip();
                p = std::from_chars(p, end, f[k]).ptr;
            }
            uint8_t* c = &records[i].r;
            for (int k = 0; k < 3; ++k) {
                skip();
                p = std::from_chars(p, end, c[k]).ptr;
            }
        }
        benchmark::DoNotOptimize(records);
        benchmark::ClobberMemory();
        std::free(records);
    }
}

void loadModel(benchmark::State& state, std::string path) {
    NullRenderer renderer;
    for (auto _ : state) {
        velModel model(&renderer);
        if (!model.loadFile(path.c_str(), false, nullptr)) {
            state.SkipWithError(lastError());
            break;
        }
        benchmark::DoNotOptimize(model.vertices);
        benchmark::ClobberMemory();
    }
}

std::string ensureFile(const fs::path& dir, uint64_t count, const char* format) {
    std::string name = "cloud_" + std::to_string(count / 1000000) + "M_" + format + ".ply";
    fs::path path = dir / name;
    if (!fs::exists(path)) {
        fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "gen_ply";
        std::string cmd = "'" + tool.string() + "' '" + path.string() + "' " +
                          std::to_string(count) + " " + format;
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "cannot make %s with %s\n", path.c_str(), tool.c_str());
            std::exit(1);
        }
    }
    return path.string();
}

}  // namespace

int main(int argc, char** argv) {
    const char* where = std::getenv("VELMO_PLY_BENCH_DIR");
    fs::path dir = where ? where : "/tmp/velmo-ply-bench";
    fs::create_directories(dir);
    for (uint64_t count : {1000000ull, 10000000ull}) {
        for (const char* format : {"binary", "ascii"}) {
            std::string path = ensureFile(dir, count, format);
            std::string tag = std::string(format) + "/" + std::to_string(count / 1000000) + "M";
            bool binary = std::strcmp(format, "binary") == 0;
            benchmark::RegisterBenchmark(("floor/" + tag).c_str(),
                                         binary ? floorBinary : floorAscii, path)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("velmo/" + tag).c_str(), loadModel, path)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
