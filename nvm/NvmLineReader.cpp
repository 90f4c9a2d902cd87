#include "nvm/NvmLineReader.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

NvmLineReader::NvmLineReader(int fd) : fd_(fd), buffer_(new char[kInitialBuffer]) {}

// Doubles the buffer, keeping the unread rest; only a line that fills the whole buffer
// asks for it, so the buffer never exceeds twice the longest line (and the file).
void NvmLineReader::grow() {
    std::unique_ptr<char[]> bigger(new char[capacity_ * 2]);
    std::memcpy(bigger.get(), buffer_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    buffer_ = std::move(bigger);
    capacity_ *= 2;
}

// Moves the unread rest to the front (or grows the buffer when the rest fills it) and
// reads more after it. False at end or error.
bool NvmLineReader::fill() {
    if (eof_) return false;
    if (start_ == 0 && end_ == capacity_) grow();
    std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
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
    if (std::memchr(begin, '\r', length)) return LineStatus::LoneReturn;
    if (std::memchr(begin, '\0', length)) return LineStatus::NulByte;
    line = std::string_view(begin, length);
    return LineStatus::Line;
}

LineStatus NvmLineReader::next(std::string_view& line) {
    // Offset from start_ up to which the unread rest has no line feed.
    size_t searched = 0;
    for (;;) {
        const char* base = buffer_.get() + start_;
        const void* lf = std::memchr(base + searched, '\n', end_ - start_ - searched);
        if (lf) {
            const char* newline = static_cast<const char*>(lf);
            start_ = static_cast<size_t>(newline - buffer_.get()) + 1;
            return cut(base, newline, line);
        }
        searched = end_ - start_;
        if (!fill()) {
            if (errno_) return LineStatus::ReadError;
            if (start_ == end_) return LineStatus::End;
            const char* begin = buffer_.get() + start_;
            start_ = end_;
            return cut(begin, buffer_.get() + end_, line);
        }
    }
}
