#include "nvm/NvmLineReader.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

NvmLineReader::NvmLineReader(int fd) : fd_(fd), buffer_(new char[kBuffer]) {}

// Moves the unread rest to the front and reads more after it. False at end or error.
bool NvmLineReader::fill() {
    if (eof_) return false;
    std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.get() + end_, kBuffer - end_);
        if (got > 0) {
            end_ += static_cast<size_t>(got);
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) errno_ = errno;
        eof_ = true;
        return false;
    }
}

LineStatus NvmLineReader::cut(const char* begin, const char* stop, std::string_view& line) {
    size_t length = static_cast<size_t>(stop - begin);
    if (length > 0 && begin[length - 1] == '\r') --length;
    ++lines_;
    if (length > kMaxLine) return LineStatus::TooLong;
    if (std::memchr(begin, '\r', length)) return LineStatus::LoneReturn;
    if (std::memchr(begin, '\0', length)) return LineStatus::NulByte;
    line = std::string_view(begin, length);
    return LineStatus::Line;
}

LineStatus NvmLineReader::next(std::string_view& line) {
    size_t searched = start_;
    for (;;) {
        const char* base = buffer_.get();
        const void* lf = std::memchr(base + searched, '\n', end_ - searched);
        if (lf) {
            const char* newline = static_cast<const char*>(lf);
            const char* begin = base + start_;
            start_ = static_cast<size_t>(newline - base) + 1;
            return cut(begin, newline, line);
        }
        if (end_ - start_ > kMaxLine + 1) {
            // Report the lone carriage return rather than the length it causes.
            ++lines_;
            const bool cr = std::memchr(base + start_, '\r', kMaxLine + 1) != nullptr;
            return cr ? LineStatus::LoneReturn : LineStatus::TooLong;
        }
        searched = end_ - start_;
        if (!fill()) {
            if (errno_) return LineStatus::ReadError;
            if (start_ == end_) return LineStatus::End;
            const char* begin = buffer_.get() + start_;
            start_ = end_;
            return cut(begin, buffer_.get() + end_, line);
        }
        searched += start_;
    }
}
