// Replacing a whole file by a new text so that it is, at every moment,
// either the old file or the complete new one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tov {

/// The device and inode of a file.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

/// What the file at the path must be, if it exists, for it to be replaced.
struct ReplaceRule {
  std::optional<FileId> must_be;      ///< the file that was read and is rewritten
  std::optional<FileId> must_not_be;  ///< the input of the text, never replaced
};

/// Writes `text` to a new file in the folder of `path` and renames it to
/// `path` once it is complete and on disk, keeping an old file's mode. Never
/// writes through or replaces a symbolic link, a directory or anything but a
/// regular file. Returns the reason when nothing was replaced, beginning
/// with `shown_name` (the temporary file is then gone).
std::optional<std::string> replace_file(const std::string& path, std::string_view text,
                                        const ReplaceRule& rule, std::string_view shown_name);

}  // namespace tov
