#include "support/failing_file.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace plate_test {

failing_file::failing_file(const std::filesystem::path& where, std::string content,
                           std::size_t good_bytes)
    : where_(where), content_(std::move(content)), good_bytes_(good_bytes) {
    device_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device_ < 0) {
        why_ = std::string("cannot open /dev/fuse: ") + std::strerror(errno);
        return;
    }
    // The root of the file system is the one file, so it mounts over a file.
    const std::string options = "fd=" + std::to_string(device_) +
                                ",rootmode=100444,user_id=" + std::to_string(geteuid()) +
                                ",group_id=" + std::to_string(getegid()) + ",allow_other";
    if (mount("plate_test", where_.c_str(), "fuse.plate_test", MS_NOSUID | MS_NODEV,
              options.c_str()) != 0) {
        why_ = std::string("cannot mount a FUSE file system: ") + std::strerror(errno);
        close(device_);
        device_ = -1;
        return;
    }
    mounted_ = true;
    server_ = std::thread([this] { serve(); });
}

failing_file::~failing_file() {
    unmount();
    if (server_.joinable()) server_.join();
    if (device_ >= 0) close(device_);
}

void failing_file::unmount() {
    if (!mounted_) return;
    umount2(where_.c_str(), MNT_DETACH);
    mounted_ = false;
}

void failing_file::serve() {
    std::vector<char> request(FUSE_MIN_READ_BUFFER + 65536);
    for (;;) {
        const ssize_t got = read(device_, request.data(), request.size());
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ENOENT) continue;
            return;  // ENODEV: unmounted
        }
        if (static_cast<std::size_t>(got) < sizeof(fuse_in_header)) continue;
        fuse_in_header in;
        std::memcpy(&in, request.data(), sizeof in);
        const char* body = request.data() + sizeof in;

        std::vector<char> reply_body;
        int error = 0;
        const auto put = [&reply_body](const void* bytes, std::size_t size) {
            const char* from = static_cast<const char*>(bytes);
            reply_body.insert(reply_body.end(), from, from + size);
        };
        switch (in.opcode) {
            case FUSE_INIT: {
                fuse_init_in init;
                std::memcpy(&init, body, std::min(sizeof init, static_cast<std::size_t>(got) - sizeof in));
                fuse_init_out out{};
                out.major = FUSE_KERNEL_VERSION;
                out.minor = FUSE_KERNEL_MINOR_VERSION;
                out.max_readahead = init.max_readahead;
                out.max_write = 4096;
                put(&out, sizeof out);
                break;
            }
            case FUSE_GETATTR: {
                fuse_attr_out out{};
                out.attr_valid = 0;
                out.attr.ino = FUSE_ROOT_ID;
                out.attr.size = content_.size();
                out.attr.blocks = (content_.size() + 511) / 512;
                out.attr.mode = S_IFREG | 0444;
                out.attr.nlink = 1;
                out.attr.uid = geteuid();
                out.attr.gid = getegid();
                out.attr.blksize = 4096;
                put(&out, sizeof out);
                break;
            }
            case FUSE_OPEN: {
                fuse_open_out out{};
                // Every read comes here: no page cache, no read-ahead.
                out.open_flags = FOPEN_DIRECT_IO;
                put(&out, sizeof out);
                break;
            }
            case FUSE_READ: {
                fuse_read_in read_in;
                std::memcpy(&read_in, body, sizeof read_in);
                if (read_in.offset >= good_bytes_) {
                    error = EIO;
                } else {
                    const std::size_t end =
                        std::min<std::size_t>(good_bytes_, read_in.offset + read_in.size);
                    put(content_.data() + read_in.offset, end - read_in.offset);
                }
                break;
            }
            case FUSE_FLUSH:
            case FUSE_RELEASE:
            case FUSE_ACCESS:
                break;
            case FUSE_INTERRUPT:
            case FUSE_FORGET:
            case FUSE_BATCH_FORGET:
                continue;  // no reply
            case FUSE_DESTROY:
                break;
            default:
                error = ENOSYS;
                break;
        }
        fuse_out_header out{};
        out.unique = in.unique;
        out.error = -error;
        out.len = static_cast<std::uint32_t>(sizeof out + (error == 0 ? reply_body.size() : 0));
        std::vector<char> reply(sizeof out);
        std::memcpy(reply.data(), &out, sizeof out);
        if (error == 0) reply.insert(reply.end(), reply_body.begin(), reply_body.end());
        if (write(device_, reply.data(), reply.size()) < 0 && errno == ENODEV) return;
        if (in.opcode == FUSE_DESTROY) return;
    }
}

}  // namespace plate_test
