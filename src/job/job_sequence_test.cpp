#include "job/job_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "job/plate_job.h"
#include "support/test_files.h"

using plate_test::bits;
using plate_test::example_parameters;
using plate_test::example_table;
using plate_test::parameter_file;
using plate_test::read_file;
using plate_test::scoped_work_dir;
using plate_test::with_crlf_line_ends;
using plate_test::write_file;

namespace {

class RunJob : public ::testing::Test {
protected:
    void SetUp() override { plate_job = plate_job_record{}; }
    scoped_work_dir dir_;
};

TEST_F(RunJob, ExampleJobWritesTheDocumentedTableByteForByte) {
    // The shipped file's LF line ends, and the CR LF of a Windows program.
    for (const std::string& parameters :
         {std::string(example_parameters), with_crlf_line_ends(example_parameters)}) {
        write_file("IN_FM.txt", parameters);
        run_job();
        const std::string table = read_file("OUT_M.xls");
        EXPECT_EQ(394u, table.size()) << parameters;
        EXPECT_EQ(example_table(), table) << parameters;
    }
}

TEST_F(RunJob, DerivesTheConstants) {
    write_file("IN_FM.txt", example_parameters);
    run_job();
    EXPECT_EQ(0x400921FB54442D11u, bits(plate_job.pi));
    EXPECT_EQ(bits(plate_test::decimal("509340.65934065933")), bits(plate_job.rigidity));
    EXPECT_EQ(bits(1.0), bits(plate_job.step));
}

TEST_F(RunJob, WrappedStepCountSetsTheStepAndTheRows) {
    // 10 x 429496730 wraps to 4 steps: one sampled row, then the end.
    write_file("IN_FM.txt", parameter_file("0", "0", "206000", "0.3", "3", "1000", "10", "50",
                                           "429496730"));
    run_job();
    EXPECT_EQ(bits(10.0), bits(plate_job.step));
    const std::string table = read_file("OUT_M.xls");
    EXPECT_EQ(3, std::count(table.begin(), table.end(), '\n'));
}

TEST_F(RunJob, ZeroIntervalsGiveOnlyTheFinalRowWithNanCurvature) {
    write_file("IN_FM.txt", parameter_file("0", "0", "206000", "0.3", "3", "1000", "10", "50", "0"));
    run_job();
    EXPECT_TRUE(std::isinf(plate_job.step));
    const std::string table = read_file("OUT_M.xls");
    EXPECT_EQ(2, std::count(table.begin(), table.end(), '\n'));
    EXPECT_NE(std::string::npos, table.find("\n10.000000\t0.000000\t0.000000\t")) << table;
    EXPECT_NE(std::string::npos, table.find("nan\r\n"));
}

TEST_F(RunJob, SameInputGivesByteIdenticalTables) {
    for (const char* type : {"0", "1", "2"}) {
        write_file("IN_FM.txt", parameter_file("1", type, "70000", "0.33", "2", "0.01", "5", "60", "12"));
        run_job();
        const std::string first = read_file("OUT_M.xls");
        run_job();
        EXPECT_EQ(first, read_file("OUT_M.xls")) << "boundary type " << type;
    }
}

TEST_F(RunJob, OtherBoundaryTypeContinuesFromThePreviousState) {
    // First job of the process: integrated from radius 0 and a zero state.
    write_file("IN_FM.txt", parameter_file("0", "3", "206000", "0.3", "3", "1000", "10", "50", "2"));
    run_job();
    std::string table = read_file("OUT_M.xls");
    const std::size_t first_row = table.find('\n') + 1;
    const std::string zero_state = "0.000000\t0.000000\t0.000000\t0.000000\t";
    EXPECT_EQ(0, table.compare(first_row, zero_state.size(), zero_state)) << table;
    EXPECT_NE(std::string::npos, table.find("\n20.000000\t")) << "radius advances by step 2";

    // A later job carries on from where the last table ended.
    write_file("IN_FM.txt", parameter_file("0", "0", "206000", "0.3", "3", "1000", "10", "50", "4"));
    run_job();
    write_file("IN_FM.txt", parameter_file("0", "-1", "206000", "0.3", "3", "1000", "10", "50", "4"));
    run_job();
    table = read_file("OUT_M.xls");
    EXPECT_EQ(0, table.compare(table.find('\n') + 1, 10, "50.000000\t")) << table;
    EXPECT_NE(std::string::npos, table.find("\n90.000000\t"));
}

TEST_F(RunJob, MissingParametersLeaveAnEmptyTableAndTheRecordAsItWas) {
    write_file("IN_FM.txt", example_parameters);
    run_job();
    const plate_job_record before = plate_job;
    std::filesystem::remove("IN_FM.txt");
    run_job();
    EXPECT_EQ("", read_file("OUT_M.xls"));
    EXPECT_EQ(0, std::memcmp(&before, &plate_job, sizeof before));
}

}  // namespace
