// The text seam on Windows: UTF-16 to and from the system, the arguments of
// wmain, binary standard streams and the system's messages.
#include "platform_text.hpp"
#include "platform_text_win32.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace vantrel {

namespace {

// wchar_t is a UTF-16 unit on Windows; the copies keep clear of aliasing one
// character type as the other.
std::wstring wide_from_utf8(std::string_view text) {
  const std::u16string utf16 = utf16_from_utf8(text);
  return std::wstring(utf16.begin(), utf16.end());
}

std::string utf8_from_wide(std::wstring_view text) { return utf8_from_utf16(std::u16string(text.begin(), text.end())); }

}  // namespace

// Not path(u8string): the standard conversion throws on text that does not
// decode, and this one cannot fail.
std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(wide_from_utf8(text)); }

std::string path_text(const std::filesystem::path& path) { return utf8_from_wide(path.native()); }

std::optional<std::string> environment_variable(const char* name) {
  const std::wstring wide_name = wide_from_utf8(name);
  // Asked again while the value does not fit: it may grow between two calls.
  std::wstring value;
  for (;;) {
    // An empty value also gives 0, without setting the last error.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // A value that fits gives its length; one that does not, the size it needs.
    if (n < value.size()) {
      value.resize(n);
      return utf8_from_wide(value);
    }
    value.resize(n);
  }
}

std::string system_message(unsigned long code, std::string_view insert) {
  wchar_t* buffer = nullptr;
  // Inserts are left as they are: a message may name more than the one argument it is given.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? utf8_from_wide(std::wstring_view(buffer, length)) : "unknown error";
  LocalFree(buffer);
  while (!text.empty() && (text.back() == '.' || text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, insert);
  return text + " (error " + std::to_string(code) + ")";
}

void use_binary_stdio() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool standard_error_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

Utf8Arguments::Utf8Arguments(int argc, wchar_t** argv) {
  for (int i = 0; i < argc; ++i) text_.push_back(utf8_from_wide(argv[i]));
  for (std::string& arg : text_) pointers_.push_back(arg.data());
  pointers_.push_back(nullptr);
}

}  // namespace vantrel
