// Colour-file reader on arbitrary bytes: the first byte picks the options, the rest is
// the file. The vertex count is small so that many lines name vertices beyond it. Any
// outcome but a crash or a bad access is fine; marks may only use their two bits, the
// applied count never exceeds the number of lines, and only a NUL byte stops the reading.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/MessageLog.h"
#include "model/ColorFile.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullRenderer renderer;
    if (size == 0) return 0;
    const unsigned options = data[0] & 7u;
    std::vector<char> text(data + 1, data + size);
    velModel model(&renderer);
    model.resizeBuffers(37, 0);
    for (uint32_t i = 0; i < model.vertexCount; ++i) model.vertexFlags[i] = uint8_t(i & 3);

    std::FILE* file = fmemopen(text.empty() ? nullptr : text.data(), text.size(), "r");
    if (!file) return 0;
    bool binary = false;
    const uint32_t applied = applyColorStream(model, file, options, &binary);
    std::fclose(file);
    bool hasNul = false;
    for (char c : text) hasNul |= c == 0;
    if (binary && !hasNul) std::abort();  // reading stops at a NUL byte only

    size_t lines = 1;
    for (char c : text) lines += (c == '\n');
    if (applied > text.size() / 7 + lines) std::abort();  // at least "0 0 0 0" per line
    for (uint32_t i = 0; i < model.vertexCount; ++i)
        if (model.vertexFlags[i] & ~3u) std::abort();

    // The line parser on its own, on the same bytes as one zero-terminated line.
    text.push_back(0);
    ColorLine line;
    parseColorLine(text.data(), line);
    resetLog();
    return 0;
}
