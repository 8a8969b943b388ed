// `plate_ctl solve`: the job computed in this process gives the solver's
// table byte for byte, over a table of jobs that reaches every load and edge
// type, every kind of interval count, large, tied and non-finite values; and
// the CSV carries the integration's very doubles.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>

#include "engine/results_csv.h"
#include "ctl_test_support.h"
#include "job/job_sequence.h"
#include "job/plate_job.h"
#include "engine/solve_job.h"
#include "engine_names.h"

using namespace std::chrono_literals;
using ctl_test::read_file;
using ctl_test::run_ctl;
using ctl_test::write_file;

namespace {

struct job_case {
    std::string name;
    std::string parameter_file;
    int boundary_type;  // as the solver reads the cell
};

void PrintTo(const job_case& c, std::ostream* out) { *out << c.name; }

// The jobs of the cross-build comparison: a name and nine cells a line.
std::vector<job_case> jobs_from_table() {
    std::ifstream in(PLATE_CROSS_JOBS);
    std::vector<job_case> jobs;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == '!') continue;
        std::vector<std::string> cells;
        std::istringstream split(line);
        for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
        if (cells.size() != 10) continue;
        job_case job{cells[0], "name\tunit\tvalue\n", std::atoi(cells[2].c_str())};
        for (std::size_t i = 1; i < cells.size(); ++i) {
            job.parameter_file += "p" + std::to_string(i) + "\t-\t" + cells[i] + "\n";
        }
        jobs.push_back(job);
    }
    return jobs;
}

std::uint64_t bits(double value) {
    std::uint64_t pattern;
    std::memcpy(&pattern, &value, sizeof pattern);
    return pattern;
}

class SolveInProcess : public ::testing::TestWithParam<job_case> {
protected:
    plate_test::scoped_work_dir dir_;
};

// The solver's own job sequence, from "IN_FM.txt" to "OUT_M.xls", as the first
// job of a process, against solve from the same bytes in memory.
TEST_P(SolveInProcess, GivesTheBytesThatTheSolversJobWrites) {
    write_file("IN_FM.txt", GetParam().parameter_file);
    plate_job = plate_job_record{};
    ASSERT_TRUE(run_job());
    const std::string written = read_file("OUT_M.xls");
    const plate_job_record after_job = plate_job;

    std::filesystem::remove("IN_FM.txt");
    std::filesystem::remove("OUT_M.xls");
    const plate_ctl::solved_job solved = plate_ctl::solve_job(GetParam().parameter_file);
    EXPECT_EQ(written, solved.table);
    // solve reads no file and writes none.
    EXPECT_EQ(std::vector<std::string>{}, ctl_test::entries(dir_.path()));

    // The last row is the record as the job left it, bit for bit.
    ASSERT_FALSE(solved.rows.empty());
    const plate_ctl::table_row& last = solved.rows.back();
    EXPECT_FALSE(last.sampled);
    EXPECT_EQ(bits(after_job.radius), bits(last.radius));
    EXPECT_EQ(bits(after_job.state[0]), bits(last.deflection));
    EXPECT_EQ(bits(after_job.state[1]), bits(last.slope));
    EXPECT_EQ(bits(after_job.state[2]), bits(last.curvature));
    EXPECT_EQ(bits(after_job.moment), bits(last.moment));
    EXPECT_EQ(bits(after_job.stress), bits(last.stress));
    EXPECT_EQ(bits(after_job.rigidity), bits(solved.parameters.rigidity));
    // And the parameters without the job say the same.
    EXPECT_EQ(bits(after_job.rigidity),
              bits(plate_ctl::read_job_parameters(GetParam().parameter_file).rigidity));
}

// Every value of the CSV reads back to the double that the integration
// computed, and each row prints as the table's row does.
TEST_P(SolveInProcess, CsvReadsBackToTheIntegrationsDoubles) {
    const plate_ctl::solved_job solved = plate_ctl::solve_job(GetParam().parameter_file);
    const std::string csv = plate_ctl::results_csv(solved.rows, plate_ctl::unit_system::n_mm);

    std::istringstream lines(csv);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ("r [mm],w [mm],slope [rad],curvature [1/mm],Mr [N*mm/mm],sigma_r [N/mm^2],Pe [mm],"
              "Mt [N*mm/mm],sigma_t [N/mm^2],sigma_vm [N/mm^2],sigma_tresca [N/mm^2]",
              line);
    std::size_t row_index = 0;
    std::string table_rows;
    while (std::getline(lines, line)) {
        ASSERT_LT(row_index, solved.rows.size());
        const plate_ctl::table_row& row = solved.rows[row_index++];
        std::vector<std::string> cells;
        std::istringstream split(line + ",");
        for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
        ASSERT_EQ(11u, cells.size()) << line;
        const double values[11] = {row.radius,      row.deflection,        row.slope,
                                   row.curvature,   row.moment,            row.stress,
                                   row.pitch_error, row.tangential_moment, row.tangential_stress,
                                   row.von_mises,   row.tresca};
        for (std::size_t i = 0; i < 11; ++i) {
            if (i == 6 && !row.sampled) continue;
            char* end = nullptr;
            const double back = std::strtod(cells[i].c_str(), &end);
            EXPECT_EQ('\0', *end) << cells[i];
            if (std::isnan(values[i])) {
                EXPECT_TRUE(std::isnan(back)) << cells[i];
                EXPECT_EQ(std::signbit(values[i]), std::signbit(back)) << cells[i];
            } else {
                EXPECT_EQ(bits(values[i]), bits(back)) << cells[i] << " in " << line;
            }
        }
        if (!row.sampled) {
            EXPECT_EQ("", cells[6]);
        }

        char text[4096];
        if (row.sampled) {
            std::snprintf(text, sizeof text, "%f\t%f\t%f\t%f\t%f\t%f\t%f\r\n", values[0],
                          values[1], values[2], values[3], values[4], values[5], values[6]);
        } else {
            std::snprintf(text, sizeof text, "%f\t%f\t%f\t%f\t%f\t%f\r\n", values[0], values[1],
                          values[2], values[3], values[4], values[5]);
        }
        table_rows += text;
    }
    EXPECT_EQ(solved.rows.size(), row_index);
    EXPECT_EQ(solved.table.substr(solved.table.find('\n') + 1), table_rows);
}

INSTANTIATE_TEST_SUITE_P(Jobs, SolveInProcess, ::testing::ValuesIn(jobs_from_table()),
                         [](const auto& info) { return info.param.name; });

TEST(JobTable, HoldsTheJobsItShould) {
    // A path or format change would otherwise leave the table tests empty.
    EXPECT_GE(jobs_from_table().size(), 40u);
}

}  // namespace
