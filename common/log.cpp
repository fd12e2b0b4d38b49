#include "common/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/clock.h"
#include "common/fd.h"
#include "common/paths.h"

namespace korvex::log {
namespace {
char log_file[256] = "";
std::uint8_t log_threshold = 4;
Form log_form = Form::with_console;
}  // namespace

void setup(const char* file, std::uint8_t threshold, Form form) {
  std::snprintf(log_file, sizeof log_file, "%s", file);
  log_threshold = threshold;
  log_form = form;
}

void set_threshold(std::uint8_t threshold) { log_threshold = threshold; }
std::uint8_t threshold() { return log_threshold; }

bool enabled(signed char level) {
  if (log_form == Form::with_console) return static_cast<int>(level) <= static_cast<int>(log_threshold);
  return static_cast<std::uint8_t>(level) <= log_threshold;
}

}  // namespace korvex::log

void schreibe_log(signed char level, const char* text) {
  using namespace korvex::log;
  // Append, so the plain file that stands in for the console on a host keeps every line.
  if (log_form == Form::with_console && level == -1) {
    korvex::UniqueFile f(std::fopen(korvex::rooted("/dev/console").c_str(), "a"));
    if (f) std::fprintf(f.get(), "%s\n", text);
    return;
  }
  if (!enabled(level) || log_file[0] == '\0') return;
  korvex::UniqueFile f(std::fopen(korvex::rooted(log_file).c_str(), "a"));
  if (!f) return;
  std::tm tm = korvex::clock::local_now();
  std::fprintf(f.get(), "%04d-%02d-%02d,%02d:%02d:%02d[%d]%s\n", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
               tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(level), text);
}

void schreibe_logf(signed char level, const char* fmt, ...) {
  if (!(level == -1 && korvex::log::log_form == korvex::log::Form::with_console) && !korvex::log::enabled(level)) return;
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  schreibe_log(level, text);
}

void loesche_log() {
  using namespace korvex::log;
  if (log_file[0] == '\0') return;
  // Opening for writing empties the file.
  korvex::UniqueFile emptied(std::fopen(korvex::rooted(log_file).c_str(), "w"));
}
