#pragma once
// Reads an NVM file line by line through a fixed buffer, so that memory does not grow
// with the file. Lines hold at most 2047 characters (line ends not counted); a line
// feed ends a line and a carriage return before it is cut. A longer line, a NUL byte or
// a carriage return elsewhere is refused, since such files are not NVM text (a file
// with carriage-return-only line ends would otherwise read as one long line).
#include <cstddef>
#include <memory>
#include <string_view>

enum class LineStatus { Line, End, TooLong, NulByte, LoneReturn, ReadError };

class NvmLineReader {
public:
    static constexpr size_t kMaxLine = 2047;

    // fd stays open; the caller closes it.
    explicit NvmLineReader(int fd);
    LineStatus next(std::string_view& line);
    // Lines handed out so far (1 for the first).
    unsigned lineNumber() const { return lines_; }
    // The system error text after ReadError.
    int readErrno() const { return errno_; }

private:
    bool fill();
    LineStatus cut(const char* begin, const char* newline, std::string_view& line);

    static constexpr size_t kBuffer = size_t{1} << 18;
    int fd_;
    std::unique_ptr<char[]> buffer_;
    size_t start_ = 0, end_ = 0;
    bool eof_ = false;
    int errno_ = 0;
    unsigned lines_ = 0;
};
