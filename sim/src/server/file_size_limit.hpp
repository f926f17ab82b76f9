// A limit on the size of every file the application writes, so that a write past it fails as
// on a full disk: how its exports are shown failing in the middle, without a disk to fill.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace zelkor_sim {

/// Limits the files this process writes to `bytes`: a write that would go past it writes what
/// fits and then fails (with EFBIG, since the signal that would end the process is ignored).
/// Fails with the reason when the limit cannot be set.
[[nodiscard]] std::expected<void, std::string> limit_file_size(std::uint64_t bytes);

}  // namespace zelkor_sim
