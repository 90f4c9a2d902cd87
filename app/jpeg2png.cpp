// velmo-jpeg2png IN.jpg OUT.png: decodes a photograph with the program's own JPEG
// decoder and writes what it got as a PNG, to compare with other decoders.
#include <lodepng.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "nvm/JpegDecoder.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmo-jpeg2png IN.jpg OUT.png\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    auto decoder = std::make_unique<JpegDecoder>();
    int result = decoder->decode(bytes.data(), bytes.size());
    std::printf("result %d, %ux%u, %u component%s\n", result, decoder->width, decoder->height,
                decoder->componentCount, decoder->componentCount == 1 ? "" : "s");
    if (result != jpegOk) return 1;
    unsigned error =
        decoder->componentCount == 3
            ? lodepng::encode(argv[2], decoder->rgb, decoder->width, decoder->height, LCT_RGB, 8)
            : lodepng::encode(argv[2], decoder->grey(), decoder->width, decoder->height, LCT_GREY,
                              8);
    if (error) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[2], lodepng_error_text(error));
        return 1;
    }
    return 0;
}
