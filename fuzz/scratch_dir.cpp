#include "scratch_dir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "job/platform.h"

namespace {

std::string scratch;

void remove_scratch() {
    if (scratch.empty()) return;
    for (const char* name : {"IN_FM.txt", "OUT_M.xls", "flag.txt"})
        std::remove((scratch + "/" + name).c_str());
    rmdir(scratch.c_str());
}

}  // namespace

void enter_scratch_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/plate_fuzz_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        std::perror("plate fuzz: scratch directory");
        std::abort();
    }
    scratch = pattern;
    std::atexit(remove_scratch);
    platform_set_sleep([](int) {});
}

void write_input(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen("IN_FM.txt", "wb");
    if (file == nullptr || (size != 0 && std::fwrite(data, 1, size, file) != size) ||
        std::fclose(file) != 0) {
        std::perror("plate fuzz: IN_FM.txt");
        std::abort();
    }
}
