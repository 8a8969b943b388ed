#include "output/write_result_table.h"

#include <cstdio>

#include "job/plate_job.h"
#include "job/platform.h"
#include "solver/rk4_step.h"

namespace {
const char result_table_name[] = "OUT_M.xls";
}  // namespace

// Fixed Shift_JIS bytes, not converted from any other encoding at run time.
const char result_table_header[] =
    "\x94\xBC\x8C\x61"                  // radius
    "\t\x95\xCF\x88\xCA"                // deflection
    "\t\x8C\x58\x8E\xCE"                // slope
    "\t\x8B\xC8\x97\xA6"                // curvature
    "\t\xD3\xB0\xD2\xDD\xC4Mr"          // moment Mr (half-width katakana)
    "\t\x89\x9E\x97\xCD\x83\xD0r"       // stress sigma-r
    "\t\x83\x73\x83\x62\x83\x60\x8C\xEB\x8D\xB7Pe"  // pitch error Pe
    "\r\n";
const std::size_t result_table_header_size = sizeof result_table_header - 1;

std::size_t format_result_row(char* buffer, bool sampled) {
    plate_job_record& job = plate_job;
    // Mr = -D (w'' + nu w' / r), step by step; the sign changes by negation
    // alone, so a zero bracket gives -0.
    double a = job.state[1] * job.poisson_ratio;
    a = a / job.radius;
    a = a + job.state[2];
    a = a * job.rigidity;
    job.moment = -a;
    // Bending stress at the surface: 6 Mr / h^2.
    job.stress = (job.moment * 6.0) / (job.thickness * job.thickness);

    int length;
    if (sampled) {
        // Pitch error: the slope times half the thickness.
        job.pitch_error = (job.state[1] * job.thickness) * 0.5;
        length = std::snprintf(buffer, result_row_buffer_size, "%f\t%f\t%f\t%f\t%f\t%f\t%f\r\n",
                               job.radius, job.state[0], job.state[1], job.state[2], job.moment,
                               job.stress, job.pitch_error);
    } else {
        length = std::snprintf(buffer, result_row_buffer_size, "%f\t%f\t%f\t%f\t%f\t%f\r\n",
                               job.radius, job.state[0], job.state[1], job.state[2], job.moment,
                               job.stress);
    }
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

bool write_result_table(std::int32_t step_count) {
    // Another program may hold the file for a moment: the open is retried. If
    // it still fails, the integration runs all the same, so the record ends
    // as after any job, and only the writes are skipped.
    std::FILE* table = platform_open_retrying(result_table_name, file_mode::write);
    const result_row_sink put = [](void* file, bool, const char* bytes, std::size_t size) {
        if (file != nullptr) std::fwrite(bytes, 1, size, static_cast<std::FILE*>(file));
    };

    // The header through the same writer, then every row as it is made.
    put(table, false, result_table_header, result_table_header_size);
    integrate_result_rows(step_count, put, table);

    if (table == nullptr) {
        // Make sure the previous job's table is not taken for this one's.
        return platform_remove(result_table_name);
    }
    // A full disk or a failed write leaves a partial table; it must not be read
    // as a complete one.
    const bool failed = std::ferror(table) != 0;
    if (std::fclose(table) != 0 || failed) return platform_remove(result_table_name);
    return true;
}

void integrate_result_rows(std::int32_t step_count, result_row_sink sink, void* context) {
    char row[result_row_buffer_size];
    for (std::int32_t i = 0; i < step_count; ++i) {
        if (i % 10 == 0) sink(context, true, row, format_result_row(row, true));
        rk4_step();
    }
    sink(context, false, row, format_result_row(row, false));
}

bool discard_result_table() {
    if (std::FILE* table = platform_open_retrying(result_table_name, file_mode::write)) {
        if (std::fclose(table) == 0) return true;
    }
    return platform_remove(result_table_name);
}
