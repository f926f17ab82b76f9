// The plain JSON reader against nlohmann's parser, on any bytes: the same
// value, to the type of every number, or the same refusal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reader_agreement.hpp"
#include "require.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vantrel::require(!vantrel::reader_disagreement(text), "the reader gives what the parser gives");
  return 0;
}
