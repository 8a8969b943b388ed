#include "exports/table_text.h"

#include <iconv.h>

#include <cerrno>

#include "sys/atomic_file.h"
#include "sys/file_io.h"

namespace plate_ctl {

namespace {

const char replacement_character[] = "\xEF\xBF\xBD";

// Opens a Shift_JIS decoder: code page 932 first, as the solver writes it, or
// plain Shift_JIS where a C library knows only that.
iconv_t open_decoder() {
    iconv_t decoder = iconv_open("UTF-8", "CP932");
    if (decoder == reinterpret_cast<iconv_t>(-1)) decoder = iconv_open("UTF-8", "SHIFT_JIS");
    return decoder;
}

// Without a decoder, ASCII still passes and everything else is replaced.
std::string ascii_only(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80) {
            out += c;
        } else {
            out += replacement_character;
        }
    }
    return out;
}

}  // namespace

std::string shift_jis_to_utf8(const std::string& bytes) {
    const iconv_t decoder = open_decoder();
    if (decoder == reinterpret_cast<iconv_t>(-1)) return ascii_only(bytes);

    std::string out;
    std::string input = bytes;
    char* in = input.data();
    std::size_t in_left = input.size();
    char buffer[256];
    while (in_left > 0) {
        char* put = buffer;
        std::size_t put_left = sizeof buffer;
        const std::size_t result = iconv(decoder, &in, &in_left, &put, &put_left);
        out.append(buffer, static_cast<std::size_t>(put - buffer));
        if (result != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // An invalid or cut-off sequence: replace its first byte and go on.
        out += replacement_character;
        ++in;
        --in_left;
        iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(decoder);
    return out;
}

std::string table_as_text(const std::string& table) {
    const std::size_t header_end = table.find('\n');
    const std::size_t split = header_end == std::string::npos ? table.size() : header_end;
    std::string text = shift_jis_to_utf8(table.substr(0, split)) + table.substr(split);

    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

void deliver_table(const std::string& table, const std::optional<std::filesystem::path>& output) {
    if (!output) {
        write_to_stdout(table_as_text(table));
    } else if (output->string() == "-") {
        write_to_stdout(table);
    } else {
        write_file_atomically(*output, table);
    }
}

}  // namespace plate_ctl
