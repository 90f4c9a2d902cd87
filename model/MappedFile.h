#pragma once
// A file mapped whole and read-only, for the OFF and PLY readers. Only regular files
// open; an empty file opens and maps to nothing.
#include <cstddef>

class MappedFile {
public:
    explicit MappedFile(const char* name);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    const char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    int fd_ = -1;
    const char* data_ = nullptr;
    size_t size_ = 0;
};
