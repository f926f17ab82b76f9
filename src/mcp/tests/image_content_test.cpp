// Check that a picture file becomes an image content item only when it is a
// PNG or JPEG of at most 2 MiB, and that its data is its bytes in base64.
#include "image_content.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "temp_dir.hpp"

namespace vantrel {
namespace {

TEST(Base64, EncodesTheStandardVectors) {
  // RFC 4648, section 10, and every byte value.
  const struct {
    std::string bytes;
    std::string encoded;
  } cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00\x80", 4), "//4AgA=="},
  };
  for (const auto& c : cases) EXPECT_EQ(base64(c.bytes), c.encoded) << c.encoded;
}

TEST(ImageContent, OnlyAPngOrJpegOfAtMostTwoMebibytes) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("vantrel-image-content-test-" + std::to_string(process_id()));
  std::filesystem::create_directories(dir);
  const std::string png = "\x89PNG\r\n\x1a\nrest";
  const std::string jpeg = "\xFF\xD8\xFF\xE0rest";
  const std::string big_png = png + std::string(max_inline_image_bytes - png.size() + 1, 'x');
  const struct {
    const char* name;
    std::string bytes;
    const char* mime_type;  // null: no item
  } cases[] = {
      {"shot.png", png, "image/png"},
      {"shot.jpg", jpeg, "image/jpeg"},
      {"named.bmp", png, "image/png"},  // the signature decides, not the name
      {"shot.bmp", "BM\x36\x00rest", nullptr},
      {"empty.png", "", nullptr},
      {"edge.png", big_png.substr(0, max_inline_image_bytes), "image/png"},
      {"big.png", big_png, nullptr},
  };
  for (const auto& c : cases) {
    std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
    const auto item = image_content(dir / c.name);
    if (!c.mime_type) {
      EXPECT_FALSE(item) << c.name;
      continue;
    }
    ASSERT_TRUE(item) << c.name;
    EXPECT_EQ(*item, (Json{{"type", "image"}, {"data", base64(c.bytes)}, {"mimeType", c.mime_type}})) << c.name;
  }
  EXPECT_FALSE(image_content(dir / "missing.png"));
  EXPECT_FALSE(image_content(dir));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vantrel
