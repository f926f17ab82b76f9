// Check discovery and loading against real shared libraries built for the
// tests: one complete, one that lacks viErrCode.
#include "loader.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "expected_matchers.hpp"
#include "platform_text.hpp"
#include "temp_dir.hpp"
#include "visa.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel {
namespace {

using testing::HasValue;

const std::filesystem::path complete_library = LOADER_TEST_COMPLETE_LIBRARY;
const std::filesystem::path lacking_library = LOADER_TEST_LACKING_LIBRARY;

// Sets or clears VANTREL_LIBRARY for one test.
class ScopedLibraryVariable {
 public:
  explicit ScopedLibraryVariable(const char* value) { set(value); }
  ~ScopedLibraryVariable() { set(nullptr); }

 private:
  static void set(const char* value) {
#ifdef _WIN32
    const std::u16string wide = value ? utf16_from_utf8(value) : u"";
    SetEnvironmentVariableW(L"VANTREL_LIBRARY", value ? std::wstring(wide.begin(), wide.end()).c_str() : nullptr);
#else
    if (value) {
      setenv("VANTREL_LIBRARY", value, 1);
    } else {
      unsetenv("VANTREL_LIBRARY");
    }
#endif
  }
};

TEST(Loader, CandidatesInOrder) {
  using P = std::optional<std::filesystem::path>;
  using O = CandidateOrigin;
  struct Case {
    P explicit_path, env_path;
    std::vector<LibraryCandidate> expected;
  } cases[] = {
      {P{"/a.so"}, P{"/b.so"}, {{"/a.so", O::Option}}},
      {std::nullopt, P{"/b.so"}, {{"/b.so", O::Environment}, {default_library_name(), O::DefaultName}}},
      {P{"/a.so"}, std::nullopt, {{"/a.so", O::Option}}},
      {std::nullopt, std::nullopt, {{default_library_name(), O::DefaultName}}},
  };
  for (const auto& c : cases) EXPECT_EQ(discovery_candidates(c.explicit_path, c.env_path), c.expected);
}

TEST(Loader, EmptyVariableCountsAsUnset) {
  {
    ScopedLibraryVariable v("");
    EXPECT_EQ(path_from_env(), std::nullopt);
  }
  ScopedLibraryVariable v("/x/y.so");
  EXPECT_EQ(path_from_env(), std::filesystem::path("/x/y.so"));
}

TEST(Loader, LoadsACompleteLibraryAndCallsThrough) {
  auto visa = DynVisa::load(complete_library);
  ASSERT_THAT(visa, HasValue());
  EXPECT_EQ(visa->select_app_type(3), 1003);
  EXPECT_EQ(visa->err_code(), 42);
  SharedVisa<DynVisa> shared(std::make_shared<DynVisa>(std::move(*visa)));
  EXPECT_EQ(shared.select_app_type(4), 1004);
}

TEST(Loader, MissingExportIsNamed) {
  auto visa = DynVisa::load(lacking_library);
  ASSERT_FALSE(visa);
  EXPECT_EQ(visa.error(), Error(Error::MissingSymbol{lacking_library.string(), "viErrCode"}));
}

// Check that a loaded library says which file it is.
TEST(Loader, SaysWhichFileItLoaded) {
  auto visa = DynVisa::load(complete_library);
  ASSERT_THAT(visa, HasValue());
  const auto file = visa->file();
  ASSERT_TRUE(file);
  EXPECT_TRUE(std::filesystem::equivalent(*file, complete_library)) << path_text(*file);
}

// Check that every export a library lacks is listed, and that a file that
// does not load gives the loader's error.
TEST(Loader, MissingExportsAreListed) {
  EXPECT_EQ(DynVisa::missing_exports(complete_library), std::vector<std::string_view>{});
  EXPECT_EQ(DynVisa::missing_exports(lacking_library), std::vector<std::string_view>{"viErrCode"});
  EXPECT_FALSE(DynVisa::missing_exports(complete_library.parent_path() / "absent.so"));
}

// The loader's message for `path`, which must fail to load.
std::string load_failure(const std::filesystem::path& path) {
  auto visa = DynVisa::load(path);
  if (visa) return "(it loaded)";
  auto* e = visa.error().get<Error::LibraryLoad>();
  return e ? e->source.message : visa.error().message();
}

TEST(Loader, UnloadableFileCarriesTheLoadersMessage) {
  const std::filesystem::path missing = "/nonexistent/libnothing.so";
  auto visa = DynVisa::load(missing);
  ASSERT_FALSE(visa);
  auto* e = visa.error().get<Error::LibraryLoad>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->path, missing.string());
  EXPECT_FALSE(e->source.message.empty());
  EXPECT_EQ(visa.error().message(), "could not load the Vantrel client library from " + missing.string() + ": " +
                                        e->source.message);
  // A path that is not valid Unicode is shown with U+FFFD in its place.
#ifdef _WIN32
  const std::filesystem::path undecodable_path(std::wstring{L'C', L':', L'\\', L'x', wchar_t(0xD800), L'.', L'd', L'l', L'l'});
  const std::string shown = "C:\\x\xef\xbf\xbd.dll";
#else
  const std::filesystem::path undecodable_path = "/nonexistent/lib\xff.so";
  const std::string shown = "/nonexistent/lib\xef\xbf\xbd.so";
#endif
  auto undecodable = DynVisa::load(undecodable_path);
  ASSERT_FALSE(undecodable);
  ASSERT_TRUE(undecodable.error().is<Error::LibraryLoad>());
  EXPECT_EQ(undecodable.error().get<Error::LibraryLoad>()->path, shown);
  // A directory is not searched for the default name.
  EXPECT_TRUE(DynVisa::load(complete_library.parent_path()).error().is<Error::LibraryLoad>());
}

// Check that the message tells a file that is not there from one that is no library.
TEST(Loader, MessagesTellMissingFromMalformed) {
  const std::filesystem::path not_a_library = std::filesystem::temp_directory_path() /
                                              ("vantrel-loader-test-" + std::to_string(process_id()) + ".txt");
  std::ofstream(not_a_library) << std::string(4096, 'x');
  const std::string missing = load_failure(complete_library.parent_path() / "missing.library");
  const std::string malformed = load_failure(not_a_library);
  std::filesystem::remove(not_a_library);
#ifdef _WIN32
  // ERROR_MOD_NOT_FOUND and ERROR_BAD_EXE_FORMAT, with the system's words for them.
  EXPECT_TRUE(missing.ends_with(" (error 126)")) << missing;
  EXPECT_TRUE(malformed.ends_with(" (error 193)")) << malformed;
  EXPECT_EQ(malformed.find("%1"), std::string::npos) << malformed;
#else
  EXPECT_TRUE(missing.ends_with("No such file or directory")) << missing;
  EXPECT_TRUE(malformed.ends_with("invalid ELF header")) << malformed;
#endif
}

#ifdef _WIN32
// Check that a library named by its full path finds the DLLs it needs beside it, in a folder
// that is on no search path.
TEST(Loader, AFullPathFindsTheLibrarysOwnDlls) {
  auto visa = DynVisa::load(LOADER_TEST_DEPENDENT_LIBRARY);
  ASSERT_TRUE(visa) << visa.error().message();
  EXPECT_EQ(visa->err_code(), 43);
}
#endif

// Check that a relative path with a folder in it names the library from the working folder,
// in every form of separator (and on Windows still finds the DLLs it needs beside it).
TEST(Loader, ARelativePathWithAFolderIsTakenFromTheWorkingFolder) {
  const std::filesystem::path folder = complete_library.parent_path();
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.parent_path());
  const std::string name = complete_library.filename().string();
  const std::string in = folder.filename().string();
  std::vector<std::string> paths = {in + "/" + name, "./" + in + "/" + name};
#ifdef _WIN32
  paths.push_back(".\\" + in + "\\" + name);
  paths.push_back(in + "\\" + std::filesystem::path(LOADER_TEST_DEPENDENT_LIBRARY).filename().string());
#endif
  for (const std::string& path : paths) {
    auto visa = DynVisa::load(path);
    EXPECT_TRUE(visa) << path << ": " << (visa ? "" : visa.error().message());
  }
  std::filesystem::current_path(before);
}

TEST(Loader, DiscoveryRules) {
  const std::string missing = "/nonexistent/libVantrel64.so";
  struct Case {
    const char* name;
    std::optional<std::filesystem::path> explicit_path;
    const char* env;  // null: unset
    // Expected: success, or the error's variant and path.
    bool succeeds;
    bool missing_symbol;
    std::string error_path;
  } cases[] = {
      {"explicit path only, no fallback", missing, LOADER_TEST_COMPLETE_LIBRARY, false, false, missing},
      {"explicit good path", complete_library, nullptr, true, false, ""},
      {"variable used without --library", std::nullopt, LOADER_TEST_COMPLETE_LIBRARY, true, false, ""},
      {"variable's error, not the default name's", std::nullopt, LOADER_TEST_LACKING_LIBRARY, false, true,
       lacking_library.string()},
      {"default name alone", std::nullopt, nullptr, false, false, default_library_name().string()},
      {"empty variable is unset", std::nullopt, "", false, false, default_library_name().string()},
  };
  for (const auto& c : cases) {
    ScopedLibraryVariable v(c.env);
    auto visa = DynVisa::discover(c.explicit_path);
    ASSERT_EQ(visa.has_value(), c.succeeds) << c.name;
    if (c.succeeds) continue;
    if (c.missing_symbol) {
      EXPECT_EQ(visa.error(), Error(Error::MissingSymbol{c.error_path, "viErrCode"})) << c.name;
    } else {
      auto* e = visa.error().get<Error::LibraryLoad>();
      ASSERT_NE(e, nullptr) << c.name;
      EXPECT_EQ(e->path, c.error_path) << c.name;
    }
  }
}

}  // namespace
}  // namespace vantrel
