// Uses the installed library as vantrel does: reads a time per division,
// printing it after the version.
#include <vantrel/session.hpp>
#include <vantrel/time.hpp>
#include <vantrel/version.hpp>

#include <iostream>

int main() {
  auto per_div = vantrel::parse_time_per_div("3us");
  if (!per_div) return 1;
  std::cout << "vantrel " << vantrel::program_version << ": " << vantrel::to_string(*per_div) << "\n";
  return 0;
}
