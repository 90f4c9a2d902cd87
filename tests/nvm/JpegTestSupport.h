#pragma once
// Helpers for the JPEG tests: files, netpbm images, libjpeg-turbo's command-line tools
// as the reference decoder and encoder, and image comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "jpeg/JpegDecoder.h"
#include "jpeg/JpegSimd.h"
#include "support/ScratchDir.h"

namespace jpegtest {

inline std::string dataPath(const std::string& name) {
    return std::string(VELMO_TEST_DATA) + "/jpeg/" + name;
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh folder, one per call, removed with everything in it when the test program
// ends (suites share theirs across tests, so no single test can remove it).
inline std::string makeTempDir() {
    static std::vector<std::unique_ptr<ScratchDir>> made;
    made.push_back(std::make_unique<ScratchDir>());
    return made.back()->path.string();
}

// While it lives, the decoder runs its portable kernels instead of the vector ones.
struct PortableKernels {
    bool was = jpegAvx2Enabled();
    PortableKernels() { jpegEnableAvx2(false); }
    ~PortableKernels() { jpegEnableAvx2(was); }
    PortableKernels(const PortableKernels&) = delete;
    PortableKernels& operator=(const PortableKernels&) = delete;
};

// The kernel paths this processor can run: the vector one (when it has it) and the
// portable one.
inline std::vector<bool> kernelPaths() {
    if (jpegAvx2Enabled()) return {true, false};
    return {false};
}

// 8-bit netpbm image: 1 channel (P5) or 3 channels (P6).
struct Image {
    unsigned width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
};

inline Image parsePnm(const std::vector<uint8_t>& b) {
    Image img;
    size_t pos = 0;
    auto token = [&]() {
        std::string t;
        while (pos < b.size()) {
            if (b[pos] == '#') {
                while (pos < b.size() && b[pos] != '\n') ++pos;
            } else if (isspace(b[pos])) {
                if (!t.empty()) break;
                ++pos;
            } else {
                t += char(b[pos++]);
            }
        }
        return t;
    };
    std::string magic = token();
    if (magic != "P5" && magic != "P6") return img;
    unsigned w = static_cast<unsigned>(std::stoul(token()));
    unsigned h = static_cast<unsigned>(std::stoul(token()));
    if (std::stoul(token()) != 255) return img;
    ++pos;  // the single whitespace before the samples
    unsigned ch = magic == "P6" ? 3 : 1;
    if (b.size() < pos + size_t(w) * h * ch) return img;
    img.width = w;
    img.height = h;
    img.channels = ch;
    img.pixels.assign(b.begin() + long(pos), b.begin() + long(pos + size_t(w) * h * ch));
    return img;
}

inline void writePnm(const std::string& path, const Image& img) {
    std::string header = std::string(img.channels == 3 ? "P6" : "P5") + "\n" +
                         std::to_string(img.width) + " " + std::to_string(img.height) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), img.pixels.begin(), img.pixels.end());
    writeFile(path, bytes);
}

inline Image crop(const Image& src, unsigned x0, unsigned y0, unsigned w, unsigned h) {
    Image out{w, h, src.channels, {}};
    for (unsigned y = 0; y < h; ++y) {
        const uint8_t* row = src.pixels.data() + (size_t(y0 + y) * src.width + x0) * src.channels;
        out.pixels.insert(out.pixels.end(), row, row + size_t(w) * src.channels);
    }
    return out;
}

inline std::vector<uint8_t> runAndCapture(const std::string& command) {
    std::vector<uint8_t> out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.insert(out.end(), buf, buf + n);
    pclose(pipe);
    return out;
}

// libjpeg-turbo's own decode (accurate integer IDCT, its default upsampling).
inline Image djpeg(const std::string& jpegPath) {
    return parsePnm(runAndCapture("djpeg -dct int -pnm '" + jpegPath + "' 2>/dev/null"));
}

// Encodes a netpbm file with cjpeg and the given options; returns the JPEG path.
inline std::string cjpeg(const std::string& pnmPath, const std::string& options,
                         const std::string& outPath) {
    std::string cmd = "cjpeg " + options + " -outfile '" + outPath + "' '" + pnmPath + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return outPath;
}

struct Difference {
    double psnr = 0;  // over all samples; infinity when identical
    int maxDiff = 0;  // largest difference of one sample
};

inline Difference compare(const uint8_t* a, const uint8_t* b, size_t n) {
    Difference d;
    double sq = 0;
    for (size_t i = 0; i < n; ++i) {
        int e = int(a[i]) - int(b[i]);
        sq += double(e) * e;
        d.maxDiff = std::max(d.maxDiff, std::abs(e));
    }
    d.psnr = sq == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * double(n) / sq);
    return d;
}

// Decodes with our decoder; the image's samples, grey or RGB.
inline Image decodeOurs(const std::vector<uint8_t>& bytes, int* result = nullptr) {
    auto d = std::make_unique<JpegDecoder>();
    int r = d->decode(bytes.data(), bytes.size());
    if (result) *result = r;
    Image img;
    if (r != jpegOk) return img;
    img.width = d->width;
    img.height = d->height;
    img.channels = d->componentCount;
    const uint8_t* src = d->componentCount == 3 ? d->rgb : d->grey();
    img.pixels.assign(src, src + size_t(img.width) * img.height * img.channels);
    return img;
}

}  // namespace jpegtest
