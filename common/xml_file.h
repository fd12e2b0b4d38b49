#pragma once
// Small tag files: elements such as <tag>value</tag>, optionally grouped in
// sections built the same way. This is not an XML parser: every lookup is a
// plain substring search on the whole text and takes the first occurrence;
// there are no attributes, no escaping and no character references, and
// stored values are kept raw because the web interface reads them back raw;
// a value with a '<' is therefore refused by the writer.
//
// Paths are tag names joined by dots; reading and writing descend one level
// per dot ("a.b.c").
//
// Result codes of a lookup: the content length (> 0), 0 for an empty element
// or a close mark that stands before the open mark, -2 when the open mark is
// missing, -3 when the close mark is missing, -1 when the path is empty or a
// text to search is shorter than 8 characters.
#include <cstddef>

namespace korvex::xml {

// Buffer sizes of the two file operations.
inline constexpr std::size_t kReadMax = 256000;
inline constexpr std::size_t kWriteMax = 32768;

// The dimmer CGI and the net-sync forwarder read with the short rules:
// "tag" or "section.tag" only, at most kWriteMax bytes, no messages, the
// length found (0 when missing) or -1 when the file cannot be read.
enum class ReadForm { current, early };

}  // namespace korvex::xml

// Reads a whole file (the path is rooted) into buffer, NUL-terminated, at
// most size-1 bytes. Bytes read, or -2 when the file cannot be opened.
long readfileinstring(const char* path, char* buffer, std::size_t size = korvex::xml::kReadMax);

// The content of the first element `tag` in text, copied into out (at most
// out_size-1 bytes; out is always terminated and empty unless found).
long parse_xml(const char* text, const char* tag, char* out, std::size_t out_size);
// The same along a dotted path, one level per dot.
long parse_xml_recursive(const char* text, const char* path, char* out, std::size_t out_size);

// Reads the file and looks the path up. In the current form a file that
// cannot be read or is empty prints "ERROR: File "..." konnte nicht gelesen
// werden oder ist leer." and gives -1.
long read_xml(const char* file, const char* path, char* out, std::size_t out_size,
              korvex::xml::ReadForm form = korvex::xml::ReadForm::current);

// Lookups in a text the caller has already read, so one read serves many
// values: the default when the element is not found, 0 / "" when it is
// empty, else the content as a number (atol / atof) or text. The string form
// returns the lookup's result code.
long lese_xml_int(const char* text, const char* path, long def);
double lese_xml_float(const char* text, const char* path, double def);
long lese_xml_string(const char* text, const char* path, char* out, std::size_t out_size, const char* def);

// Sets the content of the element at a dotted path in a file, creating the
// element and each missing level above it at the end of the level that
// holds it. Everything outside the element's content stays byte for byte.
// Returns the value's length; -1 when
// the file cannot be read, is empty, or would not fit in kWriteMax bytes
// (the file is then left alone); -2 when the new text cannot be written
// (after "ERROR: Konnte Datei nicht zum Schreiben \xF6ffnen !"); -3 when a
// read of the path would not return the value afterwards (an open mark
// without its close mark on the path, a close mark before the open mark),
// and the file is left alone; -4 when the value holds a '<' (after a
// message naming path and file), which the file cannot carry unescaped. A
// C string holds no NUL, so none reaches the file through here.
long write_xml(const char* file, const char* path, const char* value);
long schreibe_xml_int(const char* file, const char* path, long value);
long schreibe_xml_float(const char* file, const char* path, double value);
long schreibe_xml_string(const char* file, const char* path, const char* value);
