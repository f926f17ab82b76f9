// Windows: SO_EXCLUSIVEADDRUSE, without which another program could bind
// the same port and take the server's connections.
#include "listen_socket.hpp"

#include <winsock2.h>

namespace vantrel {

void prepare_listening_socket(std::intptr_t socket) {
  const BOOL on = TRUE;
  ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
               sizeof on);
}

}  // namespace vantrel
