#include "cli/resident_delivery.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/parameter_layout.h"
#include "engine/result_table.h"
#include "engine/results_csv.h"
#include "engine/study_summary.h"
#include "engine/table_verify.h"
#include "engine_names.h"
#include "exports/table_text.h"
#include "sys/ctl_error.h"
#include "sys/warning.h"

namespace plate_ctl {

namespace {

bool all_finite(const std::vector<table_row>& rows) {
    for (const table_row& row : rows) {
        for (const double value : {row.radius, row.deflection, row.slope, row.curvature, row.moment,
                                   row.stress, row.pitch_error}) {
            if (!std::isfinite(value)) return false;
        }
    }
    return true;
}

// Takes the surface stresses of the job's own row into the row read back from
// the table, the next one each time; the tables have one row for another.
class stress_filler {
public:
    explicit stress_filler(std::vector<table_row>& rows) : rows_(rows) {}
    void take(const table_row& own) {
        if (next_ == rows_.size()) throw mismatch();
        table_row& row = rows_[next_++];
        row.tangential_moment = own.tangential_moment;
        row.tangential_stress = own.tangential_stress;
        row.von_mises = own.von_mises;
        row.tresca = own.tresca;
    }
    void check_complete() const {
        if (next_ != rows_.size()) throw mismatch();
    }

private:
    ctl_error mismatch() const {
        return ctl_error(exit_failed,
                         "the solver's table has " + std::to_string(rows_.size()) +
                             " rows, and the same job computed here more or fewer: its surface "
                             "stresses cannot be matched to the table's rows");
    }
    std::vector<table_row>& rows_;
    std::size_t next_ = 0;
};

// Fills the surface stresses of the rows read back from the table from the
// job computed in this process, and says whether they were.
stress_cells fill_surface_stresses(std::vector<table_row>& rows, const prepared_job& job,
                                   const own_solved_rows& own_rows, summary_builder& stresses) {
    if (!can_recompute(job.parameters)) {
        warn("Mt, sigma_t, sigma_vm and sigma_tresca are left empty: boundary type " +
             std::to_string(job.parameters.boundary_type) +
             " continues from the solver's previous job, whose state this process does not have");
        return stress_cells::left_empty;
    }
    stress_filler filler(rows);
    if (own_rows) {
        for (const table_row& own : *own_rows) filler.take(own);
    } else {
        // Row by row, keeping none of the job's own rows or table text.
        solve_job_streaming(job, [&](const table_row& own, const char*, std::size_t) {
            filler.take(own);
            stresses.take(own);
        });
    }
    filler.check_complete();
    return stress_cells::written;
}

}  // namespace

void deliver_resident_table(const std::string& table, const prepared_job& job,
                            const own_solved_rows& own_rows, const result_delivery& delivery,
                            const std::optional<picture_request>& picture,
                            const std::vector<result_figure>& figures) {
    // The stresses of the job computed here, where it was, for the word on
    // stresses that a limit on sigma_r alone would miss.
    summary_builder stresses(job.parameters.thickness);
    bool stresses_known = false;
    std::optional<case_summary> over_the_plate;
    if (own_rows) {
        // The job was computed here to verify the table, so it is small
        // enough to compute once more for its maxima over the whole plate.
        over_the_plate = solve_and_summarize(job, false).summary;
    }
    if (delivery.format == result_format::table && !picture) {
        deliver_table(table, delivery.output);
    } else {
        // The exports carry the values of the table as the solver printed them,
        // and the surface stresses of the job computed here.
        std::vector<table_row> rows = parse_table(table, "the solver's table", false);
        const stress_cells cells = delivery.format == result_format::table
                                       ? stress_cells::left_empty
                                       : fill_surface_stresses(rows, job, own_rows, stresses);
        stresses_known = stresses_known || cells == stress_cells::written;
        job_parameters parameters = job.parameters;
        parameters.figures = figures;
        deliver_results(table, rows, &parameters, delivery, cells);
        // A table of NaNs has no picture; it is reported as a failure next.
        if (picture && all_finite(rows)) {
            draw_picture(*picture, rows, parameters, delivery.units, false);
        }
    }
    if (over_the_plate || stresses_known) {
        const std::string beyond =
            stresses_beyond_radial(over_the_plate ? *over_the_plate : stresses.summary(),
                                   ascii_units(delivery.units).stress);
        if (!beyond.empty()) warn(beyond);
    }
}

}  // namespace plate_ctl
