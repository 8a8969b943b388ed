// A closed set of words that an option takes, each naming one value of an
// enum: the one list from which the option's parser, its help and its
// messages all read the words.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plate {

template <typename Value>
using choice_list = std::vector<std::pair<std::string, Value>>;

// The value that `word` names in `choices`, or nothing.
template <typename Value>
std::optional<Value> choice_named(const choice_list<Value>& choices, const std::string& word) {
    for (const auto& choice : choices) {
        if (choice.first == word) return choice.second;
    }
    return std::nullopt;
}

// The words of `choices` in order, joined by `separator`.
template <typename Value>
std::string choice_names(const choice_list<Value>& choices, const std::string& separator) {
    std::string names;
    for (const auto& choice : choices) {
        if (!names.empty()) names += separator;
        names += choice.first;
    }
    return names;
}

}  // namespace plate
