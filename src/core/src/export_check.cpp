// Export check: the rules that need neither the session nor the file's lines.
#include "export_check.hpp"

#include <system_error>

#include "lowercase.hpp"
#include "platform_text.hpp"

namespace vantrel {

std::uint64_t lines_to_check(const ReportLayout& layout, std::uint64_t rows) {
  return layout.include_header || rows == 0 ? rows : rows - 1;
}

std::expected<std::filesystem::path, Error> checkable_export_path(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  const std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || !equals_ascii_lower(name.substr(dot), ".csv")) {
    return std::unexpected(Error::InvalidArgument{
        "wait", "only an export to a .csv file can be checked, its rows being counted in the CSV form; name a .csv "
                "file, or do not wait"});
  }
  std::filesystem::path local = path_from_utf8(path);
  if (!local.is_absolute()) {
    return std::unexpected(Error::InvalidArgument{
        "path", "an export to a relative path cannot be checked, since the application resolves it against its "
                "own working folder; give an absolute path"});
  }
  return local;
}

std::expected<void, Error> remove_earlier_export(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) return {};
  if (std::filesystem::remove(path, error) || !error) return {};
  return std::unexpected(Error::InvalidArgument{
      "path", "the file already there cannot be removed, so an earlier export could pass for this one: " +
                  error.message()});
}

}  // namespace vantrel
