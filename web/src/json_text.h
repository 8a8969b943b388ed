// JSON text for the page's answers, written as it goes: objects, arrays,
// strings and numbers. A number is the shortest text that reads back as the
// same double; one that is not finite, which JSON cannot hold, is the string
// "NaN", "Infinity" or "-Infinity", which JavaScript's Number() reads back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plate_web {

class json_text {
public:
    json_text& begin_object();
    json_text& end_object();
    json_text& begin_array();
    json_text& end_array();
    // The name of the next member of an object.
    json_text& key(const char* name);

    json_text& value(const std::string& text);
    json_text& value(const char* text);
    json_text& value(double number);
    json_text& value(std::int64_t number);
    json_text& value(int number) { return value(static_cast<std::int64_t>(number)); }
    json_text& value(bool flag);
    json_text& null();
    json_text& strings(const std::vector<std::string>& texts);

    const std::string& text() const { return text_; }

private:
    void separate();
    std::string text_;
    bool first_ = true;  // no member or element yet in the innermost object or array
};

}  // namespace plate_web
