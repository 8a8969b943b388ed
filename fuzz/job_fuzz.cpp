// libFuzzer target: sequences of one to three whole jobs in one process, from
// parameter files built out of the fuzzer's bytes (see parameter_file.h), as
// the resident solver runs them: the record is never cleared between the jobs
// of a sequence, so a boundary type other than 0 to 2 continues from the radius
// and state that the job before it left.
//
// Besides running clean under AddressSanitizer and UndefinedBehaviorSanitizer
// (any modulus, ratio, radii or load: NaN, infinities, zeros, the largest
// doubles that "%f" spells out in 317 characters; step counts that wrap or
// saturate), every job must vouch for its table and leave a whole one (the
// header, a row of seven fields before every tenth step, a final row of six,
// CR LF line ends, "%f" fields) that plate_ctl's engine also passes and, for
// a job that shoots, computes to the same bytes itself, and the same sequence
// run again, this time
// with all ten iterations of the shooting integrated however soon the shot
// value repeats and every table integrated afresh rather than read from the
// rows the shooting kept, must write the same bytes, table for table: from a cleared
// record again when its first job continues from the record, and otherwise
// from the record as the first run left it, since a job that shoots (boundary
// types 0 to 2) sets the radius and state itself and so owes nothing to the
// jobs before it.
//
// The interval count is mapped into a bounded range of step counts rather than
// inputs being skipped: compiled as job_fuzz, up to about 10^3 steps per job;
// as long_job_fuzz (PLATE_FUZZ_LONG_JOBS), 10^3 to 10^5 steps, tables of up to
// 10 000 rows.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "byte_source.h"
#include "engine/solve_job.h"
#include "engine/table_verify.h"
#include "input/read_parameters.h"
#include "job/job_sequence.h"
#include "job/plate_job.h"
#include "output/write_result_table.h"
#include "parameter_file.h"
#include "scratch_dir.h"
#include "solver/shoot_boundary_values.h"
#include "table_shape.h"

namespace {

#ifdef PLATE_FUZZ_LONG_JOBS
constexpr step_setting setting = long_jobs;
constexpr std::uint32_t most_jobs = 2;
#else
constexpr step_setting setting = quick_jobs;
constexpr std::uint32_t most_jobs = 3;
#endif

// run_job with every one of the ten iterations integrated.
bool job_of_ten_full_iterations() {
    if (!read_parameters()) return discard_result_table();
    plate_job_record& job = plate_job;
    const std::int32_t step_count = step_count_for(job.interval_count);
    job.pi = plate_pi;
    job.step = (job.end_radius - job.start_radius) / static_cast<double>(step_count);
    job.rigidity = flexural_rigidity(job);
    shoot_boundary_values_on(chosen_shooting_path(), step_count, shooting_iterations::all_ten);
    return write_result_table(step_count);
}

// What plate_ctl would make of the table that the solver wrote for `file`:
// the engine's structural check must pass it (NaNs and infinities allowed,
// since a forced job may give them), and a job that shoots (boundary types 0
// to 2) must give the same bytes computed again by the engine from a fresh
// record, as plate_ctl verifies every table it vouches for. The process's
// record is put back as the job left it, for the jobs that continue from it.
void check_as_plate_ctl_would(const std::string& file, const std::string& table) {
    const plate::prepared_job job = plate::prepare_job_file(file);
    if (plate::check_table_structure(table, job.parameters, true)) {
        fuzz_fail("plate_ctl's structural check refuses the solver's table");
    }
    if (!plate::can_recompute(job.parameters)) return;
    const plate_job_record left = plate_job;
    const bool same = !plate::compare_with_own_solve(table, job);
    plate_job = left;
    if (!same) fuzz_fail("the engine's solve of the job gives other bytes than the solver's");
}

// Runs the files one after another on the record as it stands and returns
// their tables: the first time (`count`) through run_job, the second with
// all ten iterations.
std::vector<std::string> run_sequence(const std::vector<std::string>& files, bool count,
                                      bool* first_shoots = nullptr) {
    std::vector<std::string> tables;
    for (const std::string& file : files) {
        write_file("IN_FM.txt", file);
        std::remove("OUT_M.xls");
        // Reading ahead changes only the nine parameters, which the job reads
        // again from the same bytes.
        if (!read_parameters()) fuzz_fail("the parameters did not read");
        const std::int32_t steps = step_count_for(plate_job.interval_count);
        if (steps > most_steps(setting)) fuzz_fail("the file asks for more steps than its setting");
        if (count) count_job(steps);
        if (first_shoots != nullptr && tables.empty()) {
            const std::int32_t type = plate_job.boundary_type;
            *first_shoots = type == 0 || type == 1 || type == 2;
        }

        if (!(count ? run_job() : job_of_ten_full_iterations()))
            fuzz_fail("the job did not vouch for its table");
        std::string table;
        if (!read_regular_file("OUT_M.xls", table)) fuzz_fail("the job left no table");
        check_table_shape(table, steps);
        if (count) check_as_plate_ctl_would(file, table);
        tables.push_back(std::move(table));
    }
    return tables;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const in_scratch_dir here;
    byte_source source(data, size);
    std::vector<std::string> files(1 + source.below(most_jobs));
    for (std::string& file : files) file = make_parameter_file(source, setting);

    // Each input starts from the record of a fresh process, so that it gives
    // the same jobs whatever ran before it.
    plate_job = plate_job_record{};
    bool first_shoots = false;
    const std::vector<std::string> first = run_sequence(files, true, &first_shoots);
    if (!first_shoots) plate_job = plate_job_record{};
    const std::vector<std::string> second = run_sequence(files, false);
    for (std::size_t i = 0; i < files.size(); ++i)
        if (first[i] != second[i])
            fuzz_fail("the same sequence wrote different tables with all ten iterations");
    return 0;
}
