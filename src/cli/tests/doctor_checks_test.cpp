// Check the doctor's line for each link from what its check found, as the
// exact text printed.
#include "doctor_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

using N = Status::Name;

const Error not_found = Error::LibraryLoad{"/x/libVantrel64.so", {"cannot open shared object file"}};
const Error lacking = Error::MissingSymbol{"/y/lib.so", "viErrCode"};

TEST(DoctorChecks, LinesOfEachLink) {
  const Error not_ready = Error::Busy{N::DllNotReady};
  const Error bad_type = Error::Command{N::SelAppTypeInvalid};
  const Error not_running = Error::ApplicationNotStarted{"Zelkor_Alder"};
  const Error refused = Error::FailedToConnect{N::FailedToConnect};
  const Error busy = Error::Busy{N::SwBusy};
  struct Case {
    ChainLink link;
    std::string line;
  } cases[] = {
      {library_link({{"/x/libVantrel64.so", "--library", not_found}}),
       "FAIL\tlibrary\tno candidate loads: /x/libVantrel64.so (--library): cannot open shared object file\t"
       "check the path given to --library: it must name the vendor's client library file\n"},
      {library_link({{"/y/lib.so", "VANTREL_LIBRARY", lacking},
                     {"libVantrel64.so", "the default name", std::nullopt, "/opt/z/lib/libVantrel64.so"}}),
       "ok\tlibrary\tloaded libVantrel64.so (the default name) from /opt/z/lib/libVantrel64.so; tried before it "
       "/y/lib.so (VANTREL_LIBRARY): does not export viErrCode\n"},
      {library_link({{"/z/libVantrel64.so", "--library", std::nullopt}}),
       "ok\tlibrary\tloaded /z/libVantrel64.so (--library)\n"},
      {library_link({{"/x/libVantrel64.so", "VANTREL_LIBRARY", not_found},
                     {"libVantrel64.so", "the default name", not_found}}),
       "FAIL\tlibrary\tno candidate loads: /x/libVantrel64.so (VANTREL_LIBRARY): cannot open shared object file; "
       "libVantrel64.so (the default name): cannot open shared object file\tinstall the vendor's client library beside "
       "the programs, or name it with --library PATH or VANTREL_LIBRARY\n"},
      {library_link({{"/y/lib.so", "--library", lacking}}), "ok\tlibrary\tfound /y/lib.so (--library)\n"},
      {exports_link({{"/y/lib.so", "--library", lacking}}, {"viErrCode", "viGetCommandResult"}),
       "FAIL\texports\t/y/lib.so does not export viErrCode, viGetCommandResult\tthis is not the vendor's client "
       "library, or not a version with all seven exports: point --library or VANTREL_LIBRARY at the vendor's file\n"},
      {exports_link({{"/x/libVantrel64.so", "--library", not_found}}, {}),
       "skip\texports\tnot checked, since the library link is broken\n"},
      {exports_link({{"libVantrel64.so", "the default name", std::nullopt}}, {}), "ok\texports\tall seven are there\n"},
      {app_type_link("alder", 0, nullptr), "ok\tapp type\talder (code 0), the server Zelkor_Alder\n"},
      {app_type_link("birch", 101, &not_running), "ok\tapp type\tbirch (code 101), the server Zelkor_Oak\n"},
      {app_type_link("alder", 0, &not_ready),
       "FAIL\tapp type\tthe client library stayed not ready (DllNotReady) to select alder (code 0)\twait until the "
       "Zelkor application has started, then run vantrel doctor again\n"},
      {app_type_link("elm", 2, &bad_type),
       "FAIL\tapp type\tthe client library refused to select elm (code 2) (SelAppTypeInvalid)\tgive --app-type the "
       "type of the application that runs: alder, cedar, elm, fir, larch, aspen or birch\n"},
      {connection_link(0, nullptr), "ok\tconnection\tconnected to the application\n"},
      {connection_link(0, &not_ready), "skip\tconnection\tnot checked, since the app type link is broken\n"},
      {connection_link(0, &not_running),
       "FAIL\tconnection\tthe application is not running (no Zelkor_Alder server)\tstart the Zelkor application whose "
       "server is Zelkor_Alder, or give --app-type the type of the one that runs\n"},
      {connection_link(0, &refused),
       "FAIL\tconnection\tcould not connect to the running application: FailedToConnect\tcheck that the application "
       "runs as this user and that no other program holds its connection\n"},
      {identity_link(std::string("Zelkor,LA-Sim,SIM0001,1.0\r\n")), "ok\tidentity\tZelkor,LA-Sim,SIM0001,1.0\n"},
      {identity_link(std::unexpected(Error::Command{N::NoReturnData})),
       "FAIL\tidentity\t*IDN? failed: command failed: NoReturnData\trun the failing command again with --trace FILE "
       "and send us the trace with this output\n"},
      {status_link(CaptureStatus{42.5, "Capturing\r\n", false, true}),
       "ok\tstatus\tCapturing, busy, triggered, 42.5%\n"},
      {status_link(CaptureStatus{std::nullopt, "Analysis\tFinished", true, false}),
       "ok\tstatus\tAnalysis Finished, ready, not triggered, no progress figure\n"},
      {status_link(std::unexpected(Error::PreconditionFailed{"LA"})),
       "ok\tstatus\tnot answered, since no logic analyzer page is open (command needs the LA page to be open "
       "first)\n"},
      {status_link(std::unexpected(Error::Timeout{std::chrono::seconds(30)})),
       "FAIL\tstatus\ta status query failed: command did not finish within 30s\trun the failing command again with "
       "--trace FILE and send us the trace with this output\n"},
      {reports_link(9, std::unexpected(Error::PreconditionFailed{"PX"})),
       "ok\treports\tthe Logic Analyzer decode report: 9 rows; the Exerciser report: not open\n"},
      {reports_link(std::unexpected(Error::PreconditionFailed{"LA"}), std::unexpected(Error::Command{N::NotSupported})),
       "ok\treports\tthe Logic Analyzer decode report: not open; the Exerciser report: not open (open a capture to "
       "read its report)\n"},
      {reports_link(std::unexpected(busy), 3),
       "FAIL\treports\tthe row count of the Logic Analyzer decode report failed: the application is busy; retry the "
       "command\trun the failing command again with --trace FILE and send us the trace with this output\n"},
      {temp_folder_link(std::string("/tmp/vantrel-1-ab")),
       "ok\ttemp folder\tmade /tmp/vantrel-1-ab, a file written in it, read back and removed\n"},
      {console_link(ConsoleCodePages{437, 850}),
       "ok\tconsole\tcode page 850 for output and 437 for input; text shows right in any, written to the console as "
       "UTF-16\n"},
      {console_link(std::nullopt), "ok\tconsole\tnone: output goes to a pipe or a file, as UTF-8\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(chain_text({c.link}), c.line);
}

TEST(DoctorChecks, TempFolderThatCannotBeMade) {
  const auto link = temp_folder_link(
      std::unexpected(std::string("could not make a temporary folder in /nowhere: No such file or directory")));
  EXPECT_EQ(link.state, LinkState::Fail);
  EXPECT_EQ(link.found, "could not make a temporary folder in /nowhere: No such file or directory");
#ifdef _WIN32
  EXPECT_EQ(link.remedy, "set TMP to a folder of yours that exists and that others cannot write to");
#else
  EXPECT_EQ(link.remedy, "set TMPDIR to a folder of yours that exists and that others cannot write to");
#endif
}

// Check that the chain holds only when every link does, and that the
// summary names the broken ones.
TEST(DoctorChecks, Summary) {
  const std::vector<ChainLink> holding = {app_type_link("alder", 0, nullptr), connection_link(0, nullptr)};
  EXPECT_TRUE(chain_holds(holding));
  EXPECT_EQ(chain_summary(holding), "# every link holds\n");
  const std::vector<ChainLink> broken = {library_link({{"/x/libVantrel64.so", "--library", not_found}}),
                                         exports_link({{"/x/libVantrel64.so", "--library", not_found}}, {}),
                                         temp_folder_link(std::unexpected(std::string("gone")))};
  EXPECT_FALSE(chain_holds(broken));
  EXPECT_EQ(chain_summary(broken), "# broken: library, temp folder\n");
}

}  // namespace
}  // namespace vantrel
