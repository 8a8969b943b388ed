// What a case's rows come to in the summary, and the summary's text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/parameter_study.h"
#include "engine/study_summary.h"
#include "support/test_files.h"

using namespace plate;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

table_row row(double r, double w, double mr, double sigma, double pe, bool sampled = true) {
    return {r, w, 0.001, 0.0001, mr, sigma, sampled ? pe : 0.0, sampled};
}

TEST(CaseSummary, LargestMagnitudeAtTheFirstRowThatHasIt) {
    const std::vector<table_row> rows = {
        row(10, 0, 5, -9, 0.002), row(20, -0.4, -5, 9, -0.003), row(30, 0.4, 2, 1, 0.003),
        row(40, -0.1, 1, 0, 0, false)};
    const case_summary s = summarize_rows(rows, 3);
    EXPECT_EQ(0.4, s.max_abs_w);
    EXPECT_EQ(20, s.r_at_max_abs_w);
    EXPECT_EQ(5, s.max_abs_mr);
    EXPECT_EQ(10, s.r_at_max_abs_mr);
    EXPECT_EQ(9, s.max_abs_sigma_r);
    EXPECT_EQ(10, s.r_at_max_abs_sigma_r);
    EXPECT_EQ(0.003, s.max_abs_pe);
    EXPECT_EQ(0u, s.non_finite);
    EXPECT_EQ("ok", summary_status(s));
    EXPECT_EQ(0u, s.deep_deflection);
    EXPECT_EQ(1u, summarize_rows(rows, 0.79).deep_deflection);
}

TEST(CaseSummary, TheFinalRowCountsButHasNoPitchError) {
    const std::vector<table_row> rows = {row(10, 0, 1, 1, 0.001), row(50, -2, 7, 8, 0, false)};
    const case_summary s = summarize_rows(rows, 3);
    EXPECT_EQ(2, s.max_abs_w);
    EXPECT_EQ(50, s.r_at_max_abs_w);
    EXPECT_EQ(50, s.r_at_max_abs_sigma_r);
    EXPECT_EQ(0.001, s.max_abs_pe);
}

TEST(CaseSummary, ANanOutweighsEveryNumberAndTheStatusNamesIt) {
    const std::vector<table_row> rows = {row(10, 1, inf, 2, 0), row(20, nan, 3, nan, 0),
                                         row(30, 5, -inf, nan, 0, false)};
    const case_summary s = summarize_rows(rows, 3);
    EXPECT_TRUE(std::isnan(s.max_abs_w));
    EXPECT_EQ(20, s.r_at_max_abs_w);
    EXPECT_EQ(inf, s.max_abs_mr);
    EXPECT_EQ(10, s.r_at_max_abs_mr);
    EXPECT_TRUE(std::isnan(s.max_abs_sigma_r));
    EXPECT_EQ(20, s.r_at_max_abs_sigma_r);
    EXPECT_EQ("non-finite w Mr sigma_r", summary_status(s));
}

// A row with the surface stresses of a plate solved here.
table_row stressed(double r, double mt, double sigma_t, double vm, double tresca) {
    table_row out = row(r, 0, 0, 0, 0);
    out.tangential_moment = mt;
    out.tangential_stress = sigma_t;
    out.von_mises = vm;
    out.tresca = tresca;
    out.has_stresses = true;
    return out;
}

TEST(CaseSummary, TheSurfaceStressesOfRowsThatHoldThem) {
    const std::vector<table_row> rows = {stressed(10, -7, 40, 30, 41), stressed(20, 8, -5, 35, 20),
                                         stressed(30, 1, 2, 3, 45),
                                         // read back from a table's text: no stresses
                                         row(40, 0, 0, 0, 0)};
    const case_summary s = summarize_rows(rows, 3);
    EXPECT_EQ(8, s.max_abs_mt);
    EXPECT_EQ(20, s.r_at_max_abs_mt);
    EXPECT_EQ(40, s.max_abs_sigma_t);
    EXPECT_EQ(10, s.r_at_max_abs_sigma_t);
    EXPECT_EQ(35, s.max_sigma_vm);
    EXPECT_EQ(20, s.r_at_max_sigma_vm);
    EXPECT_EQ(45, s.max_sigma_tresca);
    EXPECT_EQ(30, s.r_at_max_sigma_tresca);
    EXPECT_EQ("ok", summary_status(s));

    const case_summary broken = summarize_rows({stressed(10, 1, nan, nan, nan)}, 3);
    EXPECT_TRUE(std::isnan(broken.max_abs_sigma_t));
    EXPECT_EQ("non-finite sigma_t sigma_vm sigma_tresca", summary_status(broken));
    EXPECT_EQ(11, summary_quantity_named("max_sigma_vm"));
    EXPECT_EQ(9, summary_quantity_named("max_sigma_t"));
}

TEST(CaseSummary, QuantitiesByTheirColumnNamesOrWithoutAbs) {
    EXPECT_EQ(4, summary_quantity_named("max_abs_sigma_r"));
    EXPECT_EQ(4, summary_quantity_named("max_sigma_r"));
    EXPECT_EQ(1, summary_quantity_named("r_at_max_abs_w"));
    EXPECT_EQ(1, summary_quantity_named("r_at_max_w"));
    EXPECT_EQ(6, summary_quantity_named("max_abs_Pe"));
    EXPECT_FALSE(summary_quantity_named("status"));
    EXPECT_FALSE(summary_quantity_named("max_abs_pe"));
}

TEST(SummaryCsv, UnitsInTheHeaderAndTheFinishedCasesInOrder) {
    const study s = make_study(parameter_values_of_file(plate_test::example_parameters),
                               {"thickness=1,2", "load_type=0,1", "load=0.5"});
    study_results results;
    results.summaries.assign(4, case_summary{});
    results.done = {true, false, true, true};
    results.summaries[0].max_abs_w = 0.1;
    results.summaries[2].max_abs_sigma_r = 1.0 / 3;
    results.summaries[3].non_finite = non_finite_pe;
    // The load's unit follows the load type, which is varied here.
    EXPECT_EQ("thickness [mm],load_type,load,max_abs_w [mm],r_at_max_abs_w [mm],"
              "max_abs_Mr [N*mm/mm],r_at_max_abs_Mr [mm],max_abs_sigma_r [N/mm^2],"
              "r_at_max_abs_sigma_r [mm],max_abs_Pe [mm],max_abs_Mt [N*mm/mm],"
              "r_at_max_abs_Mt [mm],max_abs_sigma_t [N/mm^2],r_at_max_abs_sigma_t [mm],"
              "max_sigma_vm [N/mm^2],r_at_max_sigma_vm [mm],max_sigma_tresca [N/mm^2],"
              "r_at_max_sigma_tresca [mm],status\n"
              "1,0,0.5,0.1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,ok\n"
              "2,0,0.5,0,0,0,0,0.3333333333333333,0,0,0,0,0,0,0,0,0,0,ok\n"
              "2,1,0.5,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,non-finite Pe\n",
              summary_csv(s, results, unit_system::n_mm));
    const study plain = make_study(parameter_values_of_file(plate_test::example_parameters),
                                   {"load=1"});
    study_results one;
    one.summaries.assign(1, case_summary{});
    one.done = {true};
    EXPECT_EQ(0u, summary_csv(plain, one, unit_system::n_m).find("load [N],max_abs_w [m],"));
    EXPECT_EQ(0u, summary_csv(plain, one, unit_system::none).find("load,max_abs_w,r_at_max_abs_w,"));
}

}  // namespace
