// Check that the cursor searches land where the sample captures put their edges, values and
// pulses, that refusals carry the application's statuses, and that the view is stored and restored.
#include "waveform.hpp"

#include "generator.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zelkor_sim {
namespace {

const std::filesystem::path captures = SIM_CAPTURES_DIR;
constexpr std::string_view right = "*LA:CURSOR:SEARCH:START RIGHT CursorY SINGLE NOHIGHLIGHT";
constexpr std::string_view left = "*LA:CURSOR:SEARCH:START LEFT CursorY SINGLE NOHIGHLIGHT";

Capture sample(const char* name) {
  auto capture = load_capture(captures / name);
  EXPECT_TRUE(capture) << capture.error();
  return capture ? std::move(*capture) : Capture{};
}

struct Walk {
  const char* what;
  std::vector<std::string_view> commands;  // each must succeed
  std::optional<Picoseconds> cursor;
};

void expect_walks(const Capture& capture, const std::vector<Walk>& walks) {
  for (const Walk& walk : walks) {
    WaveformState state;
    for (const auto command : walk.commands)
      ASSERT_EQ(handle_waveform_command(state, capture, command), status::NoError) << walk.what << ": " << command;
    EXPECT_EQ(state.cursor, walk.cursor) << walk.what;
  }
}

TEST(Waveform, SearchesLandOnTheI2cSample) {
  const Capture capture = sample("i2c.zcap");
  const std::string_view rise1 = "*LA:CURSOR:SEARCH:SET:BYEDGE \"SCL(0)\" 1 RISE";
  const std::string_view rise2 = "*LA:CURSOR:SEARCH:SET:BYEDGE \"SCL(0)\" 2 RISE";
  expect_walks(capture, {
      {"1st rising edge of SCL", {"*LA:CURSOR:DELETE CursorY", rise1, right}, 12'500'000},
      {"2nd rising edge in one jump", {rise2, right}, 15'000'000},
      {"3rd rising edge as 2 then 1", {rise2, right, rise1, right}, 17'500'000},
      {"1st falling edge", {"*LA:CURSOR:SEARCH:SET:BYEDGE \"SCL(0)\" 1 FALL", right}, 11'250'000},
      {"4th edge of either slope", {"*LA:CURSOR:SEARCH:SET:BYEDGE \"SCL(0)\" 4 EITHER", right}, 15'000'000},
      {"back one rising edge", {rise2, right, rise1, right, left}, 15'000'000},
      {"back one edge of either slope",
       {rise2, right, rise1, right, "*LA:CURSOR:SEARCH:SET:BYEDGE \"SCL(0)\" 1 EITHER", left}, 16'250'000},
      {"keywords in any case", {"*la:cursor:search:set:byedge \"SCL(0)\" 1 rise", "*la:cursor:search:start right cursory single nohighlight"}, 12'500'000},
      {"blanks around a command", {" \t*LA:CURSOR:SEARCH:SET:BYEDGE \"SCL(0)\" 1 RISE \r\n", "  *LA:CURSOR:SEARCH:START RIGHT CursorY SINGLE NOHIGHLIGHT"}, 12'500'000},
      {"time into the capture", {"*LA:CURSOR:SEARCH:SET:BYTIME 20000ps", right}, 20'000},
      {"time back from an edge", {rise1, right, "*LA:CURSOR:SEARCH:SET:BYTIME 20000ps", left}, 12'480'000},
      {"first change to the text 1Ah", {"*LA:CURSOR:SEARCH:SET:BYVALUEMATCH \"I2C\" \"1Ah\"", right}, 56'250'000},
      {"second change to 1Ah", {"*LA:CURSOR:SEARCH:SET:BYVALUEMATCH \"I2C\" \"1Ah\"", right, right}, 278'750'000},
      {"the number 1Ah", {"*LA:CURSOR:SEARCH:SET:BYVALUEMATCH \"I2C\" 1Ah", right}, 56'250'000},
      {"the text 0x1a means the same number", {"*LA:CURSOR:SEARCH:SET:BYVALUEMATCH \"I2C\" \"0x1a\"", right}, 56'250'000},
      {"value back from the end",
       {"*LA:CURSOR:SEARCH:SET:BYTIME 500us", right, "*LA:CURSOR:SEARCH:SET:BYVALUEMATCH \"I2C\" \"50h\"", left},
       256'250'000},
      {"high pulse of exactly 1.25us", {"*LA:CURSOR:SEARCH:SET:SEARCHPULSEWIDTH \"SCL\" HIGH E 1250000ps", right},
       12'500'000},
      {"high pulse longer than 1.25us (the idle bus after a stop)",
       {"*LA:CURSOR:SEARCH:SET:SEARCHPULSEWIDTH \"SCL\" HIGH G 1250000ps", right}, 80'000'000},
      {"low pulse of at least 1.875us on SDA",
       {"*LA:CURSOR:SEARCH:SET:SEARCHPULSEWIDTH \"SDA\" LOW GE 1875000ps", right}, 10'000'000},
      {"pulse back", {"*LA:CURSOR:SEARCH:SET:BYTIME 100us", right,
                      "*LA:CURSOR:SEARCH:SET:SEARCHPULSEWIDTH \"SCL\" ALL G 1250000ps", left}, 80'000'000},
  });
}

TEST(Waveform, SearchesLandOnTheSpiSample) {
  const Capture capture = sample("spi.zcap");
  expect_walks(capture, {
      {"member of a bus", {"*LA:CURSOR:SEARCH:SET:BYEDGE \"BUS_QSPI(0)\" 1 RISE", right}, 1'050'000},
      {"bus value Ah", {"*LA:CURSOR:SEARCH:SET:BYVALUEMATCH \"BUS_QSPI\" Ah", right}, 1'350'000},
      {"protocol label byte FFh", {"*LA:CURSOR:SEARCH:SET:BYVALUEMATCH \"QSPI\" \"FFh\"", right}, 4'650'000},
      {"chip select low for at least 900ns",
       {"*LA:CURSOR:SEARCH:SET:SEARCHPULSEWIDTH \"CS\" LOW GE 900000ps", right}, 4'000'000},
  });
}

TEST(Waveform, RefusalsCarryTheApplicationsStatus) {
  const Capture i2c = sample("i2c.zcap");
  const Capture spi = sample("spi.zcap");
  const Capture exerciser = sample("exerciser.zcap");
  const struct {
    const Capture* capture;
    std::vector<std::string_view> before;  // each must succeed
    std::string_view command;
    std::int32_t status;
  } cases[] = {
      {&i2c, {}, "*LA:CURSOR:SEARCH:SET:BYEDGE \"SCK(9)\" 1 RISE", status::SelectChannelNameInvalid},
      {&i2c, {}, "*LA:CURSOR:SEARCH:SET:BYEDGE \"SCL\" 1 RISE", status::SelectChannelNameInvalid},
      {&i2c, {}, "*LA:CURSOR:SEARCH:SET:BYVALUEMATCH \"Addr\" \"1Ah\"", status::InputParameterInvalid},
      {&i2c, {}, "*LA:CURSOR:SEARCH:SET:SEARCHPULSEWIDTH \"I2C\" HIGH G 1ps", status::UnknownError},
      {&i2c, {}, "*LA:CURSOR:SEARCH:SET:SEARCHPULSEWIDTH \"SCL(0)\" HIGH G 1ps", status::UnknownError},
      {&spi, {}, "*LA:CURSOR:SEARCH:SET:SEARCHPULSEWIDTH \"BUS_QSPI\" HIGH G 1ps", status::UnknownError},
      {&i2c, {"*LA:CURSOR:SEARCH:SET:BYTIME 501us"}, right, status::CursorSearchFailed},
      {&i2c, {"*LA:CURSOR:SEARCH:SET:BYTIME 1ps"}, left, status::CursorSearchFailed},
      {&i2c, {"*LA:CURSOR:SEARCH:SET:BYEDGE \"SCL(0)\" 4096 RISE", "*LA:CURSOR:SEARCH:SET:BYEDGE \"SCL(0)\" 1 RISE"},
       left, status::CursorSearchFailed},
      {&i2c, {"*LA:CURSOR:SEARCH:SET:BYEDGE \"SCL(0)\" 4096 RISE"}, right, status::CursorSearchFailed},
      {&i2c, {"*LA:CURSOR:SEARCH:SET:BYVALUEMATCH \"I2C\" \"ACK\""}, right, status::CursorSearchFailed},
      {&i2c, {"*LA:CURSOR:SEARCH:SET:SEARCHPULSEWIDTH \"SCL\" LOW G 2us"}, right, status::CursorSearchFailed},
      {&i2c, {}, right, status::InputParameterInvalid},
      {&i2c, {}, "*LA:WAVEFORM:MOVETO CursorY", status::InputParameterInvalid},
      {&i2c, {}, "*LA:CURSOR:SEARCH:SET:BYEDGE \"SCL(0)\" 3 RISE", status::InputParameterInvalid},
      {&i2c, {}, "*LA:CURSOR:SEARCH:SET:BYEDGE \"SCL(0)\" 1 UP", status::InputParameterInvalid},
      {&i2c, {}, "*LA:CURSOR:SEARCH:SET:SEARCHPULSEWIDTH \"SCL\" HIGH GT 1ps", status::InputParameterInvalid},
      {&i2c, {"*LA:CURSOR:SEARCH:SET:BYTIME 1ps"}, "*LA:CURSOR:SEARCH:START UP CursorY SINGLE NOHIGHLIGHT",
       status::InputParameterInvalid},
      {&i2c, {}, "*LA:CURSOR:DELETE CursorX", status::InputParameterInvalid},
      {&i2c, {}, "*LA:WAVEFORM:SCALE 0ps", status::InputParameterInvalid},
      {&i2c, {}, "*LA:CURSOR:SEARCH:SET:BYEDGE \"SCL(0)\" RISE", status::InputCommandFormatError},
      {&i2c, {}, "*LA:CURSOR:SEARCH:SET:BYEDGE \"SCL(0) 1 RISE", status::InputCommandFormatError},
      {&i2c, {}, "*LA:CURSOR:SEARCH:START RIGHT CursorY", status::InputCommandFormatError},
      {&i2c, {}, "*LA:WAVEFORM:SCALE fast", status::InputCommandFormatError},
      {&i2c, {}, "*LA:WAVEFORM:STORE", status::InputCommandFormatError},
      {&i2c, {}, "*LA:WAVEFORM:STORE -SCALE -SCALE", status::InputCommandFormatError},
      {&i2c, {}, "*LA:WAVEFORM:ZOOM 2", status::UnknownCommandError},
      {&i2c, {}, "*IDN?", status::UnknownCommandError},
      {&exerciser, {}, "*LA:WAVEFORM:STORE -SCALE -POS", status::LaSubWndInvalid},
  };
  for (const auto& c : cases) {
    WaveformState state;
    for (const auto command : c.before) ASSERT_EQ(handle_waveform_command(state, *c.capture, command), 0) << command;
    const WaveformState before = state;
    EXPECT_EQ(handle_waveform_command(state, *c.capture, c.command), c.status) << c.command;
    EXPECT_EQ(state.cursor, before.cursor) << c.command;
    EXPECT_EQ(state.setup.index(), before.setup.index()) << c.command;
  }
}

TEST(Waveform, ARefusedSetUpKeepsThePreviousOne) {
  const Capture capture = sample("i2c.zcap");
  WaveformState state;
  ASSERT_EQ(handle_waveform_command(state, capture, "*LA:CURSOR:SEARCH:SET:BYEDGE \"SCL(0)\" 1 RISE"), 0);
  ASSERT_EQ(handle_waveform_command(state, capture, "*LA:CURSOR:SEARCH:SET:BYEDGE \"NOPE(0)\" 1 RISE"),
            status::SelectChannelNameInvalid);
  ASSERT_EQ(handle_waveform_command(state, capture, right), 0);
  EXPECT_EQ(state.cursor, 12'500'000u);
}

TEST(Waveform, StoreAndRestoreTheView) {
  const Capture capture = sample("i2c.zcap");
  WaveformState state;
  const View whole = current_view(state, capture);
  EXPECT_EQ(whole.scale, 50'000'000u);  // 500us over ten divisions
  EXPECT_EQ(whole.centre, 250'000'000u);

  for (const std::string_view command : {std::string_view{"*LA:WAVEFORM:STORE -SCALE -POS"},
                                         std::string_view{"*LA:CURSOR:SEARCH:SET:BYEDGE \"SDA(1)\" 2 FALL"}, right,
                                         std::string_view{"*LA:WAVEFORM:SCALE 1000000ps"},
                                         std::string_view{"*LA:WAVEFORM:MOVETO CursorY"}})
    ASSERT_EQ(handle_waveform_command(state, capture, command), 0) << command;
  EXPECT_EQ(current_view(state, capture).scale, 1'000'000u);
  EXPECT_EQ(current_view(state, capture).centre, 14'375'000u);

  ASSERT_EQ(handle_waveform_command(state, capture, "*LA:WAVEFORM:RESTORE -SCALE"), 0);
  EXPECT_EQ(current_view(state, capture).scale, whole.scale);
  EXPECT_EQ(current_view(state, capture).centre, 14'375'000u);
  ASSERT_EQ(handle_waveform_command(state, capture, "*LA:WAVEFORM:RESTORE -SCALE -POS"), 0);
  EXPECT_EQ(current_view(state, capture).centre, whole.centre);

  ASSERT_EQ(handle_waveform_command(state, capture, "*LA:CURSOR:DELETE CursorY"), 0);
  EXPECT_EQ(state.cursor, std::nullopt);
  EXPECT_EQ(handle_waveform_command(state, capture, "*LA:CURSOR:DELETE CursorY"), 0);
}

TEST(Waveform, RoutesOnlyItsOwnCommands) {
  EXPECT_TRUE(is_waveform_command("*LA:WAVEFORM:STORE -SCALE -POS"));
  EXPECT_TRUE(is_waveform_command("*la:cursor:delete CursorY"));
  EXPECT_TRUE(is_waveform_command("*FILE:SAVEIMAGE \"a.png\" -WAVEAREA"));
  EXPECT_TRUE(is_waveform_command("\t *LA:WAVEFORM:SCALE 2us"));
  EXPECT_FALSE(is_waveform_command("*FILE:SAVEIMAGES x"));
  EXPECT_FALSE(is_waveform_command("*LA:CAPTURE:START"));
}

TEST(Waveform, EdgeCountsJumpThatManyEdgesOnABigCapture) {
  const Capture capture = generate_capture({Protocol::Uart, 2000, 1});
  const auto& edges = capture.signals[0].edges;
  ASSERT_GT(edges.size(), 8192u);
  WaveformState state;
  ASSERT_EQ(handle_waveform_command(state, capture, "*LA:CURSOR:SEARCH:SET:BYEDGE \"TX(0)\" 4096 EITHER"), 0);
  ASSERT_EQ(handle_waveform_command(state, capture, right), 0);
  EXPECT_EQ(state.cursor, edges[4095]);
  ASSERT_EQ(handle_waveform_command(state, capture, right), 0);
  EXPECT_EQ(state.cursor, edges[8191]);
  ASSERT_EQ(handle_waveform_command(state, capture, left), 0);
  EXPECT_EQ(state.cursor, edges[4095]);
}

}  // namespace
}  // namespace zelkor_sim
