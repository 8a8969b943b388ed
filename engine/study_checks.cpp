#include "engine/study_checks.h"

#include <algorithm>
#include <cmath>

#include "engine/error_estimate.h"
#include "engine/parameter_check.h"
#include "engine/plate_error.h"

namespace plate {

std::string cases_words(const study& s, const std::vector<std::size_t>& cases) {
    if (cases.size() == s.case_count && s.case_count > 1) return "every case";
    if (cases.size() == 1) {
        return "case " + std::to_string(cases[0] + 1) + " (" + case_label(s, cases[0]) + ")";
    }
    std::string words = "cases";
    const std::size_t shown = std::min<std::size_t>(cases.size(), 10);
    for (std::size_t i = 0; i < shown; ++i) {
        words += (i == 0 ? " " : ", ") + std::to_string(cases[i] + 1);
    }
    if (shown < cases.size()) words += " and " + std::to_string(cases.size() - shown) + " more";
    return words;
}

void grouped_messages::add(const std::string& message, std::size_t case_index) {
    std::vector<std::size_t>& cases = group_of(message);
    if (cases.empty() || cases.back() != case_index) cases.push_back(case_index);
    if (affected_.empty() || affected_.back() != case_index) affected_.push_back(case_index);
}

void grouped_messages::append(const grouped_messages& later) {
    for (const auto& [message, cases] : later.groups_) {
        std::vector<std::size_t>& mine = group_of(message);
        mine.insert(mine.end(), cases.begin(), cases.end());
    }
    affected_.insert(affected_.end(), later.affected_.begin(), later.affected_.end());
}

std::vector<std::string> grouped_messages::line_list(const study& s) const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < groups_.size() && i < most_listed; ++i) {
        lines.push_back(cases_words(s, groups_[i].second) + ": " + groups_[i].first);
    }
    if (groups_.size() > most_listed) {
        lines.push_back("... and " + std::to_string(groups_.size() - most_listed) +
                        " more messages");
    }
    return lines;
}

std::string grouped_messages::lines(const study& s, const std::string& prefix) const {
    std::string text;
    for (const std::string& line : line_list(s)) text += prefix + line;
    return text;
}

std::vector<std::size_t>& grouped_messages::group_of(const std::string& message) {
    auto found = index_.find(message);
    if (found == index_.end()) {
        found = index_.emplace(message, groups_.size()).first;
        groups_.push_back({message, {}});
    }
    return groups_[found->second].second;
}

void case_checks::append(const case_checks& later) {
    problems.append(later.problems);
    warnings.append(later.warnings);
    unsolvable.append(later.unsolvable);
}

void check_case_range(const study& s, std::size_t first, std::size_t last, unit_system units,
                      case_checks& out) {
    for (std::size_t c = first; c < last; ++c) {
        const parameter_report report = check_parameter_file(case_parameter_file(s, c), units);
        grouped_messages& kind = report.forcible ? out.problems : out.unsolvable;
        for (const std::string& problem : report.problems) kind.add(problem, c);
        for (const std::string& warning : report.warnings) out.warnings.add(warning, c);
    }
}

std::vector<std::string> refuse_or_warn_of_cases(const study& s, const case_checks& checks,
                                                 bool force, const study_words& words) {
    const grouped_messages& problems = checks.problems;
    const grouped_messages& unsolvable = checks.unsolvable;
    const std::string of = " of " + std::to_string(s.case_count) + " cases ";
    if (!unsolvable.empty()) {
        throw plate_error(exit_usage, "sweep: " + std::to_string(unsolvable.affected_cases()) +
                                          of + "describe a case that cannot be solved as given (" +
                                          words.force + " does not change that):" +
                                          unsolvable.lines(s, "\n  ") + problems.lines(s, "\n  "));
    }
    const std::string affected = std::to_string(problems.affected_cases()) + of;
    if (!problems.empty() && !force) {
        throw plate_error(exit_usage, "sweep: " + affected +
                                          "have parameters that would spoil the job (" +
                                          words.force + " computes them all the same):" +
                                          problems.lines(s, "\n  "));
    }
    std::vector<std::string> said;
    if (!problems.empty()) {
        said.push_back(words.force + ": " + affected + "are computed despite these problems:" +
                       problems.lines(s, "\n  "));
    }
    for (std::string& line : checks.warnings.line_list(s)) said.push_back(std::move(line));
    return said;
}

namespace {

// How far a case's tangential or equivalent stress stands above its radial one.
double ratio_beyond_radial(const case_summary& summary) {
    return std::fmax(summary.max_abs_sigma_t,
                     std::fmax(summary.max_sigma_vm, summary.max_sigma_tresca)) /
           summary.max_abs_sigma_r;
}

}  // namespace

study_case_counts count_cases(const study& s, const std::vector<case_summary>& summaries,
                              const std::vector<bool>& done, unit_system units) {
    study_case_counts counts;
    std::size_t deep = 0, beyond = 0;
    double worst_ratio = 0;
    std::string worst;
    for (std::size_t c = 0; c < summaries.size(); ++c) {
        if (!done.empty() && !done[c]) continue;
        const case_summary& summary = summaries[c];
        ++counts.finished;
        if (summary.deep_deflection != 0) ++deep;
        if (summary.non_finite != 0) ++counts.non_finite;
        if (summary.tolerance_not_met != 0) ++counts.tolerance_not_met;
        const std::string said = stresses_beyond_radial(summary, ascii_units(units).stress);
        if (said.empty()) continue;
        ++beyond;
        const double ratio = ratio_beyond_radial(summary);
        if (worst.empty() || ratio > worst_ratio) {
            worst_ratio = ratio;
            worst = case_label(s, c) + ": " + said;
        }
    }
    const std::string of = " of " + std::to_string(counts.finished) + " cases ";
    if (deep > 0) {
        counts.warnings.push_back("in " + std::to_string(deep) + of +
                                  "the largest deflection is above half the thickness: beyond "
                                  "what thin-plate theory describes");
    }
    if (beyond > 0) {
        counts.warnings.push_back("in " + std::to_string(beyond) + of +
                                  "the tangential or an equivalent stress is more than 10 % above "
                                  "the largest |sigma_r|; most so at " + worst);
    }
    return counts;
}

std::string study_failure(const study& s, const study_case_counts& counts, double tolerance,
                          const study_words& words) {
    const std::string of = " of " + std::to_string(s.case_count) + " cases ";
    if (counts.non_finite > 0) {
        return "sweep: " + std::to_string(counts.non_finite) + of +
               "hold values that are not finite; their status column names the quantities" +
               words.non_finite_note;
    }
    if (counts.tolerance_not_met > 0) {
        return "sweep: " + std::to_string(counts.tolerance_not_met) + of +
               "could not meet " + words.tolerance + number_text(tolerance) +
               "; the summary holds their values at the interval count the search reached, "
               "their status says tolerance-not-met and that count";
    }
    return "";
}

}  // namespace plate
