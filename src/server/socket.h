// What differs by system in the server's sockets: a port that no second
// process can share, and connections that no program the server starts
// inherits. socket_posix.cpp and socket_windows.cpp hold the two
// functions; the build takes the one for its system.
#pragma once

#include <functional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace kolvane::server {

// Sets up an open acceptor before it is bound: no child process inherits
// it, and its port is the process's own. On POSIX the address is reused
// (never SO_REUSEPORT, which would let a second process share the port)
// and the acceptor does not block; on Windows, where SO_REUSEADDR would
// let a second process in, the port is claimed exclusively. A port that
// cannot be claimed fails the bind that follows, not this.
boost::system::error_code prepareListener(boost::asio::ip::tcp::acceptor& acceptor);

// Takes the next connection from a listening acceptor, waiting for one if
// need be, and hands it to `taken` from the acceptor's executor (never from
// within this call) as a socket that no child process inherits, on POSIX
// not even for an instant. The error is operation_aborted when the
// acceptor closes, interrupted or connection_aborted when a connection was
// lost before it was taken, and anything else when the listener cannot
// take connections now (out of descriptors and the like).
using Taken = std::function<void(boost::system::error_code, boost::asio::ip::tcp::socket)>;
void acceptConnection(boost::asio::ip::tcp::acceptor& acceptor, Taken taken);

}  // namespace kolvane::server
