#pragma once
// Saving without losing the old file. A save that fails part-way (a full disk, the
// file-size limit, an I/O error) must leave what was there before, so the bytes go to a
// temporary file beside the target (same folder: the rename stays on one file system),
// which is flushed, synced and renamed over the target only when every write succeeded.
// On failure the temporary file is removed and the old file is untouched.
// - The new file keeps the old one's permission bits; a new name gets 0666 less the umask.
// - A symbolic link is followed to the file it names, which is replaced; the link stays.
// - A target that exists and is not a regular file (a FIFO, a terminal, /dev/full) is
//   written directly, and so is a link into /proc (/dev/stdout, /dev/fd/N): it names an
//   open descriptor, not a file.
// - A folder that refuses new files while the old file itself is writable makes the save
//   write in place, as saves always did: it still works, without the guarantee.
// Limits: other hard links to the old file keep the old content; the new file belongs to
// whoever saves it.
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

class SafeWrite {
public:
    explicit SafeWrite(const char* path);
    // A write that was not committed is thrown away (the temporary file removed).
    ~SafeWrite();
    SafeWrite(const SafeWrite&) = delete;
    SafeWrite& operator=(const SafeWrite&) = delete;

    // The stream to write to, or null when the file could not be created (see error()).
    std::FILE* file() const { return file_; }
    // Ends the write: true when every byte reached the file and it has the target's name;
    // false with error() set otherwise, and the old file is as it was.
    bool commit();
    // Why the file could not be created or written, as the system says it ("No space left
    // on device"); empty while nothing failed.
    const std::string& error() const { return error_; }

private:
    static ssize_t writeBytes(void* self, const char* bytes, size_t count);
    static int closeFile(void* self);
    void open(const char* path);
    // `mode` is the old file's, or -1 for a new file.
    bool openTemporary(const std::string& target, int mode);
    bool openDirect(const char* path);
    void fail(int error);

    std::FILE* file_ = nullptr;
    int fd_ = -1;
    int writeError_ = 0;     // errno of the first failed write
    std::string temporary_;  // empty when writing directly
    std::string target_;
    std::string error_;
};

// The whole buffer as the file's new content (a PNG's bytes): true, or false with the
// reason in `error` and the old file kept.
bool writeFileSafely(const char* path, const void* bytes, size_t size, std::string& error);
