// DynVisa: the client library loaded, its seven exports resolved, and found
// among the candidates that loader.hpp lists.
#include "visa.hpp"

#include <string_view>
#include <type_traits>

#include "loader.hpp"
#include "platform_text.hpp"

namespace vantrel {

std::expected<DynVisa, Error> DynVisa::load(const std::filesystem::path& path) {
  // Errors show the path as UTF-8 text even when it is not valid Unicode.
  const std::string shown = path_text(path);
  auto library = DynamicLibrary::open(path);
  if (!library) return std::unexpected(Error::LibraryLoad{shown, std::move(library.error())});

  DynVisa visa(std::move(*library));
  // Resolved in this order so that the first missing export is the one reported.
  std::string_view missing;
  auto resolve = [&](std::string_view name, auto& slot) {
    if (!missing.empty()) return;
    void* address = visa.library_.symbol(name.data());
    if (!address) missing = name;
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
  };
  resolve(client_exports[0], visa.select_app_type_);
  resolve(client_exports[1], visa.open_rm_);
  resolve(client_exports[2], visa.close_rm_);
  resolve(client_exports[3], visa.write_);
  resolve(client_exports[4], visa.read_);
  resolve(client_exports[5], visa.err_code_);
  resolve(client_exports[6], visa.get_command_result_);
  if (!missing.empty()) return std::unexpected(Error::MissingSymbol{shown, missing});
  return visa;
}

std::expected<DynVisa, Error> DynVisa::discover(const std::optional<std::filesystem::path>& explicit_path) {
  std::optional<PassedOverLibrary> passed_over;
  return discover(explicit_path, passed_over);
}

std::expected<DynVisa, Error> DynVisa::discover(const std::optional<std::filesystem::path>& explicit_path,
                                                std::optional<PassedOverLibrary>& passed_over) {
  const auto candidates = discovery_candidates(explicit_path, path_from_env());
  if (candidates.empty()) return std::unexpected(Error::LibraryNotFound{});
  std::optional<Error> first_failure;
  std::string first_path;
  for (const auto& candidate : candidates) {
    auto visa = load(candidate.path);
    if (visa) {
      if (first_failure) {
        passed_over = PassedOverLibrary{std::move(first_path), std::move(*first_failure), path_text(candidate.path)};
      }
      return visa;
    }
    if (!first_failure) {
      first_failure = std::move(visa.error());
      first_path = path_text(candidate.path);
    }
  }
  return std::unexpected(std::move(*first_failure));
}

std::expected<std::vector<std::string_view>, LoaderError> DynVisa::missing_exports(const std::filesystem::path& path) {
  auto library = DynamicLibrary::open(path);
  if (!library) return std::unexpected(std::move(library.error()));
  std::vector<std::string_view> missing;
  for (std::string_view name : client_exports) {
    if (!library->symbol(name.data())) missing.push_back(name);
  }
  return missing;
}

}  // namespace vantrel
