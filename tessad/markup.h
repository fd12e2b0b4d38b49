#pragma once
// Building the XML and SVG output texts, and putting a finished text into
// place so that readers never see half a file.
#include <string>

namespace tessad {

// printf onto the end of a text.
void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// A name or value text as XML character data or attribute value: & < > "
// become entities; control characters XML cannot carry are dropped; bytes
// that are not UTF-8 are taken as ISO-8859-1 letters and written as
// character references, so a name typed in either encoding stays readable
// and the file stays well-formed.
void append_escaped(std::string& out, const char* text);

// A single-precision value as "%*.*f" prints it (decimals 1 or 2), without
// the cost of printf: the graphs and the history XML print tens of thousands
// of them per history step. A float times 10 or 100 is exact in double, so
// rounding that product to even gives the digits printf gives.
void append_float_fixed(std::string& out, float value, int width, int decimals);

// Writes text to `temp` and renames it onto `target` (both unrooted paths);
// a target on another file system gets the text through a temporary file
// beside it. `name` is the file named in the open message. `durable` syncs
// the data before the rename, so a power loss leaves either the old or the
// new file. Each failure is logged at level 2 and leaves `target` as it was.
bool publish_file(const std::string& text, const char* temp, const char* target, const char* name, bool durable);

}  // namespace tessad
