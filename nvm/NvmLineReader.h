#pragma once
// Reads an NVM file line by line through a buffer that holds the longest line read so
// far (a point seen by hundreds of photographs makes a line of tens of kilobytes), so a
// line is bounded only by the file's size. A line feed ends a line and a carriage return
// before it is cut. A NUL byte or a carriage return elsewhere is refused, since such
// files are not NVM text (a file with carriage-return-only line ends would otherwise
// read as one long line).
#include <cstddef>
#include <memory>
#include <string_view>

enum class LineStatus { Line, End, NulByte, LoneReturn, ReadError };

class NvmLineReader {
public:
    // fd stays open; the caller closes it.
    explicit NvmLineReader(int fd);
    LineStatus next(std::string_view& line);
    // Lines handed out so far (1 for the first).
    unsigned lineNumber() const { return lines_; }
    // The system error text after ReadError.
    int readErrno() const { return errno_; }
    // Bytes the buffer holds now: it grows only for a line longer than itself.
    size_t bufferBytes() const { return capacity_; }

private:
    bool fill();
    void grow();
    LineStatus cut(const char* begin, const char* newline, std::string_view& line);

    static constexpr size_t kInitialBuffer = size_t{1} << 18;
    int fd_;
    std::unique_ptr<char[]> buffer_;
    size_t capacity_ = kInitialBuffer;
    size_t start_ = 0, end_ = 0;
    bool eof_ = false;
    int errno_ = 0;
    unsigned lines_ = 0;
};
