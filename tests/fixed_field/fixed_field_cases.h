// Doubles on which a "%f" formatter is most likely to go wrong, as a stream
// indexed from 0: the index alone fixes the value, so a long run can be split
// between threads and any failure can be found again from its index.
//
// The stream cycles through these kinds of value:
//   - random bit patterns over all doubles (so every exponent, subnormals,
//     infinities and NaNs of both signs with random payloads);
//   - random bit patterns whose magnitude lies between 2^-30 and 2^80, where
//     the sixth decimal and the integer digits both matter;
//   - the doubles nearest to every power of ten from 1e-330 to 1e308, and a
//     few units in the last place either side;
//   - exact halfway cases of the seventh decimal: the odd multiples of 2^-7,
//     such as 0.0078125, which are the only doubles whose seventh decimal is
//     a 5 followed by zeros; and their neighbours;
//   - the doubles near (n + 1/2) / 10^6 for n of every size, and near n / 10^6;
//   - subnormals, and the special values +-0, +-inf, +-DBL_MAX, +-DBL_MIN,
//     the smallest subnormal and NaNs;
//   - ordinary values between -10^6 and 10^6.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fixed_field_cases {

inline std::uint64_t mix(std::uint64_t x) {
    // splitmix64
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

inline double from_bits(std::uint64_t pattern) {
    double value;
    std::memcpy(&value, &pattern, sizeof value);
    return value;
}

inline std::uint64_t bits_of(double value) {
    std::uint64_t pattern;
    std::memcpy(&pattern, &value, sizeof pattern);
    return pattern;
}

// Moves `value` by `ulps` units in the last place (through zero and up to
// infinity by the bit pattern's order).
inline double step_ulps(double value, int ulps) {
    for (; ulps > 0; --ulps) value = std::nextafter(value, HUGE_VAL);
    for (; ulps < 0; ++ulps) value = std::nextafter(value, -HUGE_VAL);
    return value;
}

// The double nearest to 10^k, as the C library reads "1e<k>".
inline double power_of_ten(int k) {
    const std::string text = "1e" + std::to_string(k);
    return std::strtod(text.c_str(), nullptr);
}

constexpr int kinds = 8;

inline double value_at(std::uint64_t index) {
    const std::uint64_t r = mix(index);
    const std::uint64_t s = mix(r);
    const bool negative = (s >> 63) != 0;
    const int ulps = static_cast<int>(s % 9) - 4;  // -4 .. 4
    double value = 0;
    switch (index % kinds) {
        case 0:
            return from_bits(r);
        case 1: {
            // exponent field for 2^-30 .. 2^80
            const std::uint64_t exponent = 1023 - 30 + (s >> 8) % 111;
            return from_bits((r & 0x800FFFFFFFFFFFFFu) | (exponent << 52));
        }
        case 2:
            value = step_ulps(power_of_ten(static_cast<int>((index / kinds) % 639) - 330), ulps);
            break;
        case 3: {
            // odd m / 128, m below 2^(10 + r % 43): sizes from 0.0078125 to 2^46
            const int width = 10 + static_cast<int>(r % 43);
            const std::uint64_t m = ((s >> 11) & ((std::uint64_t{1} << width) - 1)) | 1u;
            value = std::ldexp(static_cast<double>(m), -7);
            if ((index / kinds) % 3 != 0) value = step_ulps(value, ulps);
            break;
        }
        case 4: {
            // near (n + 1/2) / 10^6 or n / 10^6, n of 1 to 19 digits
            const int digits = 1 + static_cast<int>(r % 19);
            std::uint64_t limit = 1;
            for (int i = 0; i < digits; ++i) limit *= 10;
            const std::uint64_t n = (s >> 4) % limit;
            const double twice = 2.0 * static_cast<double>(n) + ((r >> 8) & 1 ? 1.0 : 0.0);
            value = step_ulps(twice / 2e6, ulps);
            break;
        }
        case 5:
            // subnormals, zero mantissa excluded (that is a zero)
            value = from_bits((r & 0x000FFFFFFFFFFFFFu) | 1u);
            break;
        case 6: {
            const double specials[] = {0.0,
                                       HUGE_VAL,
                                       DBL_MAX,
                                       DBL_MIN,
                                       std::ldexp(1.0, -1074),
                                       from_bits(0x7FF8000000000000u | (r & 0x0007FFFFFFFFFFFFu)),
                                       from_bits(0x7FF0000000000001u | (r & 0x000FFFFFFFFFFFFFu)),
                                       0.5e-6,
                                       1.5e-6,
                                       0.0000005,
                                       999999.9999995,
                                       0.9999995};
            value = specials[(index / kinds) % (sizeof specials / sizeof specials[0])];
            break;
        }
        default: {
            const double unit = static_cast<double>(r >> 11) * 0x1p-53;  // [0, 1)
            value = unit * 1e6;
            break;
        }
    }
    return negative ? -value : value;
}

}  // namespace fixed_field_cases
