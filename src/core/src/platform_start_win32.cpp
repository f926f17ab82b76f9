// Start-up on Windows: SetDllDirectoryW, and console streams through WriteConsoleW.
#include "platform_start.hpp"

#include <windows.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

#include "platform_text.hpp"

namespace vantrel {
namespace {

// The length of `text` without a character cut short at its end, which the next write
// completes.
std::size_t whole_characters(std::string_view text) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? text.size() - back : text.size();
  }
  return text.size();
}

// Writes UTF-8 to a console as UTF-16: written byte by byte, it would be read in the
// console's code page (437 and the like), which shows most of Unicode as other characters.
class ConsoleBuffer final : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) pending_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    pending_.append(text, static_cast<std::size_t>(n));
    return n;
  }
  int sync() override {
    const std::size_t whole = whole_characters(pending_);
    const std::u16string text = utf16_from_utf8(std::string_view(pending_).substr(0, whole));
    pending_.erase(0, whole);
    for (std::size_t at = 0; at < text.size();) {
      DWORD written = 0;
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 16384));
      if (!WriteConsoleW(console_, reinterpret_cast<const wchar_t*>(text.data() + at), chunk, &written, nullptr) ||
          written == 0) {
        return -1;
      }
      at += written;
    }
    return 0;
  }

 private:
  HANDLE console_;
  std::string pending_;
};

// The console buffers of standard output and error while the program runs; the streams get
// their own back (flushed) before these go, at exit.
class ConsoleStreams {
 public:
  ConsoleStreams() {
    attach(std::cout, STD_OUTPUT_HANDLE, out_, out_before_);
    attach(std::cerr, STD_ERROR_HANDLE, err_, err_before_);
  }
  ConsoleStreams(const ConsoleStreams&) = delete;
  ConsoleStreams& operator=(const ConsoleStreams&) = delete;
  ~ConsoleStreams() {
    if (out_before_) std::cout.flush().rdbuf(out_before_);
    if (err_before_) std::cerr.flush().rdbuf(err_before_);
  }

 private:
  static void attach(std::ostream& stream, DWORD which, std::optional<ConsoleBuffer>& buffer,
                     std::streambuf*& before) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) return;
    buffer.emplace(handle);
    before = stream.rdbuf(&*buffer);
  }

  std::optional<ConsoleBuffer> out_, err_;
  std::streambuf* out_before_ = nullptr;
  std::streambuf* err_before_ = nullptr;
};

// The folder of this program's executable.
std::wstring program_folder() {
  std::wstring path(32768, L'\0');  // the longest path Windows has
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path.substr(0, path.find_last_of(L'\\'));
}

}  // namespace

void start_platform() {
  // A bare DLL name is then not looked for in the working folder, which whoever starts the
  // program chooses (an MCP host, say); the program's folder, the system's and PATH are
  // searched as before. Naming the program's folder, which is searched first anyway, does
  // what an empty name does on Windows, and also under wine, which takes "" for "as at start".
  SetDllDirectoryW(program_folder().c_str());
  static ConsoleStreams console;
}

}  // namespace vantrel
