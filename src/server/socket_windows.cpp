// The server's sockets on Windows: handles marked not inheritable, and the
// port claimed with SO_EXCLUSIVEADDRUSE.
#include <winsock2.h>
#include <windows.h>

#include <utility>

#include "server/socket.h"

namespace kolvane::server {

using boost::asio::ip::tcp;
using boost::system::error_code;

namespace {

void keepFromChildren(SOCKET socket) {
  SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

error_code prepareListener(tcp::acceptor& acceptor) {
  // Without this another process could bind the same port beside us.
  BOOL yes = TRUE;
  setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&yes), sizeof yes);
  keepFromChildren(acceptor.native_handle());
  return {};
}

void acceptConnection(tcp::acceptor& acceptor, Taken taken) {
  acceptor.async_accept([taken = std::move(taken)](error_code ec, tcp::socket socket) {
    if (!ec) keepFromChildren(socket.native_handle());
    taken(ec, std::move(socket));
  });
}

}  // namespace kolvane::server
