#include "nvm/JpegHeaderProbe.h"

#include <cstdio>
#include <memory>

#include "model/DataFile.h"

namespace {

// Frame headers: C0-CF except DHT (C4), JPG (C8) and DAC (CC).
bool isFrameHeader(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length: TEM and RST0-RST7.
bool standsAlone(int marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// Where the bytes come from: a file read in order, or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual int byte() = 0;  // -1 at the end
    virtual bool skip(long count) = 0;
};

class FileSource final : public ByteSource {
public:
    explicit FileSource(std::FILE* f) : f_(f) {}
    int byte() override { return std::getc(f_); }
    bool skip(long count) override { return std::fseek(f_, count, SEEK_CUR) == 0; }

private:
    std::FILE* f_;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* bytes, size_t length) : p_(bytes), end_(bytes + length) {}
    int byte() override { return p_ < end_ ? *p_++ : -1; }
    bool skip(long count) override {
        if (count < 0 || size_t(count) > size_t(end_ - p_)) return false;
        p_ += count;
        return true;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

int word(ByteSource& in) {
    const int hi = in.byte(), lo = in.byte();
    return hi < 0 || lo < 0 ? -1 : hi << 8 | lo;
}

// The next marker code after any fill bytes (0xFF runs); -1 when the bytes there are
// no marker.
int nextMarker(ByteSource& in) {
    if (in.byte() != 0xFF) return -1;
    int code = in.byte();
    while (code == 0xFF) code = in.byte();
    return code;
}

bool readFrameSize(ByteSource& in, JpegFrameSize& size) {
    if (word(in) < 8 || in.byte() < 0) return false;  // length, sample precision
    const int height = word(in), width = word(in);
    if (height <= 0 || width <= 0) return false;
    size.width = unsigned(width);
    size.height = unsigned(height);
    return true;
}

bool probe(ByteSource& in, JpegFrameSize& size) {
    if (in.byte() != 0xFF || in.byte() != 0xD8) return false;
    for (;;) {
        const int marker = nextMarker(in);
        if (marker < 0 || marker == 0xD9 || marker == 0xDA) return false;  // EOI, SOS
        if (isFrameHeader(marker)) return readFrameSize(in, size);
        if (standsAlone(marker)) continue;
        const int length = word(in);
        if (length < 2 || !in.skip(length - 2)) return false;
    }
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool probeJpegSize(const char* path, JpegFrameSize& size) {
    if (isSpecialFile(path)) return false;  // a FIFO would block the open
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return false;
    FileSource in(file.get());
    JpegFrameSize found;
    if (!probe(in, found)) return false;
    size = found;
    return true;
}

bool probeJpegSize(const uint8_t* bytes, size_t length, JpegFrameSize& size) {
    MemorySource in(bytes, length);
    JpegFrameSize found;
    if (!probe(in, found)) return false;
    size = found;
    return true;
}
