// Lock files, opened and tested without waiting. Both of a directory's lock
// files (plate_ctl's own and the solver's) are flock(2) locks on a regular
// file. Anything else under the name (a directory, a FIFO, a device) is no
// lock file: its open could wait for a FIFO's other end, or a read of it
// never end, so the open does not wait, and what it opens is refused unless
// it is a regular file.
#pragma once

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>

namespace plate_ctl {

enum class lock_file_use {
    look,  // never created
    take,  // created when absent; where this user may not write it, it still
           // locks, but names nobody
};

// A lock file opened without waiting (O_NONBLOCK, O_NOCTTY, O_CLOEXEC) and
// kept open only when it is a regular file. Either way the descriptor kept,
// the one the lock is taken on, reads only: flock(2) locks through it as
// through any other (a write lock of fcntl would need it open for writing),
// and a file held open for writing would keep its file system from being
// remounted read-only while a command holds the lock or waits for it. What
// is written into the file goes through another descriptor, opened for the
// write alone.
class lock_file {
public:
    lock_file(const std::filesystem::path& file, lock_file_use use);
    ~lock_file();
    lock_file(const lock_file&) = delete;
    lock_file& operator=(const lock_file&) = delete;

    // Whether a regular file is open.
    bool is_open() const { return fd_ >= 0; }
    // No file under the name (only when looking).
    bool absent() const { return error_ == ENOENT; }
    // What the name holds instead of a regular file ("a directory", "a FIFO",
    // "a character device"...), or "" when it holds one or could not be
    // opened for another reason.
    const std::string& not_regular() const { return not_regular_; }
    // The errno of a failed open, 0 when the file is open or not regular.
    int error() const { return error_; }

    // Tries the lock without waiting (calls cut short by a signal are made
    // again). A lock held elsewhere is `held`; a file system without locks,
    // `failed` with errno set.
    enum class attempt { taken, held, failed };
    attempt try_lock(bool exclusive);
    // Lets go of a lock taken (the file stays open).
    void unlock();

    // Up to `size` bytes from the start of the file ("" on failure).
    std::string head(std::size_t size) const;
    // Empties the file and writes `bytes` at its start, through a descriptor
    // opened for that alone; false when it cannot (this user may not write
    // the file, or another file has taken its name).
    bool replace_contents(const std::string& bytes);
    // Empties the file; false when it cannot.
    bool empty_contents();

    void close();

private:
    std::filesystem::path path_;
    int fd_ = -1;
    int error_ = 0;
    std::string not_regular_;
};

// A lock file as others see it: nobody holds its lock, someone does, or no
// lock can be told (no file, no regular file, no lock on its file system).
enum class lock_state { absent, free, held, not_regular, unknown };

struct lock_reading {
    lock_state state = lock_state::absent;
    std::string not_regular;  // what the name holds, for not_regular
    std::string head;         // the file's first bytes, where it was opened
};

// Looks at the lock of `file`: tries a shared lock without waiting and lets
// go of it at once, then reads up to `head_size` bytes from the file's start.
lock_reading probe_lock(const std::filesystem::path& file, std::size_t head_size);

}  // namespace plate_ctl
