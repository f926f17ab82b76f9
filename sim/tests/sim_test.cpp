// End-to-end tests of zelkor-sim: the real process, driven through libVantrel64.so as the
// programs drive it (and, where a second client is needed, over the raw socket).
#include "address.hpp"
#include "application.hpp"
#include "sim_process.hpp"
#include "socket_posix.hpp"
#include "vantrel_client.hpp"
#include "wire.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelkor_sim {
namespace {

using namespace std::chrono_literals;

const std::string captures = SIM_CAPTURES_DIR;
const std::string load_i2c = "*FILE:LOAD \"" + captures + "/i2c.zcap\"";
const std::string load_exerciser = "*FILE:LOAD \"" + captures + "/exerciser.zcap\"";

Answer ok(std::optional<std::string> reply = std::nullopt) { return {0, std::move(reply)}; }
Answer refused(std::int32_t status) { return {status, std::nullopt}; }

/// Polls `done` until it holds; false if it never does within a generous guard.
bool eventually(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// A second client beside the library's one connection, speaking the frames directly.
struct RawClient {
  Socket socket;
  FrameReader reader;

  static std::optional<RawClient> open(const std::filesystem::path& path) {
    auto connected = connect_to(path);
    if (!connected) return std::nullopt;
    RawClient client{std::move(*connected), {}};
    client.send(Hello{wire_version, 0, HelloPurpose::Open, ""});
    const auto greeting = client.next();
    if (!greeting || std::get<HelloReply>(*greeting).status != 0) return std::nullopt;
    return client;
  }
  void send(const Message& message) { ASSERT_TRUE(send_all(socket, encode_frame(message))); }
  std::optional<Message> next() {
    std::array<char, 4096> buffer;
    for (;;) {
      if (auto frame = reader.next()) return std::get<Message>(*frame);
      const Received got = receive(socket, buffer, true);
      if (got.status != ReceiveStatus::Data) return std::nullopt;
      reader.feed(std::string_view(buffer.data(), got.size));
    }
  }
};

class SimTest : public ::testing::Test {
 protected:
  // Starts a simulated application with `arguments` (on a socket, or on TCP) and points the
  // library at it.
  void launch(const std::vector<std::string>& arguments = {}, bool tcp = false) {
    client.reset();
    sim.reset();
    auto process = tcp ? SimProcess::start_tcp(arguments) : SimProcess::start(arguments);
    ASSERT_TRUE(process) << process.error();
    sim.emplace(std::move(*process));
    ::setenv("ZELKOR_SIM_SOCKET", sim->address().c_str(), 1);
    auto loaded = VantrelClient::load();
    ASSERT_TRUE(loaded) << loaded.error();
    client.emplace(std::move(*loaded));
  }

  // ... and connects to it.
  void start(const std::vector<std::string>& arguments = {}) {
    ASSERT_NO_FATAL_FAILURE(launch(arguments));
    ASSERT_EQ(client->connect(), 0);
  }

  Answer send(std::string_view command) { return client->command(command); }

  void run_script(const std::vector<std::pair<std::string, Answer>>& script) {
    for (const auto& [command, expected] : script) {
      EXPECT_EQ(send(command), expected) << command;
    }
  }

  bool settled() { return send("*STB?") == ok("1"); }

  // Sends a command that answers without data. One not answered within a guard against a hung
  // test is `stuck`, taken to be held up by `fifo`, which is then read until it answers.
  Answer send_unstuck(std::string_view command, const std::filesystem::path& fifo, bool& stuck) {
    if (client->write(std::string(command).c_str()) == 0) return refused(client->err_code());
    const auto guard = std::chrono::steady_clock::now() + 20s;
    int reader = -1;
    std::int32_t result = 3;
    while ((result = client->get_command_result()) == 3) {
      if (reader < 0 && std::chrono::steady_clock::now() > guard) {
        stuck = true;
        reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      }
      for (char buffer[4096]; reader >= 0 && ::read(reader, buffer, sizeof buffer) > 0;) {
      }
      std::this_thread::sleep_for(1ms);
    }
    if (reader >= 0) ::close(reader);
    return result == 2 ? refused(client->err_code()) : ok();
  }

  std::optional<SimProcess> sim;
  std::optional<VantrelClient> client;
};

TEST_F(SimTest, AnswersTheCommandLanguage) {
  ASSERT_NO_FATAL_FAILURE(start());
  run_script({
      {"*IDN?", ok(std::string(identity))},
      {"*STB?", ok("1")},
      {"*LA:CAPTURE:STATUS?", refused(1005)},
      {"*LA:DECODEREPORT:ROWCOUNT?", refused(1005)},
      {"*PX:REPORT:ROWCOUNT?", refused(1034)},
      {"*FILE:CLOSE -CURRENT", refused(1002)},
      {load_i2c, ok()},
      {"*la:decodereport:rowcount?", ok("9")},
      {"*LA:DECODEREPORT:COLUMNCOUNT?", ok("5")},
      {"*PX:REPORT:ROWCOUNT?", refused(1034)},
      {"*LA:CAPTURE:STATUS?", ok("Analysis Finished")},
      {"*LA:CAPTURE:TRIGGERED?", ok("1")},
      {"*LA:CAPTURE:PROGRESS?", ok("100%")},
      {"*LA:CAPTURE:STOP", refused(1012)},
      {load_exerciser, ok()},
      {"*PX:REPORT:ROWCOUNT?", ok("20")},
      {"*PX:REPORT:COLUMNCOUNT?", ok("6")},
      {"*LA:DECODEREPORT:ROWCOUNT?", refused(1005)},
      {"*LA:CAPTURE:START", refused(1005)},
      {"*FILE:CLOSE -CURRENT", ok()},
      {"*LA:DECODEREPORT:ROWCOUNT?", ok("9")},
      {"*FILE:CLOSE -ALL", ok()},
      {"*LA:CAPTURE:STATUS?", refused(1005)},
      {"*FILE:CLOSE -ALL", ok()},
  });
}

TEST_F(SimTest, RefusesBadInputAndGoesOn) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::filesystem::path broken = sim->directory() / "broken.zcap";
  std::ofstream(broken) << "zcap 1\npage logic-analyzer\nsignal\n";
  const std::string missing_dir = (sim->directory() / "no-such-dir" / "r.csv").string();
  run_script({
      {"*NOSUCH:THING", refused(9997)},
      {"hello", refused(9997)},
      {"*LA:CAPTURE:STATUS", refused(9997)},
      {"", refused(1009)},
      {"*IDN? now", refused(1009)},
      {"*FILE:LOAD", refused(1009)},
      {"*FILE:LOAD \"unterminated", refused(1009)},
      {"*FILE:LOAD \"" + captures + "/no-such.zcap\"", refused(1010)},
      {"*FILE:LOAD \"" + captures + "\"", refused(1017)},
      {"*FILE:LOAD \"" + broken.string() + "\"", refused(1016)},
      {"*FILE:CLOSE -SOME", refused(1009)},
      {"*SIM:FAULT NOPE", refused(1009)},
      {load_i2c, ok()},
      {"*LA:DECODEREPORT:SAVE \"r.csv\" -BOGUS", refused(1009)},
      {"*LA:DECODEREPORT:SAVE \"" + missing_dir + "\"", refused(1010)},
      {"*LA:DECODEREPORT:ROWCOUNT? 3", refused(1009)},
      {load_exerciser, ok()},
      {"*PX:REPORT:SAVE \"r.csv\"", refused(1009)},
      {"*PX:REPORT:SAVE \"r.csv\" -SAVERANGE 0 20 0 5", refused(1013)},
      {"*PX:REPORT:SAVE \"r.csv\" -SAVERANGE 0 19 0 6", refused(1013)},
      {"*PX:REPORT:SAVE \"r.csv\" -SAVERANGE 3 2 0 5", refused(1013)},
      {"*PX:REPORT:SAVE \"r.csv\" -SAVERANGE a 2 0 5", refused(1009)},
      {"*PX:REPORT:SAVE \"r.csv\" -SAVESPLIT", refused(9995)},
      {"*PX:REPORT:ROWCOUNT?", ok("20")},
      {"*IDN?", ok(std::string(identity))},
  });
}

TEST_F(SimTest, HoldsAtMostItsPageLimit) {
  const struct {
    std::vector<std::string> arguments;
    int limit;
  } cases[] = {{{}, 4}, {{"--max-pages", "2"}, 2}};
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(start(c.arguments));
    for (int i = 0; i < c.limit; ++i) ASSERT_EQ(send(load_i2c), ok()) << "page " << i;
    EXPECT_EQ(send(load_i2c), refused(1003)) << "limit " << c.limit;
    EXPECT_EQ(send("*FILE:CLOSE -CURRENT"), ok());
    EXPECT_EQ(send(load_exerciser), ok()) << "limit " << c.limit;
  }
}

TEST_F(SimTest, CaptureRunsThroughItsPhases) {
  ASSERT_NO_FATAL_FAILURE(start({"--trigger-ms", "400", "--capture-ms", "400", "--analysis-ms", "400"}));
  ASSERT_EQ(send(load_i2c), ok());
  ASSERT_EQ(send("*LA:CAPTURE:START"), ok());
  EXPECT_EQ(send("*LA:CAPTURE:START"), refused(1011));
  std::vector<std::string> phases;
  std::vector<std::string> seen;  // triggered, ready and progress per phase, once each
  ASSERT_TRUE(eventually([&] {
    const Answer status = send("*LA:CAPTURE:STATUS?");
    if (!status.reply) return true;
    if (phases.empty() || phases.back() != *status.reply) {
      phases.push_back(*status.reply);
      seen.push_back(*status.reply + ": triggered " + send("*LA:CAPTURE:TRIGGERED?").reply.value_or("?") +
                     ", ready " + send("*STB?").reply.value_or("?"));
    }
    return *status.reply == "Analysis Finished";
  }));
  EXPECT_EQ(phases, (std::vector<std::string>{"Wait For Trigger", "Capturing", "Analysing", "Analysis Finished"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"Wait For Trigger: triggered 0, ready 0", "Capturing: triggered 1, ready 0",
                                            "Analysing: triggered 1, ready 0",
                                            "Analysis Finished: triggered 1, ready 1"}));
  EXPECT_EQ(send("*LA:CAPTURE:PROGRESS?"), ok("100%"));
}

TEST_F(SimTest, StoppedCaptureIsAnalysedAsFarAsItGot) {
  ASSERT_NO_FATAL_FAILURE(start({"--trigger-ms", "0", "--capture-ms", "3600000", "--analysis-ms", "100"}));
  ASSERT_EQ(send(load_i2c), ok());
  ASSERT_EQ(send("*LA:CAPTURE:START"), ok());
  EXPECT_EQ(send("*LA:CAPTURE:PROGRESS?"), ok("0%"));
  EXPECT_EQ(send("*LA:CAPTURE:STOP"), ok());
  EXPECT_EQ(send("*LA:CAPTURE:STOP"), refused(1012));
  EXPECT_EQ(send("*LA:CAPTURE:START"), refused(1011));
  ASSERT_TRUE(eventually([&] { return settled(); }));
  EXPECT_EQ(send("*LA:CAPTURE:STATUS?"), ok("Analysis Finished"));
  EXPECT_EQ(send("*LA:CAPTURE:PROGRESS?"), ok("0%"));
  EXPECT_EQ(send("*LA:CAPTURE:START"), ok());
}

TEST_F(SimTest, ExportsEveryLayout) {
  ASSERT_NO_FATAL_FAILURE(start());
  const struct {
    bool exerciser;
    std::string file;
    std::string options;
    std::vector<std::string> first_lines;
    std::string last_line;
    std::size_t lines;
  } cases[] = {
      {false, "r.csv", "",
       {"Timestamp,Address,R/W,Data,ACK,", "=\"10000 ns\",=\"50h\",=\"Write\",=\"00h 1Ah\",=\"ACK\""},
       "=\"\",=\"** Capture Stopped\",=\"\",=\"\",=\"\"", 10},
      {false, "r.csv", " -NOTS", {"Address,R/W,Data,ACK,", "=\"50h\",=\"Write\",=\"00h 1Ah\",=\"ACK\""},
       "=\"** Capture Stopped\",=\"\",=\"\",=\"\"", 10},
      {false, "r.csv", " -USESEC", {"Timestamp,Address,R/W,Data,ACK,", "=\"0.00001 s\",=\"50h\",=\"Write\",=\"00h 1Ah\",=\"ACK\""},
       "=\"\",=\"** Capture Stopped\",=\"\",=\"\",=\"\"", 10},
      {false, "r.csv", " -NOHEADER", {"=\"10000 ns\",=\"50h\",=\"Write\",=\"00h 1Ah\",=\"ACK\""},
       "=\"\",=\"** Capture Stopped\",=\"\",=\"\",=\"\"", 9},
      {false, "r.csv", " -NOTS -USESEC -NOHEADER", {"=\"50h\",=\"Write\",=\"00h 1Ah\",=\"ACK\""},
       "=\"** Capture Stopped\",=\"\",=\"\",=\"\"", 9},
      {false, "r.txt", "", {"Timestamp\tAddress\tR/W\tData\tACK", "10000 ns\t50h\tWrite\t00h 1Ah\tACK"},
       "\t** Capture Stopped\t\t\t", 10},
      {true, "p.csv", " -SAVEALL",
       {"Packet,Timestamp,Direction,Address,Data,Status,", "=\"1\",=\"1000 ns\",=\"Write\",=\"50h\",=\"4Dh CAh\",=\"ACK\""},
       "=\"20\",=\"488000 ns\",=\"Read\",=\"3Ch\",=\"7Eh\",=\"ACK\"", 21},
      {true, "p.csv", " -SAVERANGE 2 3 1 2", {"Timestamp,Direction,", "=\"52000 ns\",=\"Read\""},
       "=\"73000 ns\",=\"Read\"", 3},
  };
  ASSERT_EQ(send(load_i2c), ok());
  ASSERT_EQ(send(load_exerciser), ok());
  for (const auto& c : cases) {
    // The page in front decides which report answers.
    ASSERT_EQ(send("*FILE:CLOSE -ALL"), ok());
    ASSERT_EQ(send(c.exerciser ? load_exerciser : load_i2c), ok());
    const std::filesystem::path path = sim->directory() / c.file;
    const std::string command = std::string(c.exerciser ? "*PX:REPORT:SAVE" : "*LA:DECODEREPORT:SAVE") + " \"" +
                                path.string() + "\"" + c.options;
    ASSERT_EQ(send(command), ok()) << command;
    ASSERT_TRUE(eventually([&] { return settled(); })) << command;
    const std::vector<std::string> lines = lines_of(read_file(path));
    ASSERT_EQ(lines.size(), c.lines) << command;
    for (std::size_t i = 0; i < c.first_lines.size(); ++i) EXPECT_EQ(lines[i], c.first_lines[i]) << command;
    EXPECT_EQ(lines.back(), c.last_line) << command;
  }
}

// Check that a FIFO, whether anyone reads it or not, and a device named as the path of an
// export, an image or a capture are refused at once with FileAccessError, that nothing is
// written into them, and that the application goes on serving.
TEST_F(SimTest, RefusesPathsThatAreNotRegularFiles) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(send(load_i2c), ok());
  const std::filesystem::path fifo = sim->directory() / "pipe.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* what;
    std::string before, after;
  } commands[] = {
      {"export", "*LA:DECODEREPORT:SAVE \"", "\""},
      {"image", "*FILE:SAVEIMAGE \"", "\" -WAVEAREA"},
      {"capture", "*FILE:LOAD \"", "\""},
  };
  const struct {
    const char* what;
    std::filesystem::path path;
    bool read;  // held open by a reader meanwhile
  } paths[] = {{"unread FIFO", fifo, false}, {"read FIFO", fifo, true}, {"device", "/dev/null", false}};
  for (const auto& command : commands) {
    for (const auto& path : paths) {
      const std::string line = command.before + path.path.string() + command.after;
      const int reader = path.read ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
      bool stuck = false;
      EXPECT_EQ(send_unstuck(line, fifo, stuck), refused(1017)) << command.what << " to " << path.what;
      EXPECT_FALSE(stuck) << command.what << " to " << path.what;
      if (reader >= 0) {
        char byte;
        EXPECT_LE(::read(reader, &byte, 1), 0) << command.what << " to " << path.what;
        ::close(reader);
      }
      EXPECT_EQ(send("*IDN?"), ok(std::string(identity))) << command.what << " to " << path.what;
    }
  }
}

// Check that an export whose writing fails (past the file-size limit, as on a full disk) stops
// there unfinished, its last byte the mark of an unfinished file, and that the application
// goes back to idle; an export that fits is written whole.
TEST_F(SimTest, ExportThatCannotBeWrittenIsLeftUnfinished) {
  constexpr std::uintmax_t limit = 65536;
  ASSERT_NO_FATAL_FAILURE(start({"--file-size-limit", std::to_string(limit)}));
  const std::filesystem::path capture = sim->directory() / "uart.zcap";
  std::ofstream(capture) << "zcap 1\ngenerate uart transactions=20000\n";
  ASSERT_EQ(send("*FILE:LOAD \"" + capture.string() + "\""), ok());
  const std::filesystem::path cut = sim->directory() / "cut.csv";
  ASSERT_EQ(send("*LA:DECODEREPORT:SAVE \"" + cut.string() + "\""), ok());
  ASSERT_TRUE(eventually([&] { return settled(); }));
  const std::string text = read_file(cut);
  EXPECT_EQ(text.size(), limit);
  EXPECT_EQ(text.back(), '\xFF');

  ASSERT_EQ(send(load_i2c), ok());
  const std::filesystem::path whole = sim->directory() / "whole.csv";
  ASSERT_EQ(send("*LA:DECODEREPORT:SAVE \"" + whole.string() + "\""), ok());
  ASSERT_TRUE(eventually([&] { return settled(); }));
  EXPECT_EQ(lines_of(read_file(whole)).size(), 10u);
}

TEST_F(SimTest, ExportFileGrowsInTheBackgroundThenStops) {
  ASSERT_NO_FATAL_FAILURE(start({"--export-rows-per-chunk", "1", "--export-pause-ms", "25"}));
  ASSERT_EQ(send(load_i2c), ok());
  const std::filesystem::path path = sim->directory() / "r.csv";
  ASSERT_EQ(send("*LA:DECODEREPORT:SAVE \"" + path.string() + "\""), ok());
  // Answered at once: the file is there but far from written, and the application is busy.
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(send("*STB?"), ok("0"));
  std::vector<std::string> states{read_file(path)};
  ASSERT_TRUE(eventually([&] {
    if (std::string now = read_file(path); now != states.back()) states.push_back(std::move(now));
    return settled();
  }));
  const std::string finished = read_file(path);
  EXPECT_EQ(lines_of(finished).size(), 10u);
  EXPECT_GE(states.size(), 4u) << "the file should be seen growing in steps";
  for (std::size_t i = 0; i + 1 < states.size(); ++i) {
    EXPECT_LE(states[i].size(), states[i + 1].size());
    // Caught half-written, a file must never pass for finished text.
    if (!states[i].empty() && states[i] != finished) {
      EXPECT_EQ(states[i].back(), '\xFF') << "state " << i;
    }
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(read_file(path), finished) << "the file should stop changing once written";
}

TEST_F(SimTest, InjectsFaultsIntoTheNextCommands) {
  ASSERT_NO_FATAL_FAILURE(start());
  run_script({
      {"*SIM:FAULT BUSY 2", ok()},
      {"*IDN?", refused(1004)},
      {"*STB?", refused(1004)},
      {"*IDN?", ok(std::string(identity))},
      {"*SIM:FAULT IDNNODATA", ok()},
      {"*IDN?", ok()},
      {"*IDN?", ok(std::string(identity))},
      {"*SIM:FAULT BADUTF8", ok()},
      {"*FILE:CLOSE -ALL", ok()},
      {"*IDN?", ok(std::string(identity) + "\xFF")},
      {"*IDN?", ok(std::string(identity))},
      {load_i2c, ok()},
      {"*LA:WAVEFORM:STORE -SCALE -POS", ok()},
      {"*SIM:FAULT RESTOREFAIL", ok()},
      {"*LA:WAVEFORM:RESTORE -SCALE -POS", refused(9998)},
      {"*LA:WAVEFORM:RESTORE -SCALE -POS", ok()},
      {"*SIM:FAULT RESTOREFAIL 1024", ok()},
      {"*LA:WAVEFORM:RESTORE -SCALE -POS", refused(1024)},
      {"*SIM:FAULT BUSY 5", ok()},
      {"*SIM:FAULT CLEAR", ok()},
      {"*IDN?", ok(std::string(identity))},
  });
}

TEST_F(SimTest, StartUpFaultsHitTheFirstCommands) {
  ASSERT_NO_FATAL_FAILURE(start({"--fault", "BUSY 1", "--fault", "IDNNODATA"}));
  EXPECT_EQ(send("*IDN?"), refused(1004));
  EXPECT_EQ(send("*IDN?"), ok());
  EXPECT_EQ(send("*IDN?"), ok(std::string(identity)));
}

TEST_F(SimTest, DroppedConnectionFailsUntilReopened) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Armed from another client: the fault hits whichever command comes next.
  auto other = RawClient::open(sim->socket_path());
  ASSERT_TRUE(other);
  other->send(Command{"*SIM:FAULT DROP"});
  ASSERT_EQ(std::get<Reply>(*other->next()), (Reply{0, std::nullopt}));
  EXPECT_EQ(send("*IDN?"), refused(4));
  EXPECT_EQ(send("*IDN?"), refused(4));
  client->close_rm();
  ASSERT_EQ(client->open_rm(), 1);
  EXPECT_EQ(send("*IDN?"), ok(std::string(identity)));
}

TEST_F(SimTest, NotReadyRefusesSelectionForAWhile) {
  ASSERT_NO_FATAL_FAILURE(launch({"--fault", "NOTREADY 500"}));
  EXPECT_EQ(client->select_app_type(0), 0);
  EXPECT_EQ(client->err_code(), 9999);
  ASSERT_TRUE(eventually([&] { return client->select_app_type(0) == 1; }));
  ASSERT_EQ(client->open_rm(), 1);
  // Armed by command, it leaves the open connection working.
  ASSERT_EQ(send("*SIM:FAULT NOTREADY 60000"), ok());
  EXPECT_EQ(send("*IDN?"), ok(std::string(identity)));
  client->close_rm();
  EXPECT_EQ(client->select_app_type(0), 0);
  EXPECT_EQ(client->err_code(), 9999);
  EXPECT_EQ(client->open_rm(), 0);
  EXPECT_EQ(client->err_code(), 9999);
}

TEST_F(SimTest, SlowAndHungCommandsKeepRunning) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(send("*SIM:FAULT SLOW 300"), ok());
  ASSERT_EQ(client->write("*IDN?"), 1);
  EXPECT_EQ(client->get_command_result(), 3);
  EXPECT_EQ(client->write("*IDN?"), 0) << "a second command while one runs";
  EXPECT_EQ(client->err_code(), 12);
  ASSERT_TRUE(eventually([&] { return client->get_command_result() != 3; }));
  EXPECT_EQ(client->get_command_result(), 1);

  ASSERT_EQ(send("*SIM:FAULT HANG"), ok());
  ASSERT_EQ(client->write("*IDN?"), 1);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(client->get_command_result(), 3);
  // What a session does when its time limit passes: reconnect and carry on.
  client->close_rm();
  ASSERT_EQ(client->open_rm(), 1);
  EXPECT_EQ(send("*IDN?"), ok(std::string(identity)));
}

TEST_F(SimTest, ExportFaultsLeaveTheFileUnwrittenOrGrowing) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(send(load_i2c), ok());
  const std::filesystem::path unwritten = sim->directory() / "unwritten.csv";
  ASSERT_EQ(send("*SIM:FAULT UNWRITTEN"), ok());
  ASSERT_EQ(send("*LA:DECODEREPORT:SAVE \"" + unwritten.string() + "\""), ok());
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(std::filesystem::exists(unwritten));

  const std::filesystem::path normal = sim->directory() / "normal.csv";
  ASSERT_EQ(send("*LA:DECODEREPORT:SAVE \"" + normal.string() + "\""), ok());
  ASSERT_TRUE(eventually([&] { return settled(); }));
  const auto complete = std::filesystem::file_size(normal);

  const std::filesystem::path growing = sim->directory() / "growing.csv";
  ASSERT_EQ(send("*SIM:FAULT GROWING"), ok());
  ASSERT_EQ(send("*LA:DECODEREPORT:SAVE \"" + growing.string() + "\""), ok());
  ASSERT_TRUE(eventually([&] { return std::filesystem::file_size(growing) > 2 * complete; }));
  EXPECT_EQ(send("*STB?"), ok("0"));
}

TEST_F(SimTest, ClientThatLeavesMidCommandLeavesOthersServed) {
  const char* faults[] = {"*SIM:FAULT HANG", "*SIM:FAULT SLOW 200"};
  for (const char* fault : faults) {
    ASSERT_NO_FATAL_FAILURE(start());
    {
      auto leaving = RawClient::open(sim->socket_path());
      ASSERT_TRUE(leaving);
      leaving->send(Command{fault});
      ASSERT_TRUE(leaving->next());
      leaving->send(Command{"*IDN?"});
      // Let its command be the one the fault hits before anyone else sends one.
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(send("*IDN?"), ok(std::string(identity))) << fault;
    EXPECT_EQ(send("*IDN?"), ok(std::string(identity))) << fault;
  }
}

TEST_F(SimTest, RefusesACommandLongerThanItTakesAndGoesOn) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string longest = "*IDN?" + std::string(max_command_length - 5, ' ');
  run_script({
      {longest, ok(std::string(identity))},
      {longest + ' ', refused(1009)},
      {"*IDN?", ok(std::string(identity))},
  });
}

TEST_F(SimTest, RefusesAConnectionBeyondItsCap) {
  ASSERT_NO_FATAL_FAILURE(launch());
  std::vector<RawClient> others;
  for (std::size_t i = 0; i < max_connections; ++i) {
    auto other = RawClient::open(sim->socket_path());
    ASSERT_TRUE(other) << "connection " << i;
    others.push_back(std::move(*other));
  }
  EXPECT_EQ(client->connect(), 3);
  others.pop_back();
  ASSERT_TRUE(eventually([&] { return client->connect() == 0; }));
  EXPECT_EQ(send("*IDN?"), ok(std::string(identity)));
}

TEST_F(SimTest, LibraryHonoursItsExportTable) {
  ASSERT_NO_FATAL_FAILURE(start());
  client->close_rm();
  const struct {
    std::int32_t type;
    std::int32_t selected;
    std::int32_t status;
  } selections[] = {{5, 0, 11}, {-1, 0, 11}, {102, 0, 11}, {101, 1, 0}, {100, 1, 0}, {4, 1, 0}};
  for (const auto& s : selections) {
    EXPECT_EQ(client->select_app_type(s.type), s.selected) << s.type;
    if (s.selected == 0) {
      EXPECT_EQ(client->err_code(), s.status) << s.type;
    }
  }
  EXPECT_EQ(client->open_rm(), 0) << "no application of type 4 is running";
  EXPECT_EQ(client->err_code(), 2);
  ASSERT_EQ(client->connect(0), 0);
  EXPECT_EQ(client->select_app_type(0), 0);
  EXPECT_EQ(client->err_code(), 10);
  EXPECT_EQ(client->write(nullptr), 0);
  EXPECT_EQ(client->err_code(), 8);

  // A reply too large for the buffer stays waiting for a larger one.
  ASSERT_EQ(client->write("*IDN?"), 1);
  ASSERT_TRUE(eventually([&] { return client->get_command_result() != 3; }));
  ASSERT_EQ(client->get_command_result(), 1);
  std::array<char, 64> buffer{};
  EXPECT_EQ(client->read(buffer.data(), 4), 0);
  EXPECT_EQ(client->err_code(), 9);
  const std::int32_t n = client->read(buffer.data(), static_cast<std::int32_t>(buffer.size()));
  EXPECT_EQ(std::string(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0), identity);
  EXPECT_EQ(client->read(buffer.data(), static_cast<std::int32_t>(buffer.size())), 0);
  EXPECT_EQ(client->err_code(), 7);

  client->close_rm();
  EXPECT_EQ(client->write("*IDN?"), 0);
  EXPECT_EQ(client->err_code(), 4);
}

TEST_F(SimTest, OpensOnlyARunningApplicationOfItsType) {
  ASSERT_NO_FATAL_FAILURE(launch({"--app-type", "4"}));
  EXPECT_EQ(client->connect(0), 2);
  ASSERT_EQ(client->connect(4), 0);
  EXPECT_EQ(send("*IDN?"), ok(std::string(identity)));
  client->close_rm();
  ::setenv("ZELKOR_SIM_SOCKET", (sim->directory() / "nobody.sock").c_str(), 1);
  EXPECT_EQ(client->connect(4), 2);
}

TEST_F(SimTest, ConnectsOnlyToAnApplicationOfItsOwnUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a socket or a process another owner needs root";
  constexpr unsigned nobody = 65534;
  ASSERT_NO_FATAL_FAILURE(launch());
  auto given_away = SimProcess::start();
  ASSERT_TRUE(given_away) << given_away.error();
  ASSERT_EQ(::lchown(given_away->socket_path().c_str(), nobody, nobody), 0);
  // Another user's application whose socket file was handed to us: only its process tells.
  auto foreign = SimProcess::start_as(nobody);
  ASSERT_TRUE(foreign) << foreign.error();
  ASSERT_EQ(::lchown(foreign->socket_path().c_str(), 0, 0), 0);
  const auto link_to = [&](const std::filesystem::path& target, const char* name) {
    const std::filesystem::path link = sim->directory() / name;
    std::filesystem::create_symlink(target, link);
    return link;
  };
  const struct {
    const char* what;
    std::filesystem::path path;
    std::int32_t status;
  } cases[] = {
      {"its own application", sim->socket_path(), 0},
      {"a link to its own application", link_to(sim->socket_path(), "own.sock"), 0},
      {"a socket of another user", given_away->socket_path(), 3},
      {"a link to a socket of another user", link_to(given_away->socket_path(), "away.sock"), 3},
      {"another user's application", foreign->socket_path(), 3},
  };
  for (const auto& c : cases) {
    ::setenv("ZELKOR_SIM_SOCKET", c.path.c_str(), 1);
    EXPECT_EQ(client->connect(), c.status) << c.what;
    client->close_rm();
  }
}

TEST_F(SimTest, ServesUntilTerminatedAndCleansUp) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string second = std::string(ZELKOR_SIM_PATH) + " --socket " + sim->socket_path().string() + " 2>" +
                             (sim->directory() / "second.err").string();
  const int second_status = std::system(second.c_str());
  EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 1);
  EXPECT_EQ(read_file(sim->directory() / "second.err"),
            "zelkor-sim: another zelkor-sim is already listening on " + sim->socket_path().string() + "\n");
  EXPECT_EQ(send("*IDN?"), ok(std::string(identity))) << "the first one still serves";
  EXPECT_EQ(sim->stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(sim->socket_path()));
}

// Check that over TCP the application prints its loopback address with a fresh secret, and
// serves only the clients that bring that secret.
TEST_F(SimTest, OverTcpServesOnlyClientsWithTheSecret) {
  ASSERT_NO_FATAL_FAILURE(launch({}, true));
  const auto address = parse_address(sim->address());
  ASSERT_TRUE(address) << address.error();
  const auto* tcp = std::get_if<TcpAddress>(&*address);
  ASSERT_NE(tcp, nullptr) << sim->address();
  EXPECT_EQ(tcp->host, "127.0.0.1");
  EXPECT_EQ(tcp->secret.size(), 32u) << tcp->secret;
  ASSERT_EQ(client->connect(), 0);
  EXPECT_EQ(send("*IDN?"), ok(std::string(identity)));
  client->close_rm();

  std::string near = tcp->secret;
  near.back() = near.back() == '0' ? '1' : '0';
  for (const std::string& secret : {std::string(), tcp->secret.substr(1), near}) {
    ::setenv("ZELKOR_SIM_SOCKET", address_text({tcp->host, tcp->port, secret}).c_str(), 1);
    EXPECT_EQ(client->connect(), 3) << secret;
  }
  ::setenv("ZELKOR_SIM_SOCKET", address_text({tcp->host, 1, tcp->secret}).c_str(), 1);
  EXPECT_EQ(client->connect(), 2) << "nothing listens on port 1";
}

// Check that with a wine prefix the drive paths of Windows programs land in the prefix's
// drives, C: in drive_c and Z: at the root, for captures, exports and images alike.
TEST_F(SimTest, DrivePathsOfWindowsProgramsUnderWine) {
  const std::filesystem::path prefix =
      std::filesystem::temp_directory_path() / ("zelkor-sim-prefix-" + std::to_string(::getpid()));
  std::filesystem::create_directories(prefix / "dosdevices");
  std::filesystem::create_directories(prefix / "drive_c" / "caps");
  std::filesystem::create_directories(prefix / "drive_c" / "shots");
  std::filesystem::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
  std::filesystem::create_directory_symlink("/", prefix / "dosdevices" / "z:");
  std::filesystem::copy_file(captures + "/i2c.zcap", prefix / "drive_c" / "caps" / "i2c.zcap");
  ASSERT_NO_FATAL_FAILURE(start({"--wine-prefix", prefix.string()}));
  std::string report = "Z:" + (sim->directory() / "report.csv").string();
  std::replace(report.begin(), report.end(), '/', '\\');
  run_script({
      {"*FILE:LOAD \"C:\\caps\\i2c.zcap\"", ok()},
      {"*LA:DECODEREPORT:SAVE \"" + report + "\"", ok()},
      {"*FILE:SAVEIMAGE \"c:/shots/i2c.png\" -WAVEAREA", ok()},
  });
  EXPECT_TRUE(eventually([&] { return lines_of(read_file(sim->directory() / "report.csv")).size() == 10; }));
  EXPECT_TRUE(std::filesystem::is_regular_file(prefix / "drive_c" / "shots" / "i2c.png"));
  std::filesystem::remove_all(prefix);
}

}  // namespace
}  // namespace zelkor_sim
