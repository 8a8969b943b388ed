// The words that --units and --format take: each list names every value of
// its enum once, and the parsers, help and messages all read that list.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "exports/deliver_results.h"
#include "exports/gnuplot_run.h"
#include "engine/units.h"
#include "engine_names.h"

namespace {

template <typename Value>
void expect_one_word_a_value(const plate_ctl::choice_list<Value>& choices, std::size_t values) {
    std::set<std::string> words;
    std::set<Value> named;
    for (const auto& [word, value] : choices) {
        EXPECT_TRUE(words.insert(word).second) << word << " is listed twice";
        EXPECT_TRUE(named.insert(value).second) << word << " names a value named already";
        EXPECT_EQ(value, plate_ctl::choice_named(choices, word)) << word;
    }
    EXPECT_EQ(values, named.size());
}

TEST(Choices, EveryUnitSystemHasOneWordThatNamesIt) {
    expect_one_word_a_value(plate_ctl::unit_system_choices(), 4);
    EXPECT_EQ(plate_ctl::unit_system::lbf_in, plate_ctl::unit_system_named("lbf-in"));
    EXPECT_FALSE(plate_ctl::unit_system_named("n-mm"));
    EXPECT_EQ("N-mm, N-m, lbf-in, none", plate_ctl::unit_system_names());
    EXPECT_EQ("N-mm|N-m|lbf-in|none", plate_ctl::unit_system_names("|"));
}

TEST(Choices, EveryResultFormatHasOneWordThatNamesIt) {
    expect_one_word_a_value(plate_ctl::result_format_choices(), 3);
    EXPECT_EQ(plate_ctl::result_format::csv, plate_ctl::result_format_named("csv"));
    EXPECT_FALSE(plate_ctl::result_format_named("CSV"));
    EXPECT_EQ("table|csv|xlsx", plate_ctl::result_format_names());
}

TEST(Choices, EveryPlotFormatHasOneWordThatNamesIt) {
    expect_one_word_a_value(plate_ctl::plot_format_choices(), 2);
    EXPECT_EQ("svg|png", plate_ctl::choice_names(plate_ctl::plot_format_choices(), "|"));
}

}  // namespace
