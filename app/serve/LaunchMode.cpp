#include "app/serve/LaunchMode.h"

#include <sys/socket.h>

#include <cstdlib>

bool StartedAsFastCgi() {
  int listening = 0;
  socklen_t length = sizeof listening;
  return getsockopt(0, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0;
}

bool StartedByWebServer() { return std::getenv("GATEWAY_INTERFACE") != nullptr || StartedAsFastCgi(); }
