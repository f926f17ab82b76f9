// Check the text seam: UTF-8 and UTF-16 both ways, paths from and to UTF-8,
// environment variables and, on Windows, the arguments of wmain.
#include "platform_text.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "platform_text_win32.hpp"
#else
#include <cstdlib>
#endif

namespace vantrel {
namespace {

// Check that text of every UTF-8 length, surrogate pairs included, converts
// to UTF-16 and back unchanged.
TEST(PlatformText, Utf8AndUtf16RoundTrip) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"C:\\Temp\\a.csv", u"C:\\Temp\\a.csv"},
      {"Gr\xc3\xbc\xc3\x9f" "e", u"Gr\u00fc\u00dfe"},
      {"\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1", u"\u03a9\u03bc\u03ad\u03b3\u03b1"},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", u"\u65e5\u672c\u8a9e"},
      {"x\xf0\x9f\x98\x80y\xf4\x8f\xbf\xbf", u"x\U0001F600y\U0010FFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(utf8_from_utf16(c.utf16), c.utf8) << c.utf8;
  }
}

// Check that what does not convert becomes U+FFFD and the rest survives.
TEST(PlatformText, UnconvertibleTextBecomesReplacementCharacters) {
  const std::string fffd = "\xef\xbf\xbd";
  struct Utf16Case {
    std::u16string utf16;
    std::string utf8;
  } utf16_cases[] = {
      {{u'a', char16_t(0xD83D), u'b'}, "a" + fffd + "b"},   // high surrogate alone
      {{u'a', char16_t(0xDE00)}, "a" + fffd},               // low surrogate alone
      {{char16_t(0xDE00), char16_t(0xD83D)}, fffd + fffd},  // a pair the wrong way round
  };
  for (const auto& c : utf16_cases) EXPECT_EQ(utf8_from_utf16(c.utf16), c.utf8) << c.utf8;

  struct Utf8Case {
    std::string utf8;
    std::u16string utf16;
  } utf8_cases[] = {
      {"a\xff" "b", u"a\uFFFDb"},
      {"\xe2\x82", u"\uFFFD\uFFFD"},           // cut short
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xc0\xaf", u"\uFFFD\uFFFD"},            // overlong
  };
  for (const auto& c : utf8_cases) EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16) << c.utf8;
}

// Check that a path made from UTF-8 is the platform's own form of it, and
// shows as the same UTF-8 again.
TEST(PlatformText, PathsFromAndToUtf8) {
  const std::string text = "C:\\Temp\\Gr\xc3\xbc\xc3\x9f" "e-\xe6\x97\xa5\xe6\x9c\xac-\xf0\x9f\x98\x80.csv";
  const std::filesystem::path path = path_from_utf8(text);
#ifdef _WIN32
  EXPECT_EQ(path.native(), L"C:\\Temp\\Gr\u00fc\u00dfe-\u65e5\u672c-\U0001F600.csv");
  EXPECT_EQ(path.filename().native(), L"Gr\u00fc\u00dfe-\u65e5\u672c-\U0001F600.csv");
  // Windows file names may hold unpaired surrogates.
  EXPECT_EQ(path_text(std::filesystem::path(std::wstring{L'a', wchar_t(0xD800)})), "a\xef\xbf\xbd");
#else
  EXPECT_EQ(path.native(), text);
  // POSIX file names are bytes: they pass unchanged, and only their text is lossy.
  EXPECT_EQ(path_from_utf8("/tmp/a\xff").native(), "/tmp/a\xff");
  EXPECT_EQ(path_text(path_from_utf8("/tmp/a\xff")), "/tmp/a\xef\xbf\xbd");
#endif
  EXPECT_EQ(path_text(path), text);
}

// Sets the variable for one test, as the system would see it from outside.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* utf8_value) : name_(name) {
#ifdef _WIN32
    const std::u16string wide_name = utf16_from_utf8(name_), value = utf16_from_utf8(utf8_value);
    SetEnvironmentVariableW(std::wstring(wide_name.begin(), wide_name.end()).c_str(),
                            std::wstring(value.begin(), value.end()).c_str());
#else
    setenv(name_.c_str(), utf8_value, 1);
#endif
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() {
#ifdef _WIN32
    const std::u16string wide_name = utf16_from_utf8(name_);
    SetEnvironmentVariableW(std::wstring(wide_name.begin(), wide_name.end()).c_str(), nullptr);
#else
    unsetenv(name_.c_str());
#endif
  }

 private:
  std::string name_;
};

// Check that a variable's value comes as UTF-8 and that set but empty
// differs from unset.
TEST(PlatformText, EnvironmentVariables) {
  const char* name = "VANTREL_PLATFORM_TEXT_TEST";
  const std::string values[] = {"", "C:\\Gr\xc3\xbc\xc3\x9f" "e\\\xf0\x9f\x98\x80.dll"};
  for (const std::string& value : values) {
    ScopedVariable variable(name, value.c_str());
    EXPECT_EQ(environment_variable(name), value);
  }
  EXPECT_EQ(environment_variable(name), std::nullopt);
}

#ifdef _WIN32
// Check that the programs' manifest, which this test carries too, is read: it makes UTF-8 the
// code page of whatever still takes narrow text.
TEST(PlatformText, TheManifestMakesUtf8TheCodePage) { EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)); }

// Check that wmain's arguments reach the parser as UTF-8, argv ending in a
// null pointer.
TEST(PlatformText, Utf8Arguments) {
  wchar_t program[] = L"vantrel.exe";
  wchar_t option[] = L"--library";
  wchar_t library[] = L"C:\\Gr\u00fc\u00dfe\\\u65e5\u672c\U0001F600.dll";
  wchar_t* argv[] = {program, option, library, nullptr};
  Utf8Arguments args(3, argv);
  ASSERT_EQ(args.argc(), 3);
  EXPECT_STREQ(args.argv()[0], "vantrel.exe");
  EXPECT_STREQ(args.argv()[1], "--library");
  EXPECT_STREQ(args.argv()[2], "C:\\Gr\xc3\xbc\xc3\x9f" "e\\\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80.dll");
  EXPECT_EQ(args.argv()[3], nullptr);
}
#endif

}  // namespace
}  // namespace vantrel
