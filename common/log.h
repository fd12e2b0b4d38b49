#pragma once
// The log writer: one line per call, appended to the program's own file under
// /www/reports and closed again, so other programs may truncate it any time.
//
// Two forms live in the suite, chosen by each program at start:
//  - with_console: level -1 goes to /dev/console; otherwise a line is written
//    when the signed level does not exceed the threshold byte (read 0..255);
//  - plain: no console branch; level and threshold compare as unsigned
//    bytes, so level -1 acts as 255.
#include <cstdint>

namespace korvex::log {

enum class Form { with_console, plain };

// Sets the log file (an unrooted path such as "/www/reports/tessad.log"),
// the threshold and the form. The threshold can change later with
// set_threshold() once the program has read its settings.
void setup(const char* file, std::uint8_t threshold, Form form);
void set_threshold(std::uint8_t threshold);
std::uint8_t threshold();
// True when a line of this level passes the threshold (the console aside).
bool enabled(signed char level);

}  // namespace korvex::log

// Writes one line "YYYY-MM-DD,HH:MM:SS[level]text" when the level passes the
// threshold. Failures are silent: logging never stops the caller.
void schreibe_log(signed char level, const char* text);
// printf-style convenience over schreibe_log (the text is cut at 1023 bytes).
void schreibe_logf(signed char level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Truncates the log file to length 0.
void loesche_log();
