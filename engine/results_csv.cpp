#include "engine/results_csv.h"

#include <charconv>

namespace plate {

std::string column_unit(result_column::index column, const unit_labels& u) {
    switch (column) {
        case result_column::slope: return u.slope;
        case result_column::curvature: return u.curvature;
        case result_column::moment: return u.moment;
        case result_column::stress: return u.stress;
        default: return u.length;  // r, w and Pe
    }
}

std::string column_heading(result_column::index column, unit_system units) {
    return column_symbol(column) + bracketed(column_unit(column, ascii_units(units)));
}

std::string csv_header(unit_system units) {
    std::string header;
    for (std::size_t i = 0; i < result_column_count; ++i) {
        if (i > 0) header += ',';
        header += column_heading(result_column::index(i), units);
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
    for (const table_row& row : rows) append_csv_row(csv, row);
    return csv;
}

void append_csv_row(std::string& csv, const table_row& row) {
    for (const double value :
         {row.radius, row.deflection, row.slope, row.curvature, row.moment, row.stress}) {
        append_number(csv, value);
        csv += ',';
    }
    if (row.sampled) append_number(csv, row.pitch_error);
    csv += '\n';
}

}  // namespace plate
