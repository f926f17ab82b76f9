// Check which paths a wine prefix maps, and to where.
#include "host_path.hpp"

#include <gtest/gtest.h>

namespace zelkor_sim {
namespace {

TEST(HostPath, DrivePathsGoThroughThePrefixsDriveLinks) {
  const std::filesystem::path prefix = "/home/u/.wine";
  struct {
    const char* sent;
    std::filesystem::path expected;
  } cases[] = {
      {"C:\\users\\u\\Temp\\vantrel-page-7-0.csv", "/home/u/.wine/dosdevices/c:/users/u/Temp/vantrel-page-7-0.csv"},
      {"c:/caps/i2c.zcap", "/home/u/.wine/dosdevices/c:/caps/i2c.zcap"},
      {"Z:\\tmp/x.png", "/home/u/.wine/dosdevices/z:/tmp/x.png"},
      {"D:\\", "/home/u/.wine/dosdevices/d:/"},
      // Not drive paths: taken as they are.
      {"/tmp/x.csv", "/tmp/x.csv"},
      {"C:relative.csv", "C:relative.csv"},
      {"\\\\server\\share\\x.csv", "\\\\server\\share\\x.csv"},
      {"1:\\x.csv", "1:\\x.csv"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(host_path(c.sent, prefix), c.expected) << c.sent;
  EXPECT_EQ(host_path("C:\\caps\\a.zcap", std::nullopt), std::filesystem::path("C:\\caps\\a.zcap"));
}

}  // namespace
}  // namespace zelkor_sim
