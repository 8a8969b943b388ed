// The result table "OUT_M.xls": its header line is Shift_JIS text, every other
// byte is ASCII, and lines end in CR LF.
#pragma once

#include <string>
#include <vector>

namespace plate_ctl {

// Shift_JIS (code page 932) bytes as UTF-8. A byte that starts no valid
// character becomes U+FFFD, so a damaged header still prints.
std::string shift_jis_to_utf8(const std::string& bytes);

// The table as text for a terminal or a pipe: the header line decoded to
// UTF-8, the rest as written, and every CR LF turned into LF.
std::string table_as_text(const std::string& table);

// The quantities that the plot shows, from one row.
struct table_row {
    double radius;      // r [mm]
    double deflection;  // w [mm]
    double moment;      // Mr [N mm/mm]
    double stress;      // sigma-r [N/mm2]
};

// The rows after the header line. Every line must hold at least six
// tab-separated finite numbers (the final row has no seventh); CR LF and LF
// line ends are both read, so a table printed by `run` reads back as well.
// Throws a failure naming the first line that is not such a row, or saying
// that there is no row at all.
std::vector<table_row> parse_table(const std::string& table, const std::string& name);

}  // namespace plate_ctl
