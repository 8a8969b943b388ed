// What a parameter study says of its cases, in the words every face of the
// solver gives: each case's check messages grouped with the cases that gave
// them ("case 3 (thickness=0)", "cases 1, 4, 7", "every case"), the refusal
// of a study with problems or unsolvable cases, and, once the cases are done,
// their counts and the warnings of deep deflections and of stresses beyond
// the radial one. A face names its own options (`--force` or `force=True`);
// the rest of every message is the same.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/parameter_study.h"
#include "engine/study_summary.h"
#include "engine/units.h"

namespace plate {

// How a face's user writes what its messages name.
struct study_words {
    std::string force;      // "--force", "force=True"
    std::string tolerance;  // before the tolerance's number: "--tolerance ", "tolerance="
    // After "their status column names the quantities" where the face has
    // more to say of the cases that are not finite (", and the chart leaves
    // them out"); may be empty.
    std::string non_finite_note;
};

// "case 3 (thickness=0)", "cases 1, 4, 7" (ten numbers at most, then "and N
// more") or "every case": `cases` (0-based, in order) of the study.
std::string cases_words(const study& s, const std::vector<std::size_t>& cases);

// Messages with the cases that gave each, in the order first given.
class grouped_messages {
public:
    // How many messages are listed before the rest is counted.
    static constexpr std::size_t most_listed = 50;

    // Case `case_index` gave `message`; cases are added in order.
    void add(const std::string& message, std::size_t case_index);
    // Appends the messages of cases that all come after this one's.
    void append(const grouped_messages& later);
    bool empty() const { return groups_.empty(); }
    // How many cases gave any message.
    std::size_t affected_cases() const { return affected_.size(); }

    // One line a message, its cases first ("cases 1, 2: the message"), the
    // first most_listed of them, then "... and N more messages".
    std::vector<std::string> line_list(const study& s) const;
    // The lines, each after `prefix`.
    std::string lines(const study& s, const std::string& prefix) const;

private:
    // The cases of a message, a new group when it is new.
    std::vector<std::size_t>& group_of(const std::string& message);

    std::vector<std::pair<std::string, std::vector<std::size_t>>> groups_;
    std::map<std::string, std::size_t> index_;
    std::vector<std::size_t> affected_;
};

// The problems and warnings of a study's cases, as each case's parameter
// file is checked (check_parameter_file).
struct case_checks {
    grouped_messages problems, warnings;
    grouped_messages unsolvable;  // the problems of cases that no force computes

    // Appends the checks of cases that all come after these.
    void append(const case_checks& later);
};

// Cases [first, last) of the study checked, in order, into `out`. Ranges of
// cases may be checked on threads of their own and appended in case order:
// the groups are then those of the cases checked one after the other.
void check_case_range(const study& s, std::size_t first, std::size_t last, unit_system units,
                      case_checks& out);

// What the checks of every case make of the study: a usage error (status 2)
// when a case cannot be solved as given, or when cases have problems and not
// `force`; otherwise the warnings, in order: the forced problems in one
// message, then each check warning with its cases.
std::vector<std::string> refuse_or_warn_of_cases(const study& s, const case_checks& checks,
                                                 bool force, const study_words& words);

// What the finished cases of a study come to.
struct study_case_counts {
    std::size_t finished = 0;           // cases done
    std::size_t non_finite = 0;         // of them, with values that are not finite
    std::size_t tolerance_not_met = 0;  // of them, whose tolerance could not be met
    // Of deflections above half the thickness, and of tangential or
    // equivalent stresses well above the radial one (naming the case where
    // most so).
    std::vector<std::string> warnings;
};

// The counts and warnings of the cases done: every case with `done` empty,
// else those whose `done` is true; `units` label the stresses.
study_case_counts count_cases(const study& s, const std::vector<case_summary>& summaries,
                              const std::vector<bool>& done, unit_system units);

// Why a finished study fails, once its results are delivered: its cases that
// are not finite, else those that could not meet the tolerance; empty when
// neither.
std::string study_failure(const study& s, const study_case_counts& counts, double tolerance,
                          const study_words& words);

}  // namespace plate
