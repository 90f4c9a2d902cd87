#include "model/SafeWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on a chain of links

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string folderOf(const std::string& path) {
    const size_t cut = path.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string nameOf(const std::string& path) {
    const size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The file a save replaces: `path` with its symbolic links followed. Empty when the
// chain leads into /proc, whose links stand for open descriptors.
std::string followLinks(std::string path) {
    for (int i = 0; i < kMaxLinks; ++i) {
        if (startsWith(path, "/proc/")) return {};
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string link(size_t(info.st_size) + 256, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0) return path;
        link.resize(size_t(n));
        path = link[0] == '/' ? link : folderOf(path) + "/" + link;
    }
    return path;  // a loop: the open that follows says so
}

// A name no other save picks: the target's own, hidden, with a random tail.
std::string temporaryName(const std::string& target, unsigned attempt) {
    static unsigned counter = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long tail = (unsigned long)now.tv_nsec ^ ((unsigned long)::getpid() << 20) ^
                               (++counter * 2654435761u) ^ attempt;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%08lx~", tail & 0xFFFFFFFFul);
    // Within the longest name a folder takes (255 bytes).
    return folderOf(target) + "/." + nameOf(target).substr(0, 200) + suffix;
}

void syncFolder(const std::string& path) {
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the rename is done either way
    ::close(fd);
}

}  // namespace

SafeWrite::SafeWrite(const char* path) {
    open(path ? path : "");
    if (fd_ < 0) return;
    cookie_io_functions_t io{nullptr, &SafeWrite::writeBytes, nullptr, &SafeWrite::closeFile};
    file_ = ::fopencookie(this, "w", io);
    if (!file_) fail(errno);
}

SafeWrite::~SafeWrite() {
    if (file_) std::fclose(file_);
    else if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void SafeWrite::open(const char* path) {
    const std::string target = followLinks(path);
    struct stat info {};
    const bool exists = !target.empty() && ::stat(target.c_str(), &info) == 0;
    if (target.empty() || (exists && !S_ISREG(info.st_mode))) {
        openDirect(path);
        return;
    }
    target_ = target;
    if (openTemporary(target, exists ? int(info.st_mode & 07777) : -1)) return;
    const int refused = errno;
    // The folder will not take a new file; the old one may still take new content.
    if ((refused == EACCES || refused == EPERM) && exists && openDirect(path)) return;
    fail(refused);
}

bool SafeWrite::openTemporary(const std::string& target, int mode) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryName(target, attempt);
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno == EEXIST) continue;
        if (fd_ < 0) return false;
        temporary_ = name;
        // The umask shaped a new file's mode already; an old file's mode is kept as it was.
        if (mode >= 0) ::fchmod(fd_, mode_t(mode));
        return true;
    }
    return false;
}

bool SafeWrite::openDirect(const char* path) {
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) fail(errno);
    return fd_ >= 0;
}

void SafeWrite::fail(int error) {
    if (error_.empty()) error_ = std::strerror(error ? error : EIO);
}

ssize_t SafeWrite::writeBytes(void* self, const char* bytes, size_t count) {
    auto* w = static_cast<SafeWrite*>(self);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(w->fd_, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!w->writeError_) w->writeError_ = n < 0 ? errno : ENOSPC;
            return 0;  // the stream marks itself failed
        }
        done += size_t(n);
    }
    return ssize_t(count);
}

int SafeWrite::closeFile(void* self) {
    auto* w = static_cast<SafeWrite*>(self);
    const int result = ::close(w->fd_);
    w->fd_ = -1;
    return result;
}

bool SafeWrite::commit() {
    if (!file_) return false;
    std::FILE* f = file_;
    file_ = nullptr;
    if (std::fflush(f) != 0 || std::ferror(f)) fail(writeError_);
    // A regular file must be on the disk before its name moves; a FIFO cannot be synced.
    if (error_.empty() && !target_.empty() && ::fsync(fd_) != 0) fail(errno);
    if (std::fclose(f) != 0) fail(errno);
    if (!error_.empty() || temporary_.empty()) return error_.empty();
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail(errno);
        return false;
    }
    temporary_.clear();
    syncFolder(target_);
    return true;
}

bool writeFileSafely(const char* path, const void* bytes, size_t size, std::string& error) {
    SafeWrite out(path);
    if (out.file()) std::fwrite(bytes, 1, size, out.file());
    const bool ok = out.commit();
    error = out.error();
    return ok;
}
