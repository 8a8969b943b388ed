#include "engine/result_format.h"

namespace plate {

const choice_list<result_format>& result_format_choices() {
    static const choice_list<result_format> choices = {
        {"table", result_format::table},
        {"csv", result_format::csv},
        {"xlsx", result_format::xlsx},
    };
    return choices;
}

std::optional<result_format> result_format_named(const std::string& name) {
    return choice_named(result_format_choices(), name);
}

std::string result_format_names(const std::string& separator) {
    return choice_names(result_format_choices(), separator);
}

}  // namespace plate
