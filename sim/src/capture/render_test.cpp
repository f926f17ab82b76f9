// Check that SAVEIMAGE writes images that decode, and refuses a file it cannot write.
#include "render.hpp"

#include "generator.hpp"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace zelkor_sim {
namespace {

const std::filesystem::path captures = SIM_CAPTURES_DIR;

std::vector<unsigned char> bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t big_endian(const std::vector<unsigned char>& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

std::uint32_t little_endian(const std::vector<unsigned char>& b, std::size_t at) {
  return std::uint32_t{b[at + 3]} << 24 | std::uint32_t{b[at + 2]} << 16 | std::uint32_t{b[at + 1]} << 8 | b[at];
}

class SaveImage : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = load_capture(captures / "i2c.zcap");
    ASSERT_TRUE(loaded) << loaded.error();
    capture = std::move(*loaded);
    dir = std::filesystem::temp_directory_path() /
          ("zelkor_sim_render_test_" + std::to_string(getpid()) + "_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::int32_t run(std::string_view command) { return handle_waveform_command(state, capture, command); }

  Capture capture;
  WaveformState state;
  std::filesystem::path dir;
};

TEST_F(SaveImage, WritesAPngOfTheView) {
  for (const auto command : {"*LA:CURSOR:SEARCH:SET:BYEDGE \"SCL(0)\" 4 RISE",
                             "*LA:CURSOR:SEARCH:START RIGHT CursorY SINGLE NOHIGHLIGHT", "*LA:WAVEFORM:SCALE 2us",
                             "*LA:WAVEFORM:MOVETO CursorY"})
    ASSERT_EQ(run(command), 0) << command;
  const auto path = dir / "frame.png";
  ASSERT_EQ(run("*FILE:SAVEIMAGE \"" + path.string() + "\" -WAVEAREA"), status::NoError);

  const auto png = bytes_of(path);
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(std::vector<unsigned char>(png.begin(), png.begin() + 8),
            (std::vector<unsigned char>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  // Three rows (SCL, SDA, I2C) under the header, then the axis.
  EXPECT_EQ(big_endian(png, 16), 1280u);
  EXPECT_EQ(big_endian(png, 20), 34u + 3 * 34 + 44);

  cairo_surface_t* read = cairo_image_surface_create_from_png(path.string().c_str());
  EXPECT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(read), 1280);
  cairo_surface_destroy(read);
}

TEST_F(SaveImage, WritesABmpForABmpPath) {
  const auto path = dir / "frame.BMP";
  ASSERT_EQ(run("*FILE:SAVEIMAGE \"" + path.string() + "\" -WAVEAREA"), status::NoError);
  const auto bmp = bytes_of(path);
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(std::string(bmp.begin(), bmp.begin() + 2), "BM");
  EXPECT_EQ(little_endian(bmp, 2), bmp.size());
  EXPECT_EQ(little_endian(bmp, 18), 1280u);
  EXPECT_EQ(little_endian(bmp, 22), 180u);
  EXPECT_EQ(bmp.size(), 54u + 1280 * 3 * 180);
}

TEST_F(SaveImage, AnUnwritablePathIsAFileAccessError) {
  EXPECT_EQ(run("*FILE:SAVEIMAGE \"" + (dir / "no such dir" / "a.png").string() + "\" -WAVEAREA"),
            status::FileAccessError);
  EXPECT_EQ(run("*FILE:SAVEIMAGE \"" + dir.string() + "\" -WAVEAREA"), status::FileAccessError);
  EXPECT_EQ(run("*FILE:SAVEIMAGE \"a.png\" -FULLSCREEN"), status::InputParameterInvalid);
  EXPECT_EQ(run("*FILE:SAVEIMAGE"), status::InputCommandFormatError);
}

TEST_F(SaveImage, AnImageTooTallToDrawIsAFileAccessErrorAndLeavesNoFile) {
  // 1000 rows of 34 pixels are more than an image may be high.
  std::string text = "zcap 1\n";
  for (int i = 0; i < 1000; ++i) text += "signal S " + std::to_string(i) + " low\n";
  auto tall = parse_capture(text);
  ASSERT_TRUE(tall) << tall.error();
  capture = std::move(*tall);
  for (const char* name : {"tall.png", "tall.bmp"}) {
    const auto path = dir / name;
    EXPECT_EQ(run("*FILE:SAVEIMAGE \"" + path.string() + "\" -WAVEAREA"), status::FileAccessError) << name;
    EXPECT_FALSE(std::filesystem::exists(path)) << name;
  }
}

TEST(Render, DrawsABusAboveItsMembersAtAnyZoom) {
  const Capture capture = generate_capture({Protocol::Spi, 3000, 2});
  // BUS_QSPI, its four members, CS, SCK and the QSPI label.
  const std::uint32_t height = 34 + 8 * 34 + 44;
  for (const View view : {whole_capture(capture), View{100, 1'234'567}, View{1'000'000'000, 0}}) {
    const auto png = render_waveform(capture, view, 1'000'000, ImageFormat::Png);
    ASSERT_TRUE(png) << png.error();
    ASSERT_GE(png->size(), 24u);
    EXPECT_EQ(big_endian(*png, 20), height) << view.scale;
  }
}

}  // namespace
}  // namespace zelkor_sim
