// Files written whole or not at all: every way of writing one, against a
// writer that gives up, a file size limit, a full disk and names that hold
// no regular file.
#include "sys/atomic_file.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ctl_test_support.h"
#include "sys/ctl_error.h"

namespace fs = std::filesystem;
using ctl_test::contains;
using ctl_test::entries;
using ctl_test::read_file;
using ctl_test::write_file;
using plate_ctl::ctl_error;

namespace {

const std::string older = "the older file, which must survive\n";

// Each way of writing, given the bytes to write and whether the writer gives
// up once they are written. A writer by name checks its own writes, as
// libxlsxwriter's workbook_close does, and throws when they failed.
struct way {
    const char* name;
    void (*write)(const fs::path& file, const std::string& bytes, bool give_up);
};

[[noreturn]] void give_up_now() { throw ctl_error(plate_ctl::exit_usage, "the writer gave up"); }

const way ways[] = {
    {"Bytes",
     [](const fs::path& file, const std::string& bytes, bool give_up) {
         if (give_up) {
             // A whole string cannot stop half-way: its writer fails before.
             plate_ctl::write_file_atomically(file, [&](std::FILE* out) {
                 std::fwrite(bytes.data(), 1, bytes.size(), out);
                 give_up_now();
             });
         }
         plate_ctl::write_file_atomically(file, bytes);
     }},
    {"Stream",
     [](const fs::path& file, const std::string& bytes, bool give_up) {
         plate_ctl::write_file_atomically(file, [&](std::FILE* out) {
             // Row by row, as a CSV writer does.
             for (std::size_t at = 0; at < bytes.size(); at += 100)
                 std::fputs(bytes.substr(at, 100).c_str(), out);
             if (give_up) give_up_now();
         });
     }},
    {"Chunks",
     [](const fs::path& file, const std::string& bytes, bool give_up) {
         plate_ctl::write_file_atomically_in_chunks(file, [&](const plate_ctl::chunk_sink& put) {
             for (std::size_t at = 0; at < bytes.size(); at += 1000)
                 put(bytes.data() + at, std::min<std::size_t>(1000, bytes.size() - at));
             if (give_up) give_up_now();
         });
     }},
    {"Named",
     [](const fs::path& file, const std::string& bytes, bool give_up) {
         plate_ctl::write_named_file_atomically(file, [&](const fs::path& temporary) {
             std::FILE* out = std::fopen(temporary.c_str(), "wb");
             ASSERT_NE(nullptr, out);
             const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
             const bool closed = std::fclose(out) == 0;
             if (!written || !closed) throw ctl_error(plate_ctl::exit_failed, "the write failed");
             if (give_up) give_up_now();
         });
     }},
};

std::string payload(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < size; ++i) bytes += std::to_string(i) + "\t0.000000\r\n";
    bytes.resize(size);
    return bytes;
}

class AtomicFile : public ::testing::TestWithParam<way> {
protected:
    fs::path file() const { return dir_ / "table.csv"; }
    void write(const std::string& bytes, bool give_up = false) const {
        GetParam().write(file(), bytes, give_up);
    }
    // Nothing but the file itself, if anything: no temporary file is left.
    void expect_only(const std::vector<std::string>& names) const {
        EXPECT_EQ(names, entries(dir_.path()));
    }
    ctl_test::temp_dir dir_;
};

TEST_P(AtomicFile, WritesTheWholeFileAndLeavesNothingElse) {
    const std::string bytes = payload(100000);
    write(bytes);
    EXPECT_EQ(bytes, read_file(file()));
    expect_only({"table.csv"});
}

TEST_P(AtomicFile, ReplacesAnOlderFileKeepingItsPermissions) {
    write_file(file(), older);
    ASSERT_EQ(0, chmod(file().c_str(), 0640));
    write("new\n");
    EXPECT_EQ("new\n", read_file(file()));
    struct stat status;
    ASSERT_EQ(0, stat(file().c_str(), &status));
    EXPECT_EQ(0640u, status.st_mode & 0777);
    expect_only({"table.csv"});
}

TEST_P(AtomicFile, AWriterThatGivesUpLeavesTheOlderFileAndItsErrorStands) {
    write_file(file(), older);
    try {
        write(payload(50000), true);
        FAIL() << "no failure";
    } catch (const ctl_error& error) {
        EXPECT_EQ(plate_ctl::exit_usage, error.status());
        EXPECT_STREQ("the writer gave up", error.what());
    }
    EXPECT_EQ(older, read_file(file()));
    expect_only({"table.csv"});

    fs::remove(file());
    EXPECT_THROW(write(payload(50000), true), ctl_error);
    expect_only({});
}

// The file size limit of this process, lowered for the life of the object
// with SIGXFSZ ignored, so that a write past it fails with EFBIG as a write
// to a full disk fails with ENOSPC.
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) {
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~file_size_limit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    bool set() const { return set_; }

private:
    rlimit previous_{};
    void (*previous_handler_)(int) = nullptr;
    bool set_ = false;
};

TEST_P(AtomicFile, AWriteBeyondTheFileSizeLimitLeavesNoFileAndKeepsTheOlderOne) {
    write_file(file(), older);
    for (bool keep_older : {true, false}) {
        SCOPED_TRACE(keep_older ? "over an older file" : "where there was none");
        if (!keep_older) fs::remove(file());
        {
            file_size_limit limit(16384);
            ASSERT_TRUE(limit.set());
            EXPECT_THROW(write(payload(200000)), ctl_error);
        }
        if (keep_older) {
            EXPECT_EQ(older, read_file(file()));
            expect_only({"table.csv"});
        } else {
            expect_only({});
        }
    }
}

// A disk that is really full: a 64 KiB tmpfs over the directory, in a private
// mount namespace of this test process.
TEST_P(AtomicFile, AFullDiskLeavesNoFileAndKeepsTheOlderOne) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here: " << std::strerror(errno);
    if (mount("plate_ctl_test", dir_.path().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
    write_file(file(), older);
    try {
        write(payload(200000));
        ADD_FAILURE() << "a write to a full disk succeeded";
    } catch (const ctl_error& error) {
        if (std::string(GetParam().name) != "Named") {
            EXPECT_TRUE(contains(error.what(), "No space left on device")) << error.what();
            EXPECT_TRUE(contains(error.what(), "table.csv was left as it was")) << error.what();
        }
    }
    EXPECT_EQ(older, read_file(file()));
    expect_only({"table.csv"});
    // The space is whole again: the next write succeeds.
    write("new\n");
    EXPECT_EQ("new\n", read_file(file()));
    umount2(dir_.path().c_str(), MNT_DETACH);
}

TEST_P(AtomicFile, ADirectoryUnderTheNameIsAFailureAndStaysAsItIs) {
    fs::create_directory(file());
    write_file(file() / "inside", "x");
    EXPECT_THROW(write("new\n"), ctl_error);
    EXPECT_EQ("x", read_file(file() / "inside"));
    expect_only({"table.csv"});
}

TEST_P(AtomicFile, ALinkToAFileIsFollowedAndKept) {
    write_file(dir_ / "real.csv", older);
    fs::create_symlink("real.csv", file());
    write("new\n");
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ("new\n", read_file(dir_ / "real.csv"));
    expect_only({"real.csv", "table.csv"});
}

// A FIFO cannot be replaced: its reader gets the bytes as they are written.
TEST_P(AtomicFile, AFifoUnderTheNameGetsTheBytes) {
    ASSERT_EQ(0, mkfifo(file().c_str(), 0600));
    const std::string bytes = payload(100000);
    std::string got;
    std::thread reader([&] {
        std::ifstream in(file(), std::ios::binary);
        got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    write(bytes);
    reader.join();
    EXPECT_EQ(bytes, got);
    EXPECT_EQ(fs::file_type::fifo, fs::symlink_status(file()).type());
}

INSTANTIATE_TEST_SUITE_P(Ways, AtomicFile, ::testing::ValuesIn(ways),
                         [](const ::testing::TestParamInfo<way>& info) {
                             return std::string(info.param.name);
                         });

// The writer by name serves libxlsxwriter: a workbook made under the
// temporary name ends up under the file's name, over an older one.
TEST(AtomicWorkbook, AWorkbookMadeUnderTheTemporaryNameEndsUpUnderItsOwn) {
    ctl_test::temp_dir dir;
    const fs::path book = dir / "results.xlsx";
    write_file(book, older);
    plate_ctl::write_named_file_atomically(book, [](const fs::path& temporary) {
        lxw_workbook* workbook = workbook_new(temporary.c_str());
        if (workbook == nullptr) throw ctl_error(plate_ctl::exit_failed, "no workbook");
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
        for (int row = 0; row < 100; ++row) worksheet_write_number(sheet, row, 0, row * 0.5, nullptr);
        if (workbook_close(workbook) != LXW_NO_ERROR)
            throw ctl_error(plate_ctl::exit_failed, "the workbook could not be written");
    });
    const std::string bytes = read_file(book);
    EXPECT_EQ("PK", bytes.substr(0, 2)) << "not a workbook";
    EXPECT_EQ(std::vector<std::string>{"results.xlsx"}, entries(dir.path()));
}

}  // namespace
