// The listening socket's options, which differ by platform: a restarted
// server may take its port again at once on POSIX, and no other program may
// take it beside it on Windows.
#pragma once

#include <cstdint>

namespace vantrel {

/// Sets the options on the native handle of a listening socket not yet bound.
void prepare_listening_socket(std::intptr_t socket);

}  // namespace vantrel
