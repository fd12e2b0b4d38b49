// confdb: the administrator's command line of the configuration database.
// Everything goes through the store, so the busy retry and the reports on
// standard error are those every program of the suite sees.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/config_store.h"
#include "common/fd.h"
#include "common/paths.h"
#include "support/confdb_lines.h"

namespace {

namespace store = korvex::store;
namespace confdb = korvex::confdb;

// Exit statuses: 1 when an operation fails, 2 for a usage error.
constexpr int kFailed = 1;
constexpr int kUsageError = 2;
// Used by main for an unknown command or a wrong argument count, so those end with status 2.
int usage() {
  std::fprintf(stderr,
               "usage: confdb init              create the database, its table and index\n"
               "       confdb get TAG           print the value of TAG (nothing when absent)\n"
               "       confdb set TAG VALUE     store VALUE under TAG\n"
               "       confdb dump [PREFIX]     print \"TAG VALUE\" lines sorted by tag\n"
               "       confdb import FILE|-     store the \"TAG VALUE\" lines of FILE or standard input;\n"
               "                                the value is the rest of the line, a line whose first\n"
               "                                non-blank character is # is a comment\n"
               "Both use the escapes \\\\ \\n \\r \\t \\xHH in tags and values.\n");
  return kUsageError;
}

// The empty handle is still returned, and each caller tests it before use.
store::Db open_or_say() {
  store::Db db = store::open_config();
  if (!db) {
    std::fprintf(stderr, "confdb: no configuration database at %s (run confdb init first)\n",
                 korvex::rooted(store::kConfigDbPath).c_str());
  }
  return db;
}

int cmd_init() {
  return store::create_config() ? 0 : kFailed;
}

int cmd_get(const char* tag) {
  store::Db db = open_or_say();
  if (!db) return kFailed;
  char value[store::kValueSize];
  if (!store::read_string(db.get(), tag, value)) return kFailed;
  // An empty value prints nothing and still exits 0.
  if (value[0] != '\0') std::printf("%s\n", value);
  return 0;
}

int cmd_set(const char* tag, const char* value) {
  // The pair is checked before the database is opened, so a rejected pair leaves it untouched.
  std::string why = confdb::check_pair(tag, value);
  if (!why.empty()) {
    std::fprintf(stderr, "confdb: %s; nothing stored\n", why.c_str());
    return kFailed;
  }
  store::Db db = open_or_say();
  if (!db) return kFailed;
  return store::write_string(db.get(), tag, value) ? 0 : kFailed;
}

int cmd_dump(const char* prefix) {
  store::Db db = open_or_say();
  if (!db) return kFailed;
  bool ok = store::for_each(db.get(), prefix, [](const char* tag, const char* value) {
    std::printf("%s\n", confdb::dump_line(tag, value).c_str());
  });
  return ok ? 0 : kFailed;
}

// getline's buffer comes from malloc, so it is released with free.
struct CharFree {
  void operator()(char* p) const { std::free(p); }
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Parses every line first: one bad line and nothing is imported.
bool parse_lines(std::FILE* in, const char* name, Pairs& pairs) {
  bool ok = true;
  char* raw = nullptr;
  std::size_t cap = 0;
  long number = 0;
  ssize_t len;
  // The loop continues past bad lines so every bad line is reported before the import is refused.
  while ((len = getline(&raw, &cap, in)) >= 0) {
    ++number;
    confdb::ImportLine line = confdb::parse_import_line(std::string_view(raw, static_cast<std::size_t>(len)));
    if (line.kind == confdb::ImportLine::Kind::bad) {
      std::fprintf(stderr, "confdb: %s line %ld: %s\n", name, number, line.why.c_str());
      ok = false;
    } else if (line.kind == confdb::ImportLine::Kind::pair) {
      // Blank and comment lines add nothing.
      pairs.emplace_back(std::move(line.tag), std::move(line.value));
    }
  }
  // Takes ownership after the loop, covering the buffer getline left whether or not it read a
  // line.
  std::unique_ptr<char, CharFree> release(raw);
  // getline returns -1 both at end of file and on error; ferror tells them apart.
  if (std::ferror(in)) {
    std::fprintf(stderr, "confdb: cannot read %s: %s\n", name, std::strerror(errno));
    return false;
  }
  return ok;
}

int cmd_import(const char* name) {
  bool from_stdin = std::strcmp(name, "-") == 0;
  // Standard input is read, never closed.
  korvex::UniqueFile file(from_stdin ? nullptr : std::fopen(name, "r"));
  std::FILE* in = from_stdin ? stdin : file.get();
  // errno here comes from the failed fopen.
  if (in == nullptr) {
    std::fprintf(stderr, "confdb: cannot open %s: %s\n", name, std::strerror(errno));
    return kFailed;
  }
  Pairs pairs;
  // The whole input is parsed before the database is opened, so a bad file changes nothing.
  if (!parse_lines(in, from_stdin ? "standard input" : name, pairs)) {
    std::fprintf(stderr, "confdb: nothing imported\n");
    return kFailed;
  }
  store::Db db = open_or_say();
  if (!db) return kFailed;
  // One transaction: all lines land, or none, and only one sync at the end.
  if (!store::exec(db.get(), "BEGIN IMMEDIATE;", 1)) return kFailed;
  for (const auto& [tag, value] : pairs) {
    if (!store::write_string(db.get(), tag.c_str(), value.c_str())) {
      // The first failed write undoes every write before it.
      store::exec(db.get(), "ROLLBACK;", 1);
      std::fprintf(stderr, "confdb: nothing imported\n");
      return kFailed;
    }
  }
  if (!store::exec(db.get(), "COMMIT;", 1)) {
    // A failed commit is rolled back so no partial import remains.
    store::exec(db.get(), "ROLLBACK;", 1);
    std::fprintf(stderr, "confdb: nothing imported\n");
    return kFailed;
  }
  return 0;
}

}  // namespace

// Dispatches on the command name and its exact argument count: "confdb set TAG" has one argument
// and ends with the usage text and status 2.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  int args = argc - 2;
  if (cmd == "init" && args == 0) return cmd_init();
  if (cmd == "get" && args == 1) return cmd_get(argv[2]);
  if (cmd == "set" && args == 2) return cmd_set(argv[2], argv[3]);
  // Without a prefix, dump passes the empty string.
  if (cmd == "dump" && args <= 1) return cmd_dump(args == 1 ? argv[2] : "");
  if (cmd == "import" && args == 1) return cmd_import(argv[2]);
  return usage();
}
