// velmo-jpeg2png IN.jpg OUT.png: decodes a photograph with the program's own JPEG
// decoder and writes what it got as a PNG, to compare with other decoders.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "jpeg/JpegDecoder.h"
#include "model/PngWriter.h"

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
    // Reads the whole file into memory; the extra parentheses keep this a variable definition
    // rather than a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    auto decoder = std::make_unique<JpegDecoder>();
    int result = decoder->decode(bytes.data(), bytes.size());
    // Printed before the result is checked, so a failed decode still reports what the decoder
    // recorded.
    std::printf("result %d, %ux%u, %u component%s\n", result, decoder->width, decoder->height,
                decoder->componentCount, decoder->componentCount == 1 ? "" : "s");
    // Exit status 1 covers open, decode and write failures; 2 is kept for usage errors.
    if (result != jpegOk) return 1;
    // Only three components count as colour; any other count is written through grey().
    const bool colour = decoder->componentCount == 3;
    std::string error;
    if (!savePng(argv[2], colour ? decoder->rgb : decoder->grey(), decoder->width, decoder->height,
                 colour ? PngPixels::Rgb : PngPixels::Grey, PngLayout::Smallest, error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return 0;
}
