/*
 * Writes workbooks through libxlsxwriter and reads each one back as a zip file before it may take
 * its final name. write_workbook_file lets the filler fill a book at a temporary path, closes it,
 * and hands that path to file_fault. A check, of a file or of bytes in memory, runs on a
 * workbook_source: central_directory lists the zip's entries, then source_fault has sheet_fault
 * inflate each expected sheet. A fault travels up as text, an empty string meaning none, and the
 * writer turns it into a ctl_error.
 */
#include "exports/xlsx_sheet.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "sys/atomic_file.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"

namespace plate_ctl {

namespace {

// Little-endian fields of the zip container.
std::uint32_t u16(const std::string& bytes, std::size_t at) {
    // The casts to unsigned char matter: a plain char of 0x80 or more may be negative and would
    // set the high bits when widened. There is no bounds check here, so callers must first make
    // sure that the field lies inside the string.
    return static_cast<unsigned char>(bytes[at]) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}
std::uint32_t u32(const std::string& bytes, std::size_t at) {
    // The low half comes first: the bytes 50 4b 01 02 give 0x4b50 and 0x0201, together 0x02014b50.
    return u16(bytes, at) | u16(bytes, at + 2) << 16;
}

struct zip_entry {
    std::string name;
    // These are the central directory's values. packed is the size in the file, size the one after
    // inflating, and local_offset leads to the entry's local header, not to its data.
    std::uint32_t method = 0, crc = 0, packed = 0, size = 0, local_offset = 0;
};

// The bytes of a finished workbook, read a piece at a time wherever they are
// (in memory, or in the file just written, which may be far larger than the
// memory a check should take).
struct workbook_source {
    std::uint64_t size = 0;
    // Up to `count` bytes from `at`; fewer at the end.
    std::function<std::string(std::uint64_t at, std::size_t count)> read;
};

// The source refers to `bytes` without copying it, so the string must outlive the source. The test
// on `at` is needed because substr throws when it starts past the end.
workbook_source bytes_source(const std::string& bytes) {
    return {bytes.size(), [&bytes](std::uint64_t at, std::size_t count) {
                return at >= bytes.size() ? std::string() : bytes.substr(at, count);
            }};
}

// Bounds both one read of packed data and one batch of inflated bytes, so that memory does not
// grow with the sheet.
constexpr std::size_t piece_size = 65536;

// The entries that the central directory lists; an empty message when it
// reads, else what is wrong.
std::string central_directory(const workbook_source& source, std::vector<zip_entry>& entries) {
    constexpr std::size_t end_record = 22;
    if (source.size < end_record) return "it is too short to be a workbook";
    // The end record lies in the last 22 bytes, or up to a comment of 65535
    // bytes before them.
    const std::uint64_t tail_start =
        source.size > end_record + 65535 ? source.size - end_record - 65535 : 0;
    const std::string tail = source.read(tail_start, source.size - tail_start);
    // A file may give fewer bytes than its size promised; without this second test the subtraction
    // below would wrap around.
    if (tail.size() < end_record) return "it is too short to be a workbook";
    std::size_t at = tail.size() - end_record;
    // Searches backwards, one byte at a time, for the end record's signature. Starting 22 bytes
    // before the end keeps the fields read at +10 and +16 inside the tail.
    while (u32(tail, at) != 0x06054b50) {
        if (at == 0) return "it has no end of its zip directory";
        --at;
    }
    const std::uint32_t count = u16(tail, at + 10);
    const std::uint64_t directory = u32(tail, at + 16);
    // An offset at or past the end gives an empty string, which the loop below reports as a
    // directory cut short if it expects an entry.
    const std::string bytes =
        directory < source.size ? source.read(directory, source.size - directory) : std::string();
    std::size_t entry = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The length is tested first, so the fixed 46 bytes of an entry are there before any field
        // is read.
        if (entry + 46 > bytes.size() || u32(bytes, entry) != 0x02014b50) {
            return "its zip directory is cut short";
        }
        zip_entry e;
        e.method = u16(bytes, entry + 10);
        e.crc = u32(bytes, entry + 16);
        e.packed = u32(bytes, entry + 20);
        e.size = u32(bytes, entry + 24);
        const std::size_t name_size = u16(bytes, entry + 28);
        e.local_offset = u32(bytes, entry + 42);
        if (entry + 46 + name_size > bytes.size()) return "its zip directory is cut short";
        e.name = bytes.substr(entry + 46, name_size);
        entries.push_back(e);
        // The name, the extra field and the comment all vary in length, so the step to the next
        // entry adds all three to the fixed 46 bytes.
        entry += 46 + name_size + u16(bytes, entry + 30) + u16(bytes, entry + 32);
    }
    return "";
}

// Inflates one sheet a piece at a time, checking its size and CRC, how it
// ends and how many rows it holds.
std::string sheet_fault(const workbook_source& source, const zip_entry& e, long long rows) {
    // Widened to 64 bits so that the sums below cannot wrap near 4 GiB.
    const std::uint64_t local = e.local_offset;
    const std::string header = source.read(local, 30);
    if (header.size() < 30 || u32(header, 0) != 0x04034b50) {
        return e.name + " is missing its data";
    }
    // The lengths come from the local header, since its extra field may differ from the
    // directory's. With a header at 1000, a name of 24 bytes and no extra field, the data starts
    // at 1054.
    const std::uint64_t data = local + 30 + u16(header, 26) + u16(header, 28);
    if (data + e.packed > source.size) return e.name + " is cut short";

    std::string tail;  // the last bytes inflated, for the end tag and split tags
    long long rows_found = 0;
    std::uint64_t inflated = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    const std::string row_tag = "<row ";
    // Both packing methods feed their unpacked bytes through here, in order, so the CRC, the size
    // and the row count cover the whole sheet.
    const auto take = [&](const char* piece, std::size_t size) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(piece), static_cast<uInt>(size));
        inflated += size;
        std::string window = tail + std::string(piece, size);
        for (std::size_t at = window.find(row_tag); at != std::string::npos;
             at = window.find(row_tag, at + 1)) {
            // A tag that ends within the old tail was counted with the piece before. With a tail
            // of 16 bytes, a tag at 11 ends at 16 and is skipped; one at 13 ends at 18, runs into
            // the new piece and is counted now.
            if (at + row_tag.size() > tail.size()) ++rows_found;  // not counted before
        }
        // 16 bytes are enough for the 12 of the end tag and for a row tag split between two
        // pieces.
        tail = window.size() > 16 ? window.substr(window.size() - 16) : window;
    };
    std::uint64_t next = data;
    std::uint64_t remaining = e.packed;
    std::string piece;
    const auto read_piece = [&] {
        const std::uint64_t count = std::min<std::uint64_t>(remaining, piece_size);
        piece = source.read(next, static_cast<std::size_t>(count));
        // Advances by what was really read, so a short read is continued from where it stopped.
        next += piece.size();
        remaining -= piece.size();
    };
    if (e.method == 0) {
        while (remaining > 0) {
            read_piece();
            if (piece.empty()) return e.name + " is cut short";
            take(piece.data(), piece.size());
        }
    } else if (e.method == 8) {
        z_stream stream{};
        // The negative window size asks for raw deflate data, as a zip entry holds it, without
        // zlib's own header and checksum.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return "zlib cannot inflate " + e.name;
        char out[piece_size];
        int result = Z_OK;
        while (result == Z_OK) {
            // Refills only once zlib has used up the last piece: next_in points into `piece`,
            // which read_piece replaces.
            if (stream.avail_in == 0 && remaining > 0) {
                read_piece();
                stream.next_in = reinterpret_cast<Bytef*>(piece.data());
                stream.avail_in = static_cast<uInt>(piece.size());
            }
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            result = inflate(&stream, Z_NO_FLUSH);
            take(out, sizeof out - stream.avail_out);
            // Z_BUF_ERROR means that no progress was possible, not that the data is bad. With
            // input still to come the loop goes on; otherwise the result stays an error and is
            // reported below.
            if (result == Z_BUF_ERROR && stream.avail_in == 0) {
                // Out of input: more to read, or the data ends before the stream does.
                if (remaining == 0 || piece.empty()) break;
                result = Z_OK;
            }
        }
        // Frees zlib's state before the result is judged, so that the error return does not leak
        // it.
        inflateEnd(&stream);
        if (result != Z_STREAM_END) return e.name + " does not inflate: its data is damaged";
    } else {
        return e.name + " is packed in an unknown way";
    }
    if (inflated != e.size || crc != e.crc) return e.name + " does not match its size and CRC";
    const std::string end_tag = "</worksheet>";
    if (tail.size() < end_tag.size() ||
        tail.compare(tail.size() - end_tag.size(), end_tag.size(), end_tag) != 0) {
        return e.name + " is cut short: it does not end as a sheet ends";
    }
    if (rows_found != rows) {
        return e.name + " holds " + std::to_string(rows_found) + " rows where " +
               std::to_string(rows) + " were written";
    }
    return "";
}

std::string source_fault(const workbook_source& source, const std::vector<long long>& sheet_rows) {
    std::vector<zip_entry> entries;
    const std::string directory = central_directory(source, entries);
    if (!directory.empty()) return directory;
    for (std::size_t k = 0; k < sheet_rows.size(); ++k) {
        // The names count from 1 in the order the sheets were added, so sheet_rows[0] belongs to
        // sheet1.xml.
        const std::string name = "xl/worksheets/sheet" + std::to_string(k + 1) + ".xml";
        const zip_entry* found = nullptr;
        for (const zip_entry& e : entries) {
            if (e.name == name) found = &e;
        }
        if (found == nullptr) return "its sheet " + name + " is missing";
        const std::string fault = sheet_fault(source, *found, sheet_rows[k]);
        if (!fault.empty()) return "its sheet " + fault;
    }
    return "";
}

// The fault of the workbook in `file`, read a piece at a time.
std::string file_fault(const std::filesystem::path& file,
                       const std::vector<long long>& sheet_rows) {
    std::ifstream in(file, std::ios::binary);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!in || error) {
        // A file that cannot be opened or measured throws instead of returning a fault, so it is
        // not taken for an incomplete workbook.
        throw ctl_error(exit_failed, "cannot read " + file.string() + ": " +
                                         (error ? error.message() : std::string("cannot open it")));
    }
    const workbook_source source{size, [&in](std::uint64_t at, std::size_t count) {
                                     std::string bytes(count, '\0');
                                     // A read past the end sets the stream's fail state, and later
                                     // seeks and reads would then fail too; clearing it makes each
                                     // read independent of the last.
                                     in.clear();
                                     in.seekg(static_cast<std::streamoff>(at));
                                     in.read(bytes.data(), static_cast<std::streamsize>(count));
                                     bytes.resize(static_cast<std::size_t>(in.gcount()));
                                     return bytes;
                                 }};
    return source_fault(source, sheet_rows);
}

}  // namespace

std::string workbook_fault(const std::string& bytes, const std::vector<long long>& sheet_rows) {
    return source_fault(bytes_source(bytes), sheet_rows);
}

void write_workbook_file(const std::filesystem::path& file, const workbook_filler& fill,
                         const std::vector<long long>& sheet_rows, bool constant_memory) {
    std::error_code ignored;
    // Settled before anything is written, so that the message tells what stood under the name
    // beforehand.
    const std::string left = std::filesystem::exists(file, ignored)
                                 ? "; " + file.string() + " was left as it was"
                                 : "; no " + file.string() + " was made";
    const std::string workbook_words = "cannot write the workbook " + file.string();
    try {
        write_named_file_atomically(file, [&](const std::filesystem::path& temporary) {
            lxw_workbook_options options{};
            options.constant_memory = constant_memory ? LXW_TRUE : LXW_FALSE;
            lxw_workbook* book = constant_memory ? workbook_new_opt(temporary.c_str(), &options)
                                                 : workbook_new(temporary.c_str());
            if (book == nullptr) {
                throw ctl_error(exit_failed, "cannot create the workbook " + file.string());
            }
            lxw_format* bold = workbook_add_format(book);
            format_set_bold(bold);
            try {
                fill(book, bold);
            } catch (...) {
                // workbook_close also frees the book, so it is called on this path too. Its result
                // is dropped and the filler's own exception goes on.
                workbook_close(book);
                throw;
            }
            const lxw_error error = workbook_close(book);
            if (error != LXW_NO_ERROR) {
                throw ctl_error(exit_failed, "cannot write the workbook " + file.string() + ": " +
                                                 lxw_strerror(error) + left);
            }
            // Must follow the close, which is what assembles the zip file at the temporary path.
            const std::string fault = file_fault(temporary, sheet_rows);
            if (!fault.empty()) {
                throw ctl_error(exit_failed,
                                "cannot write the workbook " + file.string() +
                                    ": it came out incomplete (" + fault +
                                    "); the disk or the temporary directory may be full, or a "
                                    "file-size limit reached" +
                                    left);
            }
        });
    } catch (const ctl_error& error) {
        // The file's own failures (a directory under the name, no room for
        // the temporary file) are said as the workbook's.
        const std::string message = error.what();
        // Already worded as a workbook's failure, so it passes unchanged; rfind from position 0
        // tests for a prefix.
        if (message.rfind(workbook_words, 0) == 0) throw;
        const std::string plain = "cannot write " + file.string() + ": ";
        // Keeps the status and changes the wording: "cannot write a.xlsx: disk full" becomes
        // "cannot write the workbook a.xlsx: disk full". A message with another beginning is
        // appended whole.
        throw ctl_error(
            error.status(),
            workbook_words + ": " +
                (message.rfind(plain, 0) == 0 ? message.substr(plain.size()) : message));
    }
}

void write_number_cell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, double value) {
    if (std::isfinite(value)) {
        worksheet_write_number(sheet, row, column, value, nullptr);
    } else {
        worksheet_write_string(sheet, row, column,
                               std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf"), nullptr);
    }
}

}  // namespace plate_ctl
