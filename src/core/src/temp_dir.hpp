// Where this process keeps its temporary export files, and the process id
// their names need: the one seam for them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vantrel {

/// This process's id.
std::uint64_t process_id();

/// The directory for this process's temporary files, made on first use. On
/// POSIX, where the system's temporary directory is shared between users, a
/// private directory (mode 0700) under it, removed with whatever it holds when
/// the process ends; on Windows the user's own %TEMP% as it is. Absent when
/// the directory cannot be made; later calls give the same answer.
std::optional<std::filesystem::path> private_temp_dir();

}  // namespace vantrel
