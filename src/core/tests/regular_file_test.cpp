// Tests of the opener of files to read: what it keeps and what it refuses, by
// path and in the private folder, on real files of each kind.
#include "regular_file.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace vantrel {
namespace {

using Kind = FileRefusal::Kind;

// What an open gave: the file's bytes, or the refusal.
struct Outcome {
  std::optional<std::string> bytes;
  Kind kind = Kind::CannotOpen;
  std::string reason;
  friend bool operator==(const Outcome&, const Outcome&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    if (o.bytes) return out << "bytes \"" << *o.bytes << "\"";
    return out << "refused (" << static_cast<int>(o.kind) << "): " << o.reason;
  }
};

Outcome read(std::string bytes) { return {std::move(bytes), Kind::CannotOpen, ""}; }

Outcome outcome(const std::expected<RegularFile, FileRefusal>& file) {
  if (!file) return {std::nullopt, file.error().kind, file.error().reason};
  std::string bytes(static_cast<std::size_t>(file->size()), '\0');
  const auto got = file->read_at(0, bytes);
  if (!got) return {std::nullopt, Kind::CannotOpen, "the read failed"};
  bytes.resize(*got);
  return read(std::move(bytes));
}

Outcome refused(Kind kind, std::string reason) { return {std::nullopt, kind, std::move(reason)}; }

// Check each kind of thing a name may lead to, opened by path and by name in
// the private folder: only regular files are kept, a FIFO or a pipe is
// refused at once rather than waited on, a link is followed only by path, and
// another user's file is refused only in the private folder.
TEST(RegularFile, KeepsRegularFilesOnly) {
  auto folder = private_temp_dir();
  ASSERT_TRUE(folder);
  const std::filesystem::path dir = (*folder)->path();
  std::ofstream(dir / "good.csv", std::ios::binary) << "a,b\n";
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::filesystem::path name;
    Outcome by_path;
    Outcome in_folder;  // the same name in the private folder
    bool other_place = false;  // `name` is a path of its own, not in the folder
  };
  std::vector<Case> cases = {
      {"good.csv", read("a,b\n"), read("a,b\n")},
#ifdef _WIN32
      // Windows words its errors its own way, and wine another: the kind is what counts.
      {"missing.csv", refused(Kind::CannotOpen, ""), refused(Kind::CannotOpen, "")},
      {"folder", refused(Kind::CannotOpen, ""), refused(Kind::CannotOpen, "")},
      {"NUL", refused(Kind::NotRegular, "it is a device"), {}, true},
#else
      {"missing.csv", refused(Kind::CannotOpen, "No such file or directory"),
       refused(Kind::CannotOpen, "No such file or directory")},
      {"folder", refused(Kind::NotRegular, "it is a folder"), refused(Kind::NotRegular, "it is a folder")},
      {"fifo", refused(Kind::NotRegular, "it is a FIFO"), refused(Kind::NotRegular, "it is a FIFO")},
      {"link.csv", read("a,b\n"), refused(Kind::NotRegular, "it is a symbolic link")},
      {"/dev/null", refused(Kind::NotRegular, "it is a device"), {}, true},
#endif
  };
#ifdef _WIN32
  // A pipe with no one at its other end, which a blocking reader would wait on.
  const std::wstring pipe_name = L"\\\\.\\pipe\\vantrel-regular-file-test-" + std::to_wstring(process_id());
  HANDLE pipe = CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  cases.push_back({pipe_name, refused(Kind::NotRegular, "it is a pipe"), {}, true});
#else
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "good.csv", dir / "link.csv");
  if (geteuid() == 0) {
    std::ofstream(dir / "theirs.csv", std::ios::binary) << "c\n";
    ASSERT_EQ(chown((dir / "theirs.csv").c_str(), 65534, 65534), 0);
    cases.push_back({"theirs.csv", read("c\n"), refused(Kind::NotOurs, "it belongs to another user (uid 65534)")});
  }
#endif
  for (const Case& c : cases) {
    Outcome by_path = outcome(open_regular_file(c.other_place ? c.name : dir / c.name));
#ifdef _WIN32
    if (by_path.kind == Kind::CannotOpen) by_path.reason.clear();
#endif
    EXPECT_EQ(by_path, c.by_path) << c.name;
    if (c.other_place) continue;
    Outcome in_folder = outcome(open_regular_file_in(**folder, c.name));
#ifdef _WIN32
    if (in_folder.kind == Kind::CannotOpen) in_folder.reason.clear();
#endif
    EXPECT_EQ(in_folder, c.in_folder) << c.name;
  }
#ifdef _WIN32
  CloseHandle(pipe);
#endif
  for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(entry.path());
}

}  // namespace
}  // namespace vantrel
