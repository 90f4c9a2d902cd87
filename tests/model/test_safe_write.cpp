// The safe save: the new content appears whole under the old name or not at all, with
// the old file's mode, through symbolic links, and directly into FIFOs and devices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "model/SafeWrite.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t entries(const ScratchDir& dir) {
    return size_t(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()));
}

unsigned modeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(SafeWrite, ReplacesTheOldFileKeepingItsModeAndLeavesNothingBehind) {
    ScratchDir dir;
    const std::string path = dir.write("cave.off", "old content");
    chmod(path.c_str(), 0640);
    // A mode other than the default, so that keeping it shows in the check below.
    std::string error;
    ASSERT_TRUE(writeFileSafely(path.c_str(), "new", 3, error)) << error;
    EXPECT_EQ(readAll(path), "new");
    EXPECT_EQ(modeOf(path), 0640u);
    // The folder's entries are counted so that a temporary file left next to the target would show
    // as an extra one.
    EXPECT_EQ(entries(dir), 1u) << "no temporary file is left";

    // A new name gets the usual mode: 0666 less the umask.
    const mode_t mask = umask(022);
    ASSERT_TRUE(writeFileSafely(dir.file("new.png").c_str(), "png", 3, error)) << error;
    umask(mask);
    EXPECT_EQ(modeOf(dir.file("new.png")), 0644u);
}

TEST(SafeWrite, AnUncommittedOrFailedWriteKeepsTheOldFile) {
    ScratchDir dir;
    const std::string path = dir.write("cave.off", "old content");
    {
        SafeWrite out(path.c_str());
        ASSERT_NE(out.file(), nullptr) << out.error();
        std::fputs("half of the new", out.file());
        // Flushing pushes the text out of the stdio buffer, so the check below passes because
        // nothing was committed, not because the bytes were still held in memory.
        std::fflush(out.file());
        EXPECT_EQ(readAll(path), "old content") << "nothing shows before the commit";
    }
    // Leaving the scope without a commit must drop the temporary file as well as the new text.
    EXPECT_EQ(readAll(path), "old content");
    EXPECT_EQ(entries(dir), 1u);

    std::string error;
    EXPECT_FALSE(writeFileSafely(dir.file("no/such/folder/x.png").c_str(), "x", 1, error));
    // The error text is the system's message for ENOENT.
    EXPECT_EQ(error, "No such file or directory");
}

TEST(SafeWrite, WritesThroughASymbolicLinkToItsTarget) {
    ScratchDir dir;
    fs::create_directory(dir.path / "data");
    const std::string target = dir.write("data/cave.off", "old");
    chmod(target.c_str(), 0600);
    const std::string link = dir.file("latest.off");
    // The relative target is resolved from the link's folder, giving data/cave.off.
    ASSERT_EQ(symlink("data/cave.off", link.c_str()), 0);
    std::string error;
    ASSERT_TRUE(writeFileSafely(link.c_str(), "new", 3, error)) << error;
    // The link itself is not replaced by a regular file: the target gets the content and keeps its
    // 0600 mode.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readAll(target), "new");
    EXPECT_EQ(modeOf(target), 0600u);
    // Only the data folder and the link are there, so no temporary file is left beside either.
    EXPECT_EQ(entries(dir), 2u);

    // A dangling link makes its target.
    ASSERT_EQ(symlink("data/later.off", dir.file("next.off").c_str()), 0);
    ASSERT_TRUE(writeFileSafely(dir.file("next.off").c_str(), "made", 4, error)) << error;
    EXPECT_EQ(readAll(dir.file("data/later.off")), "made");
}

TEST(SafeWrite, FifosAndDevicesAreWrittenDirectly) {
    ScratchDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    // Opening a FIFO for reading blocks until a writer opens it, so the reader runs on its own
    // thread and reads until the writer closes its end.
    std::thread reader([&] { got = readAll(fifo); });
    std::string error;
    EXPECT_TRUE(writeFileSafely(fifo.c_str(), "through", 7, error)) << error;
    reader.join();
    EXPECT_EQ(got, "through");
    EXPECT_TRUE(fs::is_fifo(fifo));

    // Writes to /dev/full fail with ENOSPC; the check is skipped where that device cannot be
    // written.
    if (access("/dev/full", W_OK) == 0) {
        std::string big(1 << 16, 'x');  // more than the stream holds back
        EXPECT_FALSE(writeFileSafely("/dev/full", big.data(), big.size(), error));
        EXPECT_EQ(error, "No space left on device");
        // A single byte stays in the stream's buffer, so the failure appears only at the final
        // flush, and it must still be reported.
        EXPECT_FALSE(writeFileSafely("/dev/full", "x", 1, error)) << "also when only the "
                                                                     "last flush fails";
    }
}

}  // namespace
