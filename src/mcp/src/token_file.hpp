// The bearer token of --token-file: the file's first line, from a file only
// its owner may read on POSIX, where the mode says so (a file others could
// read would give the token away).
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vantrel {

/// The file's first line, as it stands (checked_token judges it). Fails with
/// a message naming the file: it cannot be opened or read, it is not a
/// regular file, or (POSIX) it belongs to another user or its mode lets
/// others than its owner read or write it.
std::expected<std::string, std::string> read_token_file(const std::filesystem::path& path);

}  // namespace vantrel
