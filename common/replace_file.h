#pragma once
// Putting a whole file into place so that no reader ever sees half of it:
// the text goes to a temporary file, is synced when asked, and is renamed
// over the target. On any failure the temporary file is removed again and
// the target stays as it was, so a full disk never replaces a good file
// with a cut one. Paths are taken as given (root them first).
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace korvex {

// owner_differs: the new file could not be given `like`'s owner, group and
// mode although `exact_owner` asked for them; nothing was replaced.
enum class Replace { ok, open_failed, write_failed, rename_failed, owner_differs };

struct ReplaceOptions {
  // fsync before the rename, so a power cut leaves the old or the new file.
  bool durable = false;
  // Mode and owner for the new file, usually those of the file it replaces
  // (the owner only where the process may give it away). Without it the
  // file is created with 0666 less the umask, or 0600 under a unique
  // temporary name.
  const struct stat* like = nullptr;
  // With `like`: replace only when the new file carries exactly like's
  // owner, group and mode, so a file another user owns never changes hands.
  bool exact_owner = false;
  // Beside the target: a temporary name of its own ("<target>.XXXXXX") for
  // files that several programs may rewrite at once, instead of
  // "<target>.tmp".
  bool unique_temp = false;
};

// Writes through a temporary file beside the target.
Replace replace_file(const std::string& target, std::string_view text, const ReplaceOptions& how = {});

// Writes through the given temporary file, which may lie on another file
// system than the target (a fixed file in /tmp, say). Such a target cannot
// take the rename; a copy would let a reader see half a file, so the text is
// written again beside the target and renamed from there. A failure on that
// second way counts as rename_failed.
Replace replace_file_via(const std::string& temp, const std::string& target, std::string_view text,
                         const ReplaceOptions& how = {});

}  // namespace korvex
