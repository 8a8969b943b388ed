#include "cli/resident_delivery.h"

#include <cmath>
#include <vector>

#include "engine/parameter_layout.h"
#include "engine/result_table.h"
#include "engine_names.h"
#include "exports/table_text.h"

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

}  // namespace

void deliver_resident_table(const std::string& table, const prepared_job& job,
                            const result_delivery& delivery,
                            const std::optional<picture_request>& picture,
                            const std::vector<result_figure>& figures) {
    if (delivery.format == result_format::table && !picture) {
        deliver_table(table, delivery.output);
    } else {
        // The exports carry the values of the table as the solver printed them.
        const std::vector<table_row> rows = parse_table(table, "the solver's table", false);
        job_parameters parameters = job.parameters;
        parameters.figures = figures;
        deliver_results(table, rows, &parameters, delivery);
        // A table of NaNs has no picture; it is reported as a failure next.
        if (picture && all_finite(rows)) {
            draw_picture(*picture, rows, parameters, delivery.units, false);
        }
    }
}

}  // namespace plate_ctl
