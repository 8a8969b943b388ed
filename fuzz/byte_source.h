// Turns the fuzzer's bytes into choices, front to back: a small stand-in for
// libFuzzer's FuzzedDataProvider that builds with any compiler, so that the
// replay of stored inputs runs in the ordinary test build. Once the bytes run
// out every choice is 0, which always names the first, plainest option.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class byte_source {
public:
    byte_source(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ == size_; }

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    // `count` bytes, little end first.
    std::uint64_t bits(int count) {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i) value |= static_cast<std::uint64_t>(byte()) << (8 * i);
        return value;
    }

    // A value in [0, count), count at most 2^32; taking as few bytes as the
    // count needs keeps the mutations that flip one byte meaningful.
    std::uint32_t below(std::uint64_t count) {
        if (count <= 1) return 0;
        int width = 1;
        while (width < 4 && (count - 1) >> (8 * width) != 0) ++width;
        return static_cast<std::uint32_t>(bits(width) % count);
    }

    // A value in [low, high].
    std::int64_t in_range(std::int64_t low, std::int64_t high) {
        return low + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(high - low) + 1));
    }

    // Up to `most` bytes of text, none of them in `excluded`.
    std::string text(std::size_t most, const char* excluded) {
        std::string out;
        const std::size_t length = below(most + 1);
        for (std::size_t i = 0; i < length; ++i) {
            char c = static_cast<char>(byte());
            for (const char* e = excluded; *e != '\0'; ++e)
                if (c == *e) c = 'x';
            out.push_back(c);
        }
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};
