// Where this process keeps its temporary export files, and the platform facts
// their names need (the process id, a path as text): the one seam for them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vantrel {

/// This process's id.
std::uint64_t process_id();

/// The directory for this process's temporary files, made on first use. On
/// POSIX, where the system's temporary directory is shared between users, a
/// private directory (mode 0700) under it, removed with whatever it holds when
/// the process ends; on Windows the user's own %TEMP% as it is. Absent when
/// the directory cannot be made; later calls give the same answer.
std::optional<std::filesystem::path> private_temp_dir();

/// The path as UTF-8 text, with every part that is not valid Unicode replaced
/// by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace vantrel
