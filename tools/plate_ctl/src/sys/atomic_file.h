// Files written whole or not at all. The bytes go to a temporary file in the
// same directory, which is flushed to the disk, closed and only then renamed
// over the name: a reader of the name sees either the file as it was before
// or the complete new one, never a part. On any failure (a full disk, a
// writer that gives up, an interrupt that the writer turns into an exception)
// the temporary file is removed and a file already under the name is left as
// it was.
//
// The temporary file is named ".NAME.PID-N.part" beside NAME. It is made with
// the usual permissions (0666 less the umask) or, when a regular file holds
// the name already, with that file's permission bits. A symbolic link under
// the name that leads to a regular file is followed: that file is replaced
// and the link kept (a link that leads nowhere is replaced by the file).
//
// Only a regular file can be replaced so. A name that holds something else
// that can be written (a FIFO, a terminal, /dev/stdout) gets the bytes
// directly, as they come; a directory under the name is a failure.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace plate_ctl {

// Writes `bytes` as the whole of `file`. Throws a failure naming `file` when
// any step fails; `file` is then as it was.
void write_file_atomically(const std::filesystem::path& file, const std::string& bytes);

// Calls `write` with a stream open for writing on the temporary file; `write`
// returns when it has written all it means to, and throws to give up. A
// stream that reports an error afterwards, or a flush, sync, close or rename
// that fails, is a failure too. An exception of `write` is passed on as it is
// (a ctl_error keeps its status and message), once the temporary file is gone.
using stream_writer = std::function<void(std::FILE* out)>;
void write_file_atomically(const std::filesystem::path& file, const stream_writer& write);

// The same for a writer that hands over its bytes in pieces: `write` gets a
// function that writes `size` bytes at `data`, and throws a failure naming
// `file` when they cannot be written.
using chunk_sink = std::function<void(const char* data, std::size_t size)>;
using chunk_writer = std::function<void(const chunk_sink& put)>;
void write_file_atomically_in_chunks(const std::filesystem::path& file, const chunk_writer& write);

// For a library that writes a file by its name and closes it itself
// (libxlsxwriter's workbook_new and workbook_close): `write` gets the
// temporary file's name, with an empty file already under it, writes the
// whole file there and returns only when that succeeded; it throws to give
// up. The file is then synced and renamed over `file`.
using named_writer = std::function<void(const std::filesystem::path& temporary)>;
void write_named_file_atomically(const std::filesystem::path& file, const named_writer& write);

// Removes the temporary files of `names` in `dir` that their writer left
// when it ended before it could remove them (a kill -9 mid-write): the files
// ".NAME.PID-N.part" whose process PID no longer runs. The temporaries of a
// running process, and every other file, stay. Failures are ignored: a file
// that stays is removed by a later call.
void remove_abandoned_temporaries(const std::filesystem::path& dir,
                                  const std::vector<std::string>& names);

}  // namespace plate_ctl
