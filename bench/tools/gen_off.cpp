// Writes a large OFF file for the loader benchmarks.
//   gen_off cloud VERTICES OUT   COFF point cloud: "x y z r g b", no faces
//   gen_off mesh VERTICES OUT    OFF height-field mesh on a square grid, two triangles a cell
//   gen_off scan VERTICES OUT    OFF point cloud with positions only, as a plain scan comes,
//                                about a kilometre of passage whatever the count
// Coordinates carry six decimals, as the program's own writer puts them.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Out {
public:
    explicit Out(std::FILE* file) : file_(file), buffer_(1 << 20) {}
    ~Out() { flush(); }
    void text(const char* s) { bytes(s, std::strlen(s)); }
    void number(double v) {
        reserve(48);
        used_ = std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size(), v,
                              std::chars_format::fixed, 6)
                    .ptr -
                buffer_.data();
    }
    void number(uint64_t v) {
        reserve(24);
        used_ = std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size(), v).ptr -
                buffer_.data();
    }
    void put(char c) {
        reserve(1);
        buffer_[used_++] = c;
    }

private:
    void bytes(const char* s, size_t n) {
        reserve(n);
        std::memcpy(buffer_.data() + used_, s, n);
        used_ += n;
    }
    void reserve(size_t n) {
        if (used_ + n > buffer_.size()) flush();
    }
    void flush() {
        if (used_ && std::fwrite(buffer_.data(), 1, used_, file_) != used_) {
            std::perror("gen_off: write");
            std::exit(1);
        }
        used_ = 0;
    }
    std::FILE* file_;
    std::vector<char> buffer_;
    size_t used_ = 0;
};

// Small, fast and the same on every machine.
struct Random {
    uint64_t state = 0x9e3779b97f4a7c15ull;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    double unit() { return next() / 2147483648.0; }
};

// `step` is how far each point goes along the passage, in units of ten metres: the cloud
// keeps its fixed step (10 km of passage a million points), the scan spreads any count
// over about a kilometre, as a finer scan of the same passage would, so that it fits the
// perspective view's 10 km depth.
void writeCloud(Out& out, uint64_t vertices, bool colours, double step) {
    out.text(colours ? "COFF\n" : "OFF\n");
    out.number(vertices);
    out.text(" 0 0\n");
    Random random;
    for (uint64_t i = 0; i < vertices; ++i) {
        // Points on the wall of a winding passage of radius about 4 m.
        const double along = step * static_cast<double>(i) + random.unit() * 0.5;
        const double angle = random.unit() * 6.283185307179586;
        const double radius = 4.0 + random.unit() * 0.3;
        out.number(along * 10.0 + 30.0 * std::sin(along * 0.05));
        out.put(' ');
        out.number(radius * std::sin(angle) - 120.0);
        out.put(' ');
        out.number(radius * std::cos(angle) + 40.0 * std::cos(along * 0.03));
        for (int c = 0; colours && c < 3; ++c) {
            out.put(' ');
            out.number(uint64_t{random.next() % 256});
        }
        out.put('\n');
    }
}

void writeMesh(Out& out, uint64_t vertices) {
    const uint64_t side = std::max<uint64_t>(2, static_cast<uint64_t>(std::sqrt(double(vertices))));
    const uint64_t rows = std::max<uint64_t>(2, vertices / side);
    const uint64_t total = side * rows;
    const uint64_t faces = 2 * (side - 1) * (rows - 1);
    out.text("OFF\n");
    out.number(total);
    out.put(' ');
    out.number(faces);
    out.text(" 0\n");
    for (uint64_t r = 0; r < rows; ++r) {
        for (uint64_t c = 0; c < side; ++c) {
            out.number(0.05 * static_cast<double>(c));
            out.put(' ');
            out.number(0.05 * static_cast<double>(r));
            out.put(' ');
            out.number(2.0 * std::sin(0.01 * static_cast<double>(c)) *
                       std::cos(0.013 * static_cast<double>(r)));
            out.put('\n');
        }
    }
    for (uint64_t r = 0; r + 1 < rows; ++r) {
        for (uint64_t c = 0; c + 1 < side; ++c) {
            const uint64_t a = r * side + c;
            const uint64_t corner[2][3] = {{a, a + 1, a + side}, {a + 1, a + side + 1, a + side}};
            for (const auto& face : corner) {
                out.put('3');
                for (uint64_t index : face) {
                    out.put(' ');
                    out.number(index);
                }
                out.put('\n');
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc == 4 ? argv[1] : "";
    if (kind != "cloud" && kind != "mesh" && kind != "scan") {
        std::fprintf(stderr, "usage: gen_off cloud|mesh|scan VERTICES OUT\n");
        return 2;
    }
    const uint64_t vertices = std::strtoull(argv[2], nullptr, 10);
    std::FILE* file = std::fopen(argv[3], "wb");
    if (!file) {
        std::perror(argv[3]);
        return 1;
    }
    {
        Out out(file);
        if (kind != "mesh") {
            const bool scan = kind == "scan";
            writeCloud(out, vertices, !scan,
                       scan ? 100.0 / std::max(1.0, static_cast<double>(vertices)) : 0.001);
        } else {
            writeMesh(out, vertices);
        }
    }
    if (std::fclose(file) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
