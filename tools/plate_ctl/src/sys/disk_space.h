// The free space of the file system that a file is to be written on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace plate_ctl {

struct file_system_space {
    std::uint64_t free_bytes = 0;  // what an unprivileged writer may still use
    std::uint64_t id = 0;          // the same for two paths on one file system
};

// The space of the file system that `file` would be written on: that of the
// nearest existing directory above it (the file itself need not exist).
// Nothing when it cannot be told.
std::optional<file_system_space> space_for_file(const std::filesystem::path& file);

}  // namespace plate_ctl
