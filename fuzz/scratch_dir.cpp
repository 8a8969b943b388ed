#include "scratch_dir.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace {

std::string scratch;
int original_dir = -1;

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    return 0;
}

void remove_scratch() {
    if (scratch.empty()) return;
    // The directory itself last, after everything in it.
    if (original_dir < 0 || fchdir(original_dir) != 0) chdir("/");
    chmod(scratch.c_str(), 0700);
    nftw(scratch.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

bool usable_directory(const char* path) {
    struct stat status;
    return path != nullptr && *path == '/' && stat(path, &status) == 0 &&
           S_ISDIR(status.st_mode) && access(path, W_OK | X_OK) == 0;
}

}  // namespace

const std::string& enter_scratch_dir() {
    if (scratch.empty()) {
        original_dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const char* base = "/tmp";
        if (usable_directory("/dev/shm")) {
            base = "/dev/shm";
        } else if (usable_directory(std::getenv("TMPDIR"))) {
            base = std::getenv("TMPDIR");
        }
        std::string pattern = std::string(base) + "/plate_fuzz_XXXXXX";
        if (original_dir < 0 || mkdtemp(pattern.data()) == nullptr) {
            std::perror("plate fuzz: scratch directory");
            std::abort();
        }
        scratch = pattern;
        std::atexit(remove_scratch);
        platform_set_sleep([](int) {});
    }
    if (chdir(scratch.c_str()) != 0) {
        std::perror("plate fuzz: scratch directory");
        std::abort();
    }
    return scratch;
}

void leave_scratch_dir() {
    if (original_dir >= 0 && fchdir(original_dir) != 0) {
        std::perror("plate fuzz: working directory");
        std::abort();
    }
}

void write_file(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr || (size != 0 && std::fwrite(data, 1, size, file) != size) ||
        std::fclose(file) != 0) {
        std::perror(name);
        std::abort();
    }
}

bool read_regular_file(const char* name, std::string& bytes) {
    bytes.clear();
    struct stat status;
    if (stat(name, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) return false;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    std::fclose(file);
    return true;
}
