// free_read: free-form read statements, and the lines they are read from.
//
// Owns splitting a stream's bytes into lines (a line feed ends a line; a
// carriage return directly before it is dropped; a last line needs none) and
// one read statement: which characters of which lines become which item
// values (separators, null values, slashes, repeat counts, delimited texts).
// A value that is not of its item's kind, or an input that ends while an item
// still needs a value, ends the run through fatal_io_error.
// Does not own the stream table (streams) or turning a number's text into
// its value (numbers).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "streams.h"
#include "text.h"

// Reading state of one stream: the raw bytes taken from the system, the
// current line and the position in it.
struct FreeFormReader {
    std::vector<char> buf;       // SCAN_FRONT spare bytes, READ_CHUNK for bytes read, SCAN_PAD spare bytes
    size_t beg = 0;              // first byte not yet split into lines, from the start of the bytes read
    size_t end = 0;              // one past the last byte read, from there
    size_t whole = 0;            // one past the last line feed among them, 0 for none
    bool whole_known = false;    // whole is known for the bytes now read
    std::string carry;           // a line that runs over the end of buf
    bool line_in_carry = false;  // the current line lives in carry
    const char* line = nullptr;  // current line, without its line feed
    size_t len = 0;              // its length in bytes
    size_t pos = 0;              // position in it
    bool has_line = false;       // a current line is held
    bool held = false;           // the current line is held for the next statement (peek_line)
    bool eof = false;            // the input is exhausted
    int64_t line_no = 0;         // number of the current line in its file
};

constexpr size_t READ_CHUNK = 1 << 18;  // bytes asked of the system per read
// Readable bytes before the first and after the last byte read into the
// buffer, so that a scanner of buffered lines may load a word of 16 bytes
// ending at any byte of them and one of 64 bytes starting at any.
constexpr size_t SCAN_FRONT = 16;
constexpr size_t SCAN_PAD = 64;

// One read statement on `stream`: fills items[0..count-1] in order.
// Items that a null value or a slash leaves unassigned keep their values.
void read_free(int32_t stream, const IoItem* items, int32_t count);

// The line the next read statement on `stream` starts on, handed whole (its
// line feed, and a carriage return before it, dropped) so that a caller can
// take the common form of a line itself; false at the end of the input. The
// line stays held: take_line(stream) then ends the statement there, as
// read_free would have, or read_free reads it as usual.
bool peek_line(int32_t stream, std::string_view& line);
void take_line(int32_t stream);

// The whole lines now in the read buffer of `stream`, from the line the next
// read statement starts on: the bytes [from, to), each line ended by its line
// feed (carriage returns kept), so that a caller can take common lines in
// bulk without a call per line. At least SCAN_FRONT readable bytes come
// before `from` and SCAN_PAD follow `to`.
// False when no whole line is buffered (a line that runs over the end of the
// buffer, the end of the input, or a line held by peek_line): the next line
// is then for peek_line or read_free.
bool buffered_lines(int32_t stream, const char*& from, const char*& to);
// The first `lines` lines of the bytes buffered_lines handed out, up to `at`
// (just after a line feed), were read by as many read statements, one line
// each: the next statement starts at `at`, and a diagnostic counts them.
void take_lines(int32_t stream, int64_t lines, const char* at);
