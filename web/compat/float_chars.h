// Floating-point conversions with the results of C++17's std::to_chars and
// std::from_chars, built on the C library's correctly rounded snprintf and
// strtod: for a standard library that lacks them (emscripten's libc++ 13 has
// only the integer ones). The page's build reaches them through the header
// "charconv" beside this one; the native tests hold them to the standard
// library's own functions, bit for bit and byte for byte.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace plate_web {

// What a conversion wrote or read: where it stopped, and 0, EOVERFLOW (no
// room), EINVAL (no number) or ERANGE (out of range).
struct chars_result {
    const char* ptr;
    int error;
};

namespace detail {

inline chars_result copy_out(char* first, char* last, const char* text, std::size_t size) {
    if (static_cast<std::size_t>(last - first) < size) return {last, EOVERFLOW};
    std::memcpy(first, text, size);
    return {first + size, 0};
}

// "inf", "-inf", "nan" and "-nan", the spellings of std::to_chars.
inline std::string non_finite_text(double value) {
    std::string text = std::signbit(value) ? "-" : "";
    return text + (std::isnan(value) ? "nan" : "inf");
}

// A decimal D * 10^exponent of `digits` significant digits, D below 10^17.
struct decimal {
    std::uint64_t significand;
    int exponent;  // of the last digit
    int digits;
};

inline double value_of(const decimal& d) {
    char text[48];
    std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(d.significand),
                  d.exponent);
    return std::strtod(text, nullptr);
}

inline int digit_count(std::uint64_t n) {
    int count = 1;
    while (n >= 10) n /= 10, ++count;
    return count;
}

// The decimal of fewest significant digits that reads back as `magnitude`
// (finite, above 0), and of those the nearest to it: for each length, the
// correctly rounded one, or failing that the neighbour on the side of the
// value, then the other one.
inline decimal shortest_decimal(double magnitude) {
    for (int precision = 1; precision <= 17; ++precision) {
        char text[48];
        std::snprintf(text, sizeof text, "%.*e", precision - 1, magnitude);
        std::uint64_t significand = 0;
        const char* at = text;
        for (; *at != 'e'; ++at) {
            if (*at != '.') significand = significand * 10 + static_cast<unsigned>(*at - '0');
        }
        const int exponent = std::atoi(at + 1) - (precision - 1);
        const decimal nearest{significand, exponent, precision};
        const double read = value_of(nearest);
        if (read == magnitude || precision == 17) return nearest;
        const decimal toward{read > magnitude ? significand - 1 : significand + 1, exponent,
                             precision};
        const decimal away{read > magnitude ? significand + 1 : significand - 1, exponent,
                           precision};
        for (const decimal& candidate : {toward, away}) {
            if (candidate.significand == 0) continue;
            if (digit_count(candidate.significand) != precision) continue;
            if (value_of(candidate) == magnitude) return candidate;
        }
    }
    return {};  // not reached: seventeen significant digits always read back
}

}  // namespace detail

// std::to_chars(first, last, value, format, precision) for chars_format::fixed
// ('f'), scientific ('e') and general ('g'): defined by the standard as what
// printf gives for "%.*f", "%.*e" and "%.*g".
inline chars_result to_chars_precision(char* first, char* last, double value, char format,
                                       int precision) {
    if (!std::isfinite(value)) {
        const std::string text = detail::non_finite_text(value);
        return detail::copy_out(first, last, text.data(), text.size());
    }
    const char pattern[] = {'%', '.', '*', format, '\0'};
    const int size = std::snprintf(nullptr, 0, pattern, precision, value);
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(&text[0], text.size(), pattern, precision, value);
    return detail::copy_out(first, last, text.data(), static_cast<std::size_t>(size));
}

// std::to_chars(first, last, value): the fewest characters that read back as
// the value, fixed or scientific notation whichever is shorter (fixed on a
// tie), and of the shortest the one nearest the value.
inline chars_result to_chars_shortest(char* first, char* last, double value) {
    if (!std::isfinite(value)) {
        const std::string text = detail::non_finite_text(value);
        return detail::copy_out(first, last, text.data(), text.size());
    }
    const std::string sign = std::signbit(value) ? "-" : "";
    const double magnitude = std::fabs(value);
    if (magnitude == 0) {
        const std::string text = sign + "0";
        return detail::copy_out(first, last, text.data(), text.size());
    }
    const detail::decimal d = detail::shortest_decimal(magnitude);
    const std::string digits = std::to_string(d.significand);
    const int point = d.digits + d.exponent;  // digits before the decimal point

    // Scientific: d.ddde+XX, the exponent of two digits at least.
    std::string scientific = sign + digits.substr(0, 1);
    if (d.digits > 1) scientific += "." + digits.substr(1);
    char exponent_text[8];
    std::snprintf(exponent_text, sizeof exponent_text, "e%+03d", point - 1);
    scientific += exponent_text;

    // Fixed: every integer digit is written, so a value without a fraction
    // has one length whatever its digits, and the nearest of that length is
    // the value itself rounded to an integer.
    std::string fixed;
    if (d.exponent >= 0) {
        char text[400];
        std::snprintf(text, sizeof text, "%.0f", magnitude);
        fixed = sign + text;
    } else if (point > 0) {
        fixed = sign + digits.substr(0, static_cast<std::size_t>(point)) + "." +
                digits.substr(static_cast<std::size_t>(point));
    } else {
        fixed = sign + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    }
    const std::string& text = fixed.size() <= scientific.size() ? fixed : scientific;
    return detail::copy_out(first, last, text.data(), text.size());
}

// std::from_chars(first, last, value, format) for chars_format::fixed (no
// exponent) and general (an optional one): an optional minus sign, digits
// with an optional point, or inf, infinity or nan in any case. The value is
// left alone when nothing matches or the number is out of range.
inline chars_result from_chars(const char* first, const char* last, double& value,
                               bool exponent_allowed) {
    const char* at = first;
    if (at < last && *at == '-') ++at;
    const auto word_at = [&](const char* word) {
        const std::size_t size = std::strlen(word);
        if (static_cast<std::size_t>(last - at) < size) return false;
        for (std::size_t i = 0; i < size; ++i) {
            if ((at[i] | 0x20) != word[i]) return false;
        }
        return true;
    };
    const char* end = at;
    if (word_at("infinity")) {
        end = at + 8;
    } else if (word_at("inf") || word_at("nan")) {
        end = at + 3;
    } else {
        int digits = 0;
        while (end < last && *end >= '0' && *end <= '9') ++end, ++digits;
        if (end < last && *end == '.') {
            ++end;
            while (end < last && *end >= '0' && *end <= '9') ++end, ++digits;
        }
        if (digits == 0) return {first, EINVAL};
        if (exponent_allowed && end < last && (*end == 'e' || *end == 'E')) {
            const char* e = end + 1;
            if (e < last && (*e == '+' || *e == '-')) ++e;
            if (e < last && *e >= '0' && *e <= '9') {
                while (e < last && *e >= '0' && *e <= '9') ++e;
                end = e;
            }
        }
    }
    const std::string text(first, end);
    errno = 0;
    const double read = std::strtod(text.c_str(), nullptr);
    if (errno == ERANGE && (std::isinf(read) || read == 0)) return {end, ERANGE};
    value = read;
    return {end, 0};
}

}  // namespace plate_web
