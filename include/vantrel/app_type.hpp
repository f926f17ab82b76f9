// The application types both programs can connect to, with the codes the
// client library takes and the server names its errors report.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vantrel {

enum class AppType : std::uint8_t { Alder, Cedar, Elm, Fir, Larch, Aspen, Birch };

struct AppTypeEntry {
  AppType type;
  std::string_view option;  // the --app-type value
  std::uint32_t code;       // passed to select_app_type
};

inline constexpr std::array<AppTypeEntry, 7> app_types = {{
    {AppType::Alder, "alder", 0},
    {AppType::Cedar, "cedar", 1},
    {AppType::Elm, "elm", 2},
    {AppType::Fir, "fir", 3},
    {AppType::Larch, "larch", 4},
    {AppType::Aspen, "aspen", 100},
    {AppType::Birch, "birch", 101},
}};

inline constexpr std::uint32_t app_type_code(AppType type) { return app_types[static_cast<std::size_t>(type)].code; }

/// The server name of an application-type code: 0 to 4 by the table, 100
/// "Zelkor_Alder", anything else "Zelkor_Oak".
std::string_view server_name(std::uint32_t code);

}  // namespace vantrel
