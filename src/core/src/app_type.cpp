// The application-type table.
#include "app_type.hpp"

namespace vantrel {

std::string_view server_name(std::uint32_t code) {
  switch (code) {
    case 0:
    case 100:
      return "Zelkor_Alder";
    case 1:
      return "Zelkor_Cedar";
    case 2:
      return "Zelkor_Elm";
    case 3:
      return "Zelkor_Fir";
    case 4:
      return "Zelkor_Larch";
    default:
      return "Zelkor_Oak";
  }
}

}  // namespace vantrel
