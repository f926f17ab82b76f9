// POSIX: SO_REUSEADDR, so that connections of an earlier run still in
// TIME_WAIT do not keep a restarted server from its port.
#include "listen_socket.hpp"

#include <sys/socket.h>

namespace vantrel {

void prepare_listening_socket(std::intptr_t socket) {
  const int on = 1;
  ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

}  // namespace vantrel
