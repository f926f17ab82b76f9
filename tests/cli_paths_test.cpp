// Relative paths on vantrel's command line, end to end: the application
// resolves a path against its own working folder, so vantrel sends them made
// absolute against the caller's, and says so in its summary lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "vantrel_cli.hpp"

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// Check that a capture opened, a report exported and an image shot by
// relative paths are the files of the caller's folder.
TEST(CliPaths, RelativePathsAreTheCallersFolder) {
  auto cli = SimCli::start();
  ASSERT_TRUE(cli) << cli.error();
  const fs::path folder = cli->sim().directory() / "caller";
  fs::create_directories(folder / "captures");
  fs::copy_file(SIM_CAPTURES_DIR "/i2c.zcap", folder / "captures" / "i2c.zcap");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"open", "captures/i2c.zcap"}, ""},
      {{"export-report", "./rel.csv"},
       "# wrote 9 rows of the logic analyzer report to " + target_path(folder / "rel.csv") + "\n"},
      {{"export-image", "captures/../rel.png"},
       "# wrote " + target_path(folder / "rel.png") + " showing the view as it was\n"},
      // The report is written in the background; a wait sees it finished.
      {{"wait-capture"}, ""},
  };
  for (const auto& c : cases) {
    auto r = cli->run(c.args, {}, folder);
    EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
  EXPECT_TRUE(fs::is_regular_file(folder / "rel.csv"));
  EXPECT_TRUE(fs::is_regular_file(folder / "rel.png"));
}

}  // namespace
}  // namespace vantrel::testing
