// The server's sockets on Linux and other POSIX systems: close-on-exec
// descriptors, the connections' set by the accept itself. A connection
// that already waits is taken at once; the acceptor is waited on only when
// none does.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <boost/asio/post.hpp>

#include "server/socket.h"

namespace kolvane::server {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

error_code prepareListener(tcp::acceptor& acceptor) {
  ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
  error_code ec;
  acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  // accept4 must never block.
  acceptor.non_blocking(true, ec);
  return ec;
}

void acceptConnection(tcp::acceptor& acceptor, Taken taken) {
  // Close-on-exec from the start: a process started on another thread
  // meanwhile must not inherit the connection.
  int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    acceptor.async_wait(
        tcp::acceptor::wait_read, [&acceptor, taken = std::move(taken)](error_code ec) mutable {
          if (ec == asio::error::operation_aborted || !acceptor.is_open()) {
            return taken(asio::error::operation_aborted, tcp::socket(acceptor.get_executor()));
          }
          acceptConnection(acceptor, std::move(taken));
        });
    return;
  }
  error_code ec;
  tcp::socket socket(acceptor.get_executor());
  if (fd < 0) {
    ec.assign(errno, boost::system::system_category());
  } else {
    socket.assign(tcp::v4(), fd, ec);
    if (ec) {
      // Lost to us as surely as one the client gave up.
      ::close(fd);
      ec = asio::error::connection_aborted;
    }
  }
  asio::post(acceptor.get_executor(),
             [taken = std::move(taken), ec, socket = std::move(socket)]() mutable {
               taken(ec, std::move(socket));
             });
}

}  // namespace kolvane::server
