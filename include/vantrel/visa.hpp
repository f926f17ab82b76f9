// The client library's seven operations: the VisaApi interface (bound at
// compile time) and what its command-result call answers (CommandResult),
// DynVisa (the loaded library) and SharedVisa (a shared handle).
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dynamic_library.hpp"
#include "error.hpp"

namespace vantrel {

template <typename V>
concept VisaApi = requires(V& v, std::int32_t code, const char* command, std::span<char> buffer) {
  { v.select_app_type(code) } -> std::same_as<std::int32_t>;
  { v.open_rm() } -> std::same_as<std::int32_t>;
  { v.close_rm() } -> std::same_as<std::int32_t>;
  { v.write(command) } -> std::same_as<std::int32_t>;  // NUL-terminated command text
  { v.read(buffer) } -> std::same_as<std::int32_t>;    // reply length, or <= 0 on failure
  { v.err_code() } -> std::same_as<std::int32_t>;
  { v.get_command_result() } -> std::same_as<std::int32_t>;
};

/// What get_command_result says of the last command written; any other
/// value is unexpected.
enum class CommandResult : std::int32_t {
  NoReply = 0,       // finished without a reply
  ReplyWaiting = 1,  // finished, its reply waiting for read
  Failed = 2,        // failed, the reason in err_code
  Running = 3,       // still running
};

/// A library that discovery passed over for a later candidate that loaded:
/// VANTREL_LIBRARY's, when it did not load and the default name then did.
struct PassedOverLibrary {
  std::string path;    // as the variable gave it
  Error error;         // why it did not load: LibraryLoad or MissingSymbol
  std::string loaded;  // the candidate that loaded instead
  friend bool operator==(const PassedOverLibrary&, const PassedOverLibrary&) = default;
};

/// The client library's seven exports, in the order they are resolved.
inline constexpr std::string_view client_exports[] = {"viSelectAppType", "viOpenRM",  "viCloseRM",
                                                      "viWrite",         "viRead",    "viErrCode",
                                                      "viGetCommandResult"};

/// The loaded client library: its seven entry points and the library handle.
/// Destroying it unloads the library.
class DynVisa {
 public:
  /// Loads one path and resolves all seven exports. Fails with LibraryLoad
  /// or MissingSymbol (the library is unloaded again).
  [[nodiscard]] static std::expected<DynVisa, Error> load(const std::filesystem::path& path);

  /// Finds and loads the library: only `explicit_path` when given, else
  /// VANTREL_LIBRARY and then the platform's default name, in that order,
  /// failing with the first candidate's error.
  [[nodiscard]] static std::expected<DynVisa, Error> discover(
      const std::optional<std::filesystem::path>& explicit_path);

  /// As discover; when it succeeds with a candidate after one that failed,
  /// `passed_over` tells of the first that failed (left as it was otherwise),
  /// so that a setting that did not load is not dropped without a word.
  [[nodiscard]] static std::expected<DynVisa, Error> discover(
      const std::optional<std::filesystem::path>& explicit_path, std::optional<PassedOverLibrary>& passed_over);

  /// The exports the file at `path` lacks, in the order they are resolved
  /// (none for a complete library). Fails with the loader's error when it
  /// does not load; it is unloaded again either way.
  [[nodiscard]] static std::expected<std::vector<std::string_view>, LoaderError> missing_exports(
      const std::filesystem::path& path);

  /// The file the library was loaded from (DynamicLibrary::file).
  std::optional<std::filesystem::path> file() const { return library_.file(); }

  std::int32_t select_app_type(std::int32_t code) { return select_app_type_(code); }
  std::int32_t open_rm() { return open_rm_(); }
  std::int32_t close_rm() { return close_rm_(); }
  std::int32_t write(const char* command) { return write_(command); }
  std::int32_t read(std::span<char> buffer) { return read_(buffer.data(), static_cast<std::int32_t>(buffer.size())); }
  std::int32_t err_code() { return err_code_(); }
  std::int32_t get_command_result() { return get_command_result_(); }

 private:
  using SelectAppTypeFn = std::int32_t (*)(std::int32_t);
  using NoArgFn = std::int32_t (*)();
  using WriteFn = std::int32_t (*)(const char*);
  using ReadFn = std::int32_t (*)(char*, std::int32_t);

  explicit DynVisa(DynamicLibrary library) : library_(std::move(library)) {}

  DynamicLibrary library_;
  SelectAppTypeFn select_app_type_ = nullptr;
  NoArgFn open_rm_ = nullptr;
  NoArgFn close_rm_ = nullptr;
  WriteFn write_ = nullptr;
  ReadFn read_ = nullptr;
  NoArgFn err_code_ = nullptr;
  NoArgFn get_command_result_ = nullptr;
};

/// A reference-counted handle to a VisaApi that forwards every operation, so
/// one loaded library can outlive the sessions opened on it.
template <VisaApi V>
class SharedVisa {
 public:
  explicit SharedVisa(std::shared_ptr<V> visa) : visa_(std::move(visa)) {}

  std::int32_t select_app_type(std::int32_t code) { return visa_->select_app_type(code); }
  std::int32_t open_rm() { return visa_->open_rm(); }
  std::int32_t close_rm() { return visa_->close_rm(); }
  std::int32_t write(const char* command) { return visa_->write(command); }
  std::int32_t read(std::span<char> buffer) { return visa_->read(buffer); }
  std::int32_t err_code() { return visa_->err_code(); }
  std::int32_t get_command_result() { return visa_->get_command_result(); }

 private:
  std::shared_ptr<V> visa_;
};

static_assert(VisaApi<DynVisa>);
static_assert(VisaApi<SharedVisa<DynVisa>>);

}  // namespace vantrel
