// The fuzz targets' working directory, where the solver finds its three files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Makes a fresh directory on the first call, in memory under /dev/shm where
// the machine has one (file writes dominate a run), else under $TMPDIR or
// /tmp, and enters it; removes it with everything in it when the process
// exits. The directory is made on the first input rather than when the fuzzer
// starts, and it is entered for each input and left after it, so that the
// fuzzer itself always works in the directory it was started in: relative
// corpus paths, the logs of -jobs and the inputs of -merge stay where they
// were named. The first call also replaces the solver's sleep with one that
// returns at once. Returns the directory's absolute path. Aborts on failure.
const std::string& enter_scratch_dir();

// Goes back to the directory the process worked in before the first
// enter_scratch_dir; does nothing before it.
void leave_scratch_dir();

// Enters the scratch directory for the life of the object.
struct in_scratch_dir {
    in_scratch_dir() : path(enter_scratch_dir()) {}
    ~in_scratch_dir() { leave_scratch_dir(); }
    in_scratch_dir(const in_scratch_dir&) = delete;
    in_scratch_dir& operator=(const in_scratch_dir&) = delete;
    const std::string& path;
};

// Writes `size` bytes as the whole of the file `name`. Aborts on failure.
void write_file(const char* name, const std::uint8_t* data, std::size_t size);
inline void write_file(const char* name, const std::string& bytes) {
    write_file(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
inline void write_input(const std::uint8_t* data, std::size_t size) {
    write_file("IN_FM.txt", data, size);
}

// The bytes of a regular file, and whether there is one under the name.
bool read_regular_file(const char* name, std::string& bytes);
