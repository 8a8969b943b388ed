#include "json_text.h"

#include <cmath>
#include <cstdio>

#include "engine/results_csv.h"

namespace plate_web {

void json_text::separate() {
    if (!first_) text_ += ',';
    first_ = false;
}

json_text& json_text::begin_object() {
    separate();
    text_ += '{';
    first_ = true;
    return *this;
}

json_text& json_text::end_object() {
    text_ += '}';
    first_ = false;
    return *this;
}

json_text& json_text::begin_array() {
    separate();
    text_ += '[';
    first_ = true;
    return *this;
}

json_text& json_text::end_array() {
    text_ += ']';
    first_ = false;
    return *this;
}

json_text& json_text::key(const char* name) {
    value(name);
    text_ += ':';
    first_ = true;  // the member's value follows without a comma
    return *this;
}

json_text& json_text::value(const std::string& text) {
    separate();
    text_ += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += c;
        } else if (c == '\n') {
            text_ += "\\n";
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            text_ += escaped;
        } else {
            text_ += c;
        }
    }
    text_ += '"';
    return *this;
}

json_text& json_text::value(const char* text) { return value(std::string(text)); }

json_text& json_text::value(double number) {
    if (std::isnan(number)) return value("NaN");
    if (std::isinf(number)) return value(number > 0 ? "Infinity" : "-Infinity");
    separate();
    plate::append_number(text_, number);
    return *this;
}

json_text& json_text::value(std::int64_t number) {
    separate();
    text_ += std::to_string(number);
    return *this;
}

json_text& json_text::value(bool flag) {
    separate();
    text_ += flag ? "true" : "false";
    return *this;
}

json_text& json_text::null() {
    separate();
    text_ += "null";
    return *this;
}

json_text& json_text::strings(const std::vector<std::string>& texts) {
    begin_array();
    for (const std::string& text : texts) value(text);
    return end_array();
}

}  // namespace plate_web
