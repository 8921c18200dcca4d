#include "server/listener.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include "server/frame.h"
#include "server/pool.h"

namespace kolvane::server {

namespace {
constexpr std::size_t kKeptWorkers = 8;
constexpr std::size_t kMaxWorkers = 128;
// Bodies beyond this are refused by the library itself (413); up to it the
// endpoints apply their own limits and messages.
constexpr std::size_t kMaxPayload = 4 * kPlanBodyLimit;
}  // namespace

void configure(httplib::Server& server) {
  server.new_task_queue = [] { return new Pool(kKeptWorkers, kMaxWorkers); };
  server.set_read_timeout(5, 0);
  server.set_keep_alive_timeout(5);
  server.set_keep_alive_max_count(1000);
  server.set_payload_max_length(kMaxPayload);
  server.set_tcp_nodelay(true);
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
#ifdef _WIN32
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&yes), sizeof yes);
#else
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  });
}

bool claimPort(HttpServer& server) {
  if (!server.bind_to_port(kListenHost, kPort)) return false;
  ::listen(server.listenSocket(), SOMAXCONN);
  return true;
}

}  // namespace kolvane::server
