#include "exports/csv_export.h"

#include <charconv>

namespace plate_ctl {

const char* const result_column_names[7] = {"r",  "w",       "slope", "curvature",
                                            "Mr", "sigma_r", "Pe"};

std::string csv_header(unit_system units) {
    const unit_labels u = ascii_units(units);
    const std::string column_units[7] = {u.length, u.length, u.slope, u.curvature,
                                         u.moment, u.stress, u.length};
    std::string header;
    for (int i = 0; i < 7; ++i) {
        if (i > 0) header += ',';
        header += result_column_names[i] + bracketed(column_units[i]);
    }
    return header + '\n';
}

void append_number(std::string& out, double value) {
    char text[32];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

std::string results_csv(const std::vector<table_row>& rows, unit_system units) {
    std::string csv = csv_header(units);
    csv.reserve(csv.size() + rows.size() * 140);
    for (const table_row& row : rows) {
        for (const double value :
             {row.radius, row.deflection, row.slope, row.curvature, row.moment, row.stress}) {
            append_number(csv, value);
            csv += ',';
        }
        if (row.sampled) append_number(csv, row.pitch_error);
        csv += '\n';
    }
    return csv;
}

}  // namespace plate_ctl
