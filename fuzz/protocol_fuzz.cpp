// libFuzzer target: the flag-file protocol. The fuzzer's bytes play the
// controlling program: `job_loop` runs for real, and every time it sleeps (a
// polling period, or a pause between the tries of an open) the sleep consumes
// the next bytes as one move: a flag code, a parameter file (built as in
// parameter_file.h), or a file fault on "flag.txt", "IN_FM.txt" or
// "OUT_M.xls" (the file removed, a directory in its place, the file made
// unwritable, the directory locked against new and removed files, the disk
// full after a few bytes more), or the fault healed. When the bytes run out the faults are healed and "Z" is
// written, until the loop returns.
//
// Checked at every sleep, against what the controlling side itself wrote:
// - the solver writes nothing into the flag but a single "0" or "2", a "0"
//   only in a pass that read "3" and a "2" only in a pass that read "1";
// - a "2" stands over that job's complete table, byte for byte the table of
//   the same job run in-process without any fault from the same record, or
//   over no table at all: when the parameters could not be read, or when a
//   fault on the table or its directory kept it from being written;
// - a "1" or "3" goes unanswered only while a fault hinders the files;
// - after every job the record is the same as after the fault-free job, so
//   that a boundary type that continues from the previous job continues from
//   the same place however the files misbehaved;
// - the loop returns only after a pass that read "Z", and a pass that read
//   "Z" does nothing but sleep.
//
// Run as root, the target sets aside the capabilities that let root write
// any file while the loop runs, so that an unwritable file is one here too. A
// full disk is a limit on the size of the files the process writes, set only
// while the solver runs.
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "byte_source.h"
#include "input/read_parameters.h"
#include "job/job_loop.h"
#include "job/job_sequence.h"
#include "job/plate_job.h"
#include "parameter_file.h"
#include "platform/platform.h"
#include "scratch_dir.h"
#include "table_shape.h"

namespace {

// Short jobs (up to about 300 steps): the protocol, not the arithmetic, is
// under test, and each job runs twice.
constexpr step_setting protocol_jobs{0, 30, true};

// ---- file permissions as an ordinary user has them ------------------------

__user_cap_data_struct saved_capabilities[2];
bool capabilities_dropped = false;

void drop_file_capabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (syscall(SYS_capget, &header, saved_capabilities) != 0) return;
    __user_cap_data_struct reduced[2];
    std::memcpy(reduced, saved_capabilities, sizeof reduced);
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) |
                              (1u << CAP_FOWNER));
    capabilities_dropped = syscall(SYS_capset, &header, reduced) == 0;
}

void restore_file_capabilities() {
    if (!capabilities_dropped) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    syscall(SYS_capset, &header, saved_capabilities);
    capabilities_dropped = false;
}

// ---- a full disk ---------------------------------------------------------------

// Writes that would make a file larger than the limit fail (EFBIG), as they
// would fail on a full disk (ENOSPC), after the bytes that still fit.
rlimit unlimited_size{};
bool disk_limited = false;

void lift_disk_limit() {
    if (!disk_limited) return;
    setrlimit(RLIMIT_FSIZE, &unlimited_size);
    disk_limited = false;
}

void apply_disk_limit(rlim_t bytes) {
    rlimit limited = unlimited_size;
    limited.rlim_cur = bytes;
    disk_limited = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

void undo_process_changes() {
    lift_disk_limit();
    restore_file_capabilities();
}

[[noreturn]] void fail(const char* what) { fuzz_fail(what); }

// PLATE_FUZZ_TRACE=1 prints every move and every answer, to read a replay by.
const bool tracing = std::getenv("PLATE_FUZZ_TRACE") != nullptr;
void trace(const char* what, const std::string& detail = std::string()) {
    if (!tracing) return;
    std::fprintf(stderr, "  %s", what);
    for (const char c : detail) {
        if (c >= 0x20 && c < 0x7F) {
            std::fputc(c, stderr);
        } else {
            std::fprintf(stderr, "\\x%02X", static_cast<unsigned char>(c));
        }
    }
    std::fputc('\n', stderr);
}

// ---- the controlling side's files and faults -------------------------------

enum file_index { flag_file, input_file, table_file, file_count };
const char* const file_names[file_count] = {"flag.txt", "IN_FM.txt", "OUT_M.xls"};
enum class fault { none, directory, unwritable };

struct world {
    std::string work_dir, reference_dir;
    fault faults[file_count] = {};
    bool dir_locked = false;
    // The bytes a file may still grow to, while the disk is full.
    std::optional<rlim_t> disk_room;
    // The flag as the controlling side last saw or wrote it; nullopt when no
    // regular file holds the name.
    std::optional<std::string> flag_known;

    // The pass under way: the flag code it read, the parameters it could
    // read, and what has happened in it.
    int offered = '0';
    bool input_readable = false;
    std::string input;
    bool flag_hindered = false, table_hindered = false;
    bool answered = false, reset_answered = false;
    int sleeps_in_pass = 0;
    bool must_return = false;
    int finishing_sleeps = 0;

    // The fault-free run of the same jobs: its record, and the table of the
    // job of this pass.
    plate_job_record shadow{};
    bool reference_done = false, in_reference = false;
    std::string reference_table;

    byte_source* source = nullptr;
};
world w;

std::optional<std::string> regular_content(const char* name) {
    std::string bytes;
    if (!read_regular_file(name, bytes)) return std::nullopt;
    return bytes;
}

// The controlling side's own writes reach a locked directory too.
template <typename F>
void unlocked(F&& action) {
    if (w.dir_locked) chmod(w.work_dir.c_str(), 0700);
    action();
    if (w.dir_locked) chmod(w.work_dir.c_str(), 0500);
}

void clear_name(const char* name) {
    if (rmdir(name) != 0) unlink(name);
}

void heal(int file) {
    const char* name = file_names[file];
    if (w.faults[file] == fault::directory) {
        unlocked([&] { rmdir(name); });
        if (file == flag_file) w.flag_known = std::nullopt;
    } else if (w.faults[file] == fault::unwritable) {
        chmod(name, 0644);
    }
    w.faults[file] = fault::none;
}

void heal_all() {
    trace("all healed");
    for (int file = 0; file < file_count; ++file) heal(file);
    if (w.dir_locked) chmod(w.work_dir.c_str(), 0700);
    w.dir_locked = false;
    w.disk_room = std::nullopt;
}

void write_flag_code(const std::string& code) {
    trace("flag <- ", code);
    heal(flag_file);
    unlocked([&] { write_file("flag.txt", code); });
    w.flag_known = code;
}

void write_parameters(const std::string& bytes) {
    trace("parameters written");
    heal(input_file);
    unlocked([&] { write_file("IN_FM.txt", bytes); });
}

void remove_file(int file) {
    trace("removed ", file_names[file]);
    unlocked([&] { clear_name(file_names[file]); });
    w.faults[file] = fault::none;
    if (file == flag_file) w.flag_known = std::nullopt;
}

void make_directory(int file) {
    trace("a directory as ", file_names[file]);
    unlocked([&] {
        clear_name(file_names[file]);
        mkdir(file_names[file], 0700);
    });
    w.faults[file] = fault::directory;
    if (file == flag_file) w.flag_known = std::nullopt;
}

void make_unwritable(int file) {
    trace("unwritable ", file_names[file]);
    const char* name = file_names[file];
    if (w.faults[file] == fault::directory) heal(file);
    struct stat status;
    if (stat(name, &status) != 0) {
        unlocked([&] { write_file(name, std::string()); });
        if (file == flag_file) w.flag_known = std::string();
    }
    chmod(name, 0444);
    w.faults[file] = fault::unwritable;
}

// A flag code of the controlling side. Its first byte is never "0" or "2",
// the solver's own answers, so that every answer shows as a change.
std::string flag_code(byte_source& source) {
    switch (source.below(16)) {
        case 0: case 1: case 2: return "1";
        case 3: return "1\r\n";
        case 4: return "10";
        case 5: case 6: return "3";
        case 7: return "3\n";
        // A stop only now and then, so that most inputs play long sessions.
        case 8: return source.below(4) == 0 ? "Z" : "z";
        case 9: return "Zq";
        case 10: return "";
        case 11: return " 1";
        case 12: return "\xEF\xBB\xBF" "1";
        case 13: return "\xFF";
        default: {
            char c = static_cast<char>(source.byte());
            if (c == '0' || c == '2') c = '1';
            return std::string(1, c);
        }
    }
}

void file_fault(byte_source& source) {
    const int file = static_cast<int>(source.below(file_count));
    switch (source.below(3)) {
        case 0: remove_file(file); break;
        case 1: make_directory(file); break;
        default: make_unwritable(file); break;
    }
}

void heal_one(byte_source& source) {
    const std::uint32_t which = source.below(file_count + 2);
    if (which < file_count) {
        heal(static_cast<int>(which));
    } else if (which == file_count) {
        trace("disk has room again");
        w.disk_room = std::nullopt;
    } else if (w.dir_locked) {
        chmod(w.work_dir.c_str(), 0700);
        w.dir_locked = false;
    }
}

// The limit counts from the start of a file, where a full disk counts only
// new blocks: a limit of 0 would refuse even the overwriting of a file's first
// byte, which a full disk allows, so the least room is one byte.
void fill_disk(byte_source& source) {
    const rlim_t rooms[] = {1, 60, 400, 4000};
    w.disk_room = rooms[source.below(4)];
    trace("disk full after bytes: ", std::to_string(*w.disk_room));
}

// ---- the fault-free run of the same job ------------------------------------

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_record(const plate_job_record& a, const plate_job_record& b) {
    return a.load_type == b.load_type && a.boundary_type == b.boundary_type &&
           a.interval_count == b.interval_count &&
           same_bits(a.elastic_modulus, b.elastic_modulus) &&
           same_bits(a.poisson_ratio, b.poisson_ratio) && same_bits(a.thickness, b.thickness) &&
           same_bits(a.load, b.load) && same_bits(a.start_radius, b.start_radius) &&
           same_bits(a.end_radius, b.end_radius) && same_bits(a.pi, b.pi) &&
           same_bits(a.step, b.step) && same_bits(a.rigidity, b.rigidity) &&
           same_bits(a.radius, b.radius) && same_bits(a.state[0], b.state[0]) &&
           same_bits(a.state[1], b.state[1]) && same_bits(a.state[2], b.state[2]) &&
           same_bits(a.moment, b.moment) && same_bits(a.stress, b.stress) &&
           same_bits(a.pitch_error, b.pitch_error);
}

// Runs the job of this pass in the reference directory, from the record the
// fault-free run holds, on the parameters the pass could read.
void ensure_reference() {
    if (w.reference_done) return;
    w.reference_done = true;
    const plate_job_record live = plate_job;
    plate_job = w.shadow;
    w.in_reference = true;
    if (chdir(w.reference_dir.c_str()) != 0) fail("cannot enter the reference directory");
    if (w.input_readable) {
        write_file("IN_FM.txt", w.input);
    } else {
        std::remove("IN_FM.txt");
    }
    std::remove("OUT_M.xls");
    if (!run_job()) fail("the fault-free job did not vouch for its table");
    if (w.input_readable) {
        if (!read_regular_file("OUT_M.xls", w.reference_table))
            fail("the fault-free job wrote no table");
        const std::int32_t steps = step_count_for(plate_job.interval_count);
        if (steps > most_steps(protocol_jobs)) fail("a file asks for more steps than its setting");
        check_table_shape(w.reference_table, steps);
        count_job(steps);
    }
    w.shadow = plate_job;
    plate_job = live;
    if (chdir(w.work_dir.c_str()) != 0) fail("cannot enter the work directory");
    w.in_reference = false;
}

// A "2" has just appeared: the job of this pass has returned.
void check_answer() {
    ensure_reference();
    std::string table;
    const bool table_exists = read_regular_file("OUT_M.xls", table);
    if (!w.input_readable) {
        if (table_exists && !table.empty())
            fail("a 2 over a table, although the parameters could not be read");
    } else if (table_exists) {
        if (table != w.reference_table) fail("a 2 over a table that is not this job's");
    } else if (!w.table_hindered) {
        fail("a 2 with no table, although nothing kept the table from being written");
    }
}

// ---- the sleeps --------------------------------------------------------------

void observe_solver() {
    const std::optional<std::string> now = regular_content("flag.txt");
    if (now == w.flag_known) return;
    if (!now || now->size() != 1 || ((*now)[0] != '0' && (*now)[0] != '2'))
        fail("the flag changed into something else than a single 0 or 2");
    if ((*now)[0] == '2') {
        if (w.offered != '1') fail("a 2 in a pass that read no 1");
        if (w.answered) fail("a job answered twice");
        check_answer();
        w.answered = true;
    } else {
        if (w.offered != '3') fail("a 0 in a pass that read no 3");
        w.reset_answered = true;
    }
    trace("solver wrote ", *now);
    w.flag_known = now;
}

void end_pass() {
    if (w.offered == '1') {
        ensure_reference();
        if (!same_record(plate_job, w.shadow))
            fail("the record ended otherwise than after the same job without faults");
        if (!w.answered && !w.flag_hindered && !w.table_hindered)
            fail("a 1 went unanswered, although nothing hindered the files");
    } else if (w.offered == '3') {
        if (!w.reset_answered && !w.flag_hindered)
            fail("a 3 went unanswered, although nothing hindered the flag");
    } else if (w.offered == 'Z') {
        if (w.sleeps_in_pass != 1) fail("a pass that read Z did more than sleep");
        w.must_return = true;
    }
}

void start_pass() {
    const std::optional<std::string> flag = regular_content("flag.txt");
    w.offered = flag && !flag->empty() ? static_cast<unsigned char>((*flag)[0]) : -1;
    w.input_readable = read_regular_file("IN_FM.txt", w.input);
    w.flag_hindered = w.faults[flag_file] != fault::none || w.dir_locked || w.disk_room;
    w.table_hindered = w.faults[table_file] != fault::none || w.dir_locked || w.disk_room;
    w.answered = w.reset_answered = w.reference_done = false;
    w.sleeps_in_pass = 0;
    trace(w.input_readable ? "next pass reads the flag " : "next pass (parameters unreadable) reads the flag ",
          w.offered < 0 ? std::string("<none>") : std::string(1, static_cast<char>(w.offered)));
}

void finish() {
    if (++w.finishing_sleeps > 50) fail("the loop does not stop at Z");
    heal_all();
    if (!w.flag_known || w.flag_known->empty() || (*w.flag_known)[0] != 'Z')
        write_flag_code("Z");
}

void act(bool between_passes) {
    byte_source& source = *w.source;
    if (source.empty()) return finish();
    if (between_passes) {
        switch (source.below(16)) {
            case 0: case 1: case 2: case 3:
                write_flag_code(flag_code(source));
                // A request the solver can read but not answer.
                if (source.below(4) == 0) make_unwritable(flag_file);
                break;
            case 4: case 5: write_parameters(make_parameter_file(source, protocol_jobs)); break;
            case 6: case 7:
                write_parameters(make_parameter_file(source, protocol_jobs));
                write_flag_code("1");
                break;
            case 8: case 9: file_fault(source); break;
            case 10:
                trace("directory locked");
                chmod(w.work_dir.c_str(), 0500);
                w.dir_locked = true;
                break;
            case 11: heal_one(source); break;
            case 12: heal_all(); break;
            case 13: fill_disk(source); break;
            default: break;
        }
    } else {
        // While a file is being retried: nothing that touches the table, so
        // that the table a "2" then stands over is the job's own doing.
        switch (source.below(8)) {
            case 4: heal_one(source); break;
            case 5: heal_all(); break;
            case 6: write_flag_code(flag_code(source)); break;
            case 7: write_parameters(make_parameter_file(source, protocol_jobs)); break;
            default: break;
        }
    }
}

void controlling_side_moves(int milliseconds) {
    ++w.sleeps_in_pass;
    trace(milliseconds == poll_period_ms ? "-- pass ends" : "-- retry pause");
    observe_solver();
    const bool between_passes = milliseconds == poll_period_ms;
    if (between_passes) {
        end_pass();
        if (w.must_return) return;
    }
    act(between_passes);
    if (between_passes) start_pass();
}

void on_sleep(int milliseconds) {
    if (w.in_reference) return;
    if (w.must_return) fail("the loop went on after a pass that read Z");
    // The controlling side's own writes, and the fault-free job, have room.
    lift_disk_limit();
    controlling_side_moves(milliseconds);
    if (w.disk_room) apply_disk_limit(*w.disk_room);
}

void clear_dir(const std::string& dir) {
    if (chdir(dir.c_str()) != 0) fail("cannot enter a scratch directory");
    for (const char* name : file_names) clear_name(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const in_scratch_dir here;
    const std::string& scratch = here.path;
    if (w.work_dir.empty()) {
        w.work_dir = scratch + "/loop";
        w.reference_dir = scratch + "/reference";
        mkdir(w.work_dir.c_str(), 0700);
        mkdir(w.reference_dir.c_str(), 0700);
        set_before_fuzz_fail(undo_process_changes);
        getrlimit(RLIMIT_FSIZE, &unlimited_size);
        // A write past the limit fails instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
    }
    platform_set_sleep(on_sleep);

    byte_source source(data, size);
    const std::string work_dir = w.work_dir, reference_dir = w.reference_dir;
    w = world{};
    w.work_dir = work_dir;
    w.reference_dir = reference_dir;
    w.source = &source;
    clear_dir(w.reference_dir);
    clear_dir(w.work_dir);
    // The solver writes "0" at start-up and reads it back in its first pass.
    w.flag_known = std::string("0");
    start_pass();
    w.offered = '0';

    // Each input starts from the record of a fresh process and runs all its
    // jobs on it without clearing it.
    plate_job = plate_job_record{};
    w.shadow = plate_job_record{};

    drop_file_capabilities();
    job_loop();
    undo_process_changes();
    if (!w.must_return) fail("the loop returned without a pass that read Z");
    heal_all();
    return 0;
}
