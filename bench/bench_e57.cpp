// Loading a 10 M point E57 scan into a model, against a floor that knows the file's layout
// (one scan, eight bit-packed fields, as gen_e57 writes it): it gathers each field's
// bytestream from the packets and unpacks the coordinates and colours into freshly
// allocated flat records, with no checksums, no pose and no origin. The two alternate;
// run with --benchmark_repetitions and --benchmark_enable_random_interleaving.
//
// The file is made by gen_e57 (built next to this program) in $VELMO_E57_BENCH_DIR, or
// /tmp/velmo-e57-bench, unless it is there already.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ProcStatus.h"
#include "engine/MessageLog.h"
#include "model/E57Pages.h"
#include "model/MappedFile.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kBits[8] = {21, 21, 21, 8, 8, 8, 11, 2};

uint64_t field(const uint8_t* bytes, uint64_t bit, unsigned bits) {
    uint64_t v;
    std::memcpy(&v, bytes + (bit >> 3), 8);
    return (v >> (bit & 7)) & ((uint64_t(1) << bits) - 1);
}

// Each field's stream, gathered from the packets of the one section at offset 48.
std::vector<std::vector<uint8_t>> gatherStreams(const uint8_t* data, size_t size) {
    e57::Pages pages(data, size);
    uint8_t head[32];
    pages.read(48, head, 32);
    uint64_t length, at;
    std::memcpy(&length, head + 8, 8);
    std::memcpy(&at, head + 16, 8);
    const uint64_t end = e57::logicalOf(48) + length;
    std::vector<std::vector<uint8_t>> streams(8);
    for (auto& s : streams) s.reserve(length);
    std::vector<uint8_t> packet;
    for (uint64_t pos = e57::logicalOf(at); pos + 4 <= end;) {
        uint8_t h[4];
        pages.read(e57::physicalOf(pos), h, 4);
        const size_t n = size_t(h[2] | h[3] << 8) + 1;
        packet.resize(n);
        pages.read(e57::physicalOf(pos), packet.data(), n);
        pos += n;
        if (h[0] != 1) continue;
        size_t from = 6 + 16;
        for (size_t f = 0; f < 8; ++f) {
            const size_t bytes = size_t(packet[6 + 2 * f] | packet[7 + 2 * f] << 8);
            streams[f].insert(streams[f].end(), packet.begin() + long(from),
                              packet.begin() + long(from + bytes));
            from += bytes;
        }
    }
    for (auto& s : streams) s.resize(s.size() + 8, 0);
    return streams;
}

void floorLoad(benchmark::State& state, std::string path) {
    for (auto _ : state) {
        MappedFile file(path.c_str());
        const auto streams =
            gatherStreams(reinterpret_cast<const uint8_t*>(file.data()), file.size());
        const size_t n = (streams[7].size() - 8) * 4;  // 2-bit states: four a byte
        auto* records = static_cast<VertexRecord*>(std::calloc(n, sizeof(VertexRecord)));
        size_t kept = 0;
        for (size_t i = 0; i < n; ++i) {
            if (field(streams[7].data(), 2 * i, 2)) continue;
            VertexRecord& r = records[kept++];
            float* xyz = &r.x;
            for (int k = 0; k < 3; ++k)
                xyz[k] = float(
                    double(int64_t(field(streams[size_t(k)].data(), 21 * i, 21)) - 1000000) * 1e-4);
            r.r = uint8_t(streams[3][i]);
            r.g = uint8_t(streams[4][i]);
            r.b = uint8_t(streams[5][i]);
        }
        benchmark::DoNotOptimize(records);
        benchmark::ClobberMemory();
        std::free(records);
    }
}

void loadModel(benchmark::State& state, std::string path) {
    for (auto _ : state) {
        NullRenderer renderer;  // each load chooses the scene origin anew
        velModel model(&renderer);
        if (!model.loadFile(path.c_str(), false, nullptr)) {
            state.SkipWithError(lastError());
            break;
        }
        benchmark::DoNotOptimize(model.vertices);
        benchmark::ClobberMemory();
    }
    state.counters["peak_MB"] = double(statusKb("VmHWM")) / 1024.0;
}

std::string ensureFile(const fs::path& dir, uint64_t count) {
    const fs::path path = dir / ("scan_" + std::to_string(count / 1000000) + "M.e57");
    if (!fs::exists(path)) {
        const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "gen_e57";
        const std::string cmd =
            "'" + tool.string() + "' '" + path.string() + "' " + std::to_string(count);
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "cannot make %s with %s\n", path.c_str(), tool.c_str());
            std::exit(1);
        }
    }
    return path.string();
}

}  // namespace

int main(int argc, char** argv) {
    const char* where = std::getenv("VELMO_E57_BENCH_DIR");
    const fs::path dir = where ? where : "/tmp/velmo-e57-bench";
    fs::create_directories(dir);
    const std::string path = ensureFile(dir, 10000000);
    benchmark::RegisterBenchmark("floor/10M", floorLoad, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("velmo/10M", loadModel, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
