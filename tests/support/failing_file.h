// A file whose reads fail part-way, as on a disk with a bad sector: a small
// FUSE file system of one file, served by a thread of the test process and
// mounted over an existing file (in the mount namespace of the test process).
// Linux only; the test process must be allowed to mount (root, or a user
// namespace that allows FUSE).
#pragma once

#include <filesystem>
#include <string>
#include <thread>

namespace plate_test {

class failing_file {
public:
    // Mounts the file system over `where`, which must be an existing regular
    // file. Reads give the bytes of `content` up to offset `good_bytes`; a
    // read from that offset on fails with EIO. The file's size is
    // content.size().
    failing_file(const std::filesystem::path& where, std::string content, std::size_t good_bytes);
    // Unmounts it (if still mounted) and stops the thread.
    ~failing_file();
    failing_file(const failing_file&) = delete;
    failing_file& operator=(const failing_file&) = delete;

    // Empty when mounted; otherwise why it could not be.
    const std::string& why() const { return why_; }

    // Unmounts it, leaving the file that was underneath.
    void unmount();

private:
    void serve();

    std::filesystem::path where_;
    std::string content_;
    std::size_t good_bytes_;
    int device_ = -1;
    bool mounted_ = false;
    std::string why_;
    std::thread server_;
};

}  // namespace plate_test
