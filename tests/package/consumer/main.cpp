// A program of someone else's on the installed library, as vantrel is one:
// prints the version and a time per division as vantrel reads it; given a
// client library, the identity of the application it reaches through an
// adapter of its own.
#include <vantrel/adapter.hpp>
#include <vantrel/adapter_definitions.hpp>
#include <vantrel/clock.hpp>
#include <vantrel/error.hpp>
#include <vantrel/session.hpp>
#include <vantrel/time.hpp>
#include <vantrel/version.hpp>
#include <vantrel/visa.hpp>

#include <expected>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>

namespace {

std::expected<std::string, vantrel::Error> identify(const std::filesystem::path& library) {
  auto visa = vantrel::DynVisa::discover(library);
  if (!visa) return std::unexpected(std::move(visa.error()));
  auto session = vantrel::Session<vantrel::DynVisa, vantrel::SystemClock>::open_with(
      std::move(*visa), vantrel::SystemClock(), 0, vantrel::SessionConfig{});
  if (!session) return std::unexpected(std::move(session.error()));
  vantrel::VantrelAdapter adapter(std::move(*session));
  return adapter.identify();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    auto per_div = vantrel::parse_time_per_div("3us");
    if (!per_div) return 1;
    std::cout << "vantrel " << vantrel::program_version << ": " << vantrel::to_string(*per_div) << "\n";
    return 0;
  }
  auto identity = identify(argv[1]);
  if (!identity) {
    std::cerr << "Error: " << identity.error().message() << "\n";
    return 1;
  }
  std::cout << *identity << "\n";
  return 0;
}
