#include "common/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/fd.h"

namespace korvex {
namespace {

bool write_all(int fd, std::string_view text) {
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Opens the temporary file: a fixed name is created or emptied, a unique
// one made from its "XXXXXX" template (and `temp` then holds its name).
UniqueFd open_temp(std::string& temp, bool unique) {
  if (unique) return UniqueFd(::mkostemp(temp.data(), O_CLOEXEC));
  return UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

// The whole text into the temporary file; a file that could not be written
// whole is removed again.
Replace write_temp(std::string& temp, std::string_view text, const ReplaceOptions& how, bool unique) {
  UniqueFd fd = open_temp(temp, unique);
  if (!fd) return Replace::open_failed;
  bool ok = true;
  if (how.like != nullptr) {
    // Only root may hand a file to another owner; the mode still carries
    // over unless the owner must be exact.
    bool owned = ::fchown(fd.get(), how.like->st_uid, how.like->st_gid) == 0;
    // The mode after the owner: a change of owner clears the set-id bits.
    ok = ::fchmod(fd.get(), how.like->st_mode & 07777) == 0;
    if (how.exact_owner) {
      struct stat now{};
      if (!owned || !ok || ::fstat(fd.get(), &now) != 0 || now.st_uid != how.like->st_uid ||
          now.st_gid != how.like->st_gid || (now.st_mode & 07777) != (how.like->st_mode & 07777)) {
        fd.reset();
        ::unlink(temp.c_str());
        return Replace::owner_differs;
      }
    }
  }
  ok = ok && write_all(fd.get(), text) && (!how.durable || ::fsync(fd.get()) == 0);
  // A close can be where a full disk or a lost server shows first.
  ok = ::close(fd.get()) == 0 && ok;
  fd.release();
  if (ok) return Replace::ok;
  ::unlink(temp.c_str());
  return Replace::write_failed;
}

}  // namespace

Replace replace_file(const std::string& target, std::string_view text, const ReplaceOptions& how) {
  std::string temp = target + (how.unique_temp ? ".XXXXXX" : ".tmp");
  Replace w = write_temp(temp, text, how, how.unique_temp);
  if (w != Replace::ok) return w;
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return Replace::rename_failed;
  }
  return Replace::ok;
}

Replace replace_file_via(const std::string& temp, const std::string& target, std::string_view text,
                         const ReplaceOptions& how) {
  std::string name = temp;
  Replace w = write_temp(name, text, how, false);
  if (w != Replace::ok) return w;
  if (::rename(name.c_str(), target.c_str()) == 0) return Replace::ok;
  const bool other_file_system = errno == EXDEV;
  ::unlink(name.c_str());
  if (!other_file_system) return Replace::rename_failed;
  return replace_file(target, text, how) == Replace::ok ? Replace::ok : Replace::rename_failed;
}

}  // namespace korvex
