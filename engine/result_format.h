// The forms a job's results come in: the solver's table, CSV or a workbook.
#pragma once

#include <optional>
#include <string>

#include "engine/choices.h"

namespace plate {

enum class result_format { table, csv, xlsx };

// Every word that --format takes and the format it names, in the order that
// help lists them: the one list that the option's parser, help and messages read.
const choice_list<result_format>& result_format_choices();

// The format a --format word names ("table", "csv", "xlsx"), or nothing.
std::optional<result_format> result_format_named(const std::string& name);

// The words that --format takes, joined by `separator`: "table|csv|xlsx".
std::string result_format_names(const std::string& separator = "|");

}  // namespace plate
