// The CSV's header in every unit system, and a row's fields: the table's
// seven, then the four stresses, written or left empty.
#include "engine/results_csv.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct header_case {
    const char* name;
    plate::unit_system units;
    const char* header;
};

void PrintTo(const header_case& c, std::ostream* out) { *out << c.name; }

class CsvHeader : public ::testing::TestWithParam<header_case> {};

TEST_P(CsvHeader, NamesElevenColumnsWithTheirUnits) {
    EXPECT_EQ(std::string(GetParam().header) + "\n", plate::csv_header(GetParam().units));
}

INSTANTIATE_TEST_SUITE_P(
    EveryUnitSystem, CsvHeader,
    ::testing::Values(
        header_case{"n_mm", plate::unit_system::n_mm,
                    "r [mm],w [mm],slope [rad],curvature [1/mm],Mr [N*mm/mm],sigma_r [N/mm^2],"
                    "Pe [mm],Mt [N*mm/mm],sigma_t [N/mm^2],sigma_vm [N/mm^2],"
                    "sigma_tresca [N/mm^2]"},
        header_case{"n_m", plate::unit_system::n_m,
                    "r [m],w [m],slope [rad],curvature [1/m],Mr [N*m/m],sigma_r [Pa],Pe [m],"
                    "Mt [N*m/m],sigma_t [Pa],sigma_vm [Pa],sigma_tresca [Pa]"},
        header_case{"lbf_in", plate::unit_system::lbf_in,
                    "r [in],w [in],slope [rad],curvature [1/in],Mr [lbf*in/in],sigma_r [psi],"
                    "Pe [in],Mt [lbf*in/in],sigma_t [psi],sigma_vm [psi],sigma_tresca [psi]"},
        header_case{"none", plate::unit_system::none,
                    "r,w,slope,curvature,Mr,sigma_r,Pe,Mt,sigma_t,sigma_vm,sigma_tresca"}),
    [](const auto& info) { return std::string(info.param.name); });

plate::table_row row_of(bool sampled) {
    plate::table_row row{10, -0.0, 0.1, -6.3e-05, 187.5, 125, 0.5, sampled};
    row.tangential_moment = 56.173831624781414;
    row.tangential_stress = -0.0;
    row.von_mises = plate::not_computed;
    row.tresca = 1e300;
    return row;
}

TEST(CsvRow, WritesTheStressesAfterTheSevenColumnsOrLeavesThemEmpty) {
    struct row_case {
        bool sampled;
        plate::stress_cells stresses;
        const char* line;
    };
    const row_case cases[] = {
        {true, plate::stress_cells::written,
         "10,-0,0.1,-6.3e-05,187.5,125,0.5,56.173831624781414,-0,nan,1e+300\n"},
        // The final row has no Pe: its field stays empty before the stresses.
        {false, plate::stress_cells::written,
         "10,-0,0.1,-6.3e-05,187.5,125,,56.173831624781414,-0,nan,1e+300\n"},
        {true, plate::stress_cells::left_empty, "10,-0,0.1,-6.3e-05,187.5,125,0.5,,,,\n"},
        {false, plate::stress_cells::left_empty, "10,-0,0.1,-6.3e-05,187.5,125,,,,,\n"},
    };
    for (const row_case& c : cases) {
        std::string line;
        plate::append_csv_row(line, row_of(c.sampled), c.stresses);
        EXPECT_EQ(c.line, line);
    }
    // The whole CSV: the header, then the rows as append_csv_row writes them.
    EXPECT_EQ(plate::csv_header(plate::unit_system::none) + cases[2].line + cases[3].line,
              plate::results_csv({row_of(true), row_of(false)}, plate::unit_system::none,
                                 plate::stress_cells::left_empty));
}

}  // namespace
