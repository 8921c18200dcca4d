// The HTTP server on Boost.Beast. Each connection is a Connection object
// that lives on the I/O thread and goes around one loop per request:
//
//   wait (idle deadline) -> head (head deadline) -> framing, admit -> body
//   (body deadline) -> run on the pool -> write -> wait again, or close
//
// A connection that leaves a body unread after its reply closes lingering:
// it stops sending and reads what still comes, for a bounded time and
// size, so that the client is not reset before it has read the reply.
//
// Only the pool task touches the request while a route runs; it posts the
// reply back to the I/O thread, which owns everything else here, so no
// lock is needed for the connection list.
//
// The listener takes one connection after another; how one is taken so
// that no child process inherits it is the system's part (socket.h).
#include "server/listener.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "server/pool.h"
#include "server/reply.h"
#include "server/socket.h"

namespace kolvane::server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::size_t kHeadLimit = 64 * 1024;
// What the connection's buffer may hold: a whole head, or a piece of a
// body on its way into the body's own text.
constexpr std::size_t kBufferLimit = kHeadLimit + 16 * 1024;
constexpr std::size_t kFirstRead = 16 * 1024;
constexpr std::chrono::seconds kIdleTime{5};
constexpr std::chrono::seconds kHeadTime{5};
constexpr std::chrono::seconds kWriteTime{60};
// Reading what a client still sends after a refusal.
constexpr std::chrono::seconds kLingerTime{5};
constexpr std::size_t kLingerBytes = 16u << 20;
constexpr std::size_t kMaxConnections = 128;
constexpr std::size_t kKeptWorkers = 2;
constexpr std::size_t kMaxWorkers = 64;

// The pace of body deadlines: 1 unless KOLVANE_BODY_PACE (a test hook)
// names a larger whole number, by which every body deadline is divided and
// the least rate multiplied.
unsigned bodyPace() {
  const char* given = std::getenv("KOLVANE_BODY_PACE");
  if (!given) return 1;
  const long pace = std::strtol(given, nullptr, 10);
  return pace > 1 && pace <= 1000 ? static_cast<unsigned>(pace) : 1;
}

}  // namespace

std::chrono::milliseconds bodyTime(std::size_t limit, unsigned pace) {
  using std::chrono::milliseconds;
  const milliseconds base = kBodyBaseTime;
  const double perByte = 1000.0 / static_cast<double>(kBodyLeastRate);
  return milliseconds(
      (base.count() + static_cast<std::int64_t>(static_cast<double>(limit) * perByte)) / pace);
}

class Connection;

struct HttpServer::Impl {
  const Router* router = nullptr;
  Pool pool{kKeptWorkers, kMaxWorkers};
  unsigned pace = bodyPace();
  std::size_t open = 0;
  // The connections that may be closed for a newer one, in the order they
  // became so: waiting for a request or reading its head, reading a body,
  // or lingering after a refusal. A connection whose route runs or whose
  // reply is on its way is not among them.
  std::list<Connection*> droppable;
  // Declared after what the connections touch: connections still held by
  // the I/O context end when it does.
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer acceptPause{io};

  void accept();
  void take(tcp::socket socket);
};

namespace {

bool identityEncoding(std::string_view coding) {
  return coding.empty() || beast::iequals(coding, "identity");
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether the head frames its message in a way this server reads the same
// as any other reader would: one Host; a transfer coding only when it is
// exactly "chunked" (the parser would take "xchunked" or "gzip, chunked"
// for a message without a body, and serve the body as the next request),
// and then without a Content-Length.
bool plainFraming(const http::request_parser<http::empty_body>::value_type& head) {
  if (head.count(http::field::host) > 1) return false;
  const std::size_t codings = head.count(http::field::transfer_encoding);
  if (codings == 0) return true;
  if (codings > 1 || head.count(http::field::content_length) > 0) return false;
  return beast::iequals(trimmed(head[http::field::transfer_encoding]), "chunked");
}

}  // namespace

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpServer::Impl& server, tcp::socket socket)
      : server_(server), stream_(std::move(socket)), buffer_(kBufferLimit) {
    ++server_.open;
  }
  ~Connection() {
    stopDroppable();
    if (counted_) --server_.open;
  }

  void start() { waitForRequest(); }

  // Closes the connection at once; its pending operation ends with an
  // error and lets go of the object.
  void drop() {
    stopDroppable();
    if (counted_) {
      counted_ = false;
      --server_.open;
    }
    beast::error_code ec;
    stream_.socket().close(ec);
  }

 private:
  void startDroppable() {
    if (droppable_) return;
    droppableAt_ = server_.droppable.insert(server_.droppable.end(), this);
    droppable_ = true;
  }
  void stopDroppable() {
    if (!droppable_) return;
    server_.droppable.erase(droppableAt_);
    droppable_ = false;
  }

  void waitForRequest() {
    startDroppable();
    if (buffer_.size() > 0) {  // the next request is already here
      readHead();
      return;
    }
    stream_.expires_after(kIdleTime);
    stream_.async_read_some(buffer_.prepare(kFirstRead),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              self->readHead();
                            });
  }

  void readHead() {
    stream_.expires_after(kHeadTime);
    head_.emplace();
    head_->header_limit(kHeadLimit);
    // The body's size is judged after admission, against the route's limit.
    head_->body_limit(boost::none);
    http::async_read_header(
        stream_, buffer_, *head_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHead(ec); });
  }

  void onHead(beast::error_code ec) {
    stopDroppable();
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      return refuseHead(431, "request head too large");
    }
    if (ec && ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message) {
      return refuseHead(400, "bad request");
    }
    if (ec) return close();

    const auto& head = head_->get();
    version_ = head.version();
    if (!plainFraming(head)) return refuseHead(400, "bad request");
    request_ = Request{};
    request_.method = std::string(head.method_string());
    std::string_view target = head.target();
    std::size_t mark = target.find('?');
    request_.path = std::string(target.substr(0, mark));
    if (mark != std::string_view::npos) request_.query = std::string(target.substr(mark + 1));
    request_.host = std::string(head[http::field::host]);
    request_.token = std::string(head["X-Token"]);
    keepAlive_ = head.keep_alive();
    const bool hasBody = !head_->is_done();

    Response refusal;
    route_ = server_.router->admit(request_, refusal);
    if (!route_) {
      if (hasBody) leaveBody();
      return write(std::move(refusal));
    }
    // An open route takes no body, not even an empty chunked one.
    if (!route_->guarded && (hasBody || head.count(http::field::transfer_encoding) > 0)) {
      return refuseHead(400, "bad request");
    }
    if (!hasBody) return runRoute();

    auto length = head_->content_length();
    if (!identityEncoding(head[http::field::content_encoding]) ||
        (length && *length > route_->bodyLimit)) {
      return refuseBody();
    }
    const bool expectContinue = beast::iequals(head[http::field::expect], "100-continue");
    body_.emplace(std::move(*head_));
    head_.reset();
    body_->body_limit(route_->bodyLimit);
    // A body on its way holds no more than a waiting connection does.
    startDroppable();
    if (expectContinue) {
      auto interim =
          std::make_shared<http::response<http::empty_body>>(http::status::continue_, version_);
      stream_.expires_after(kWriteTime);
      http::async_write(stream_, *interim,
                        [self = shared_from_this(), interim](beast::error_code ec, std::size_t) {
                          if (ec) return self->close();
                          self->readBody();
                        });
      return;
    }
    readBody();
  }

  void readBody() {
    stream_.expires_after(bodyTime(route_->bodyLimit, server_.pace));
    http::async_read(
        stream_, buffer_, *body_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
  }

  void onBody(beast::error_code ec) {
    stopDroppable();
    if (ec == http::error::body_limit) return refuseBody();
    if (ec) return close();
    request_.body = std::move(body_->get().body());
    body_.reset();
    runRoute();
  }

  // The route runs without its body; the connection ends after the reply,
  // since the rest of the body is still on its way.
  void refuseBody() {
    head_.reset();
    body_.reset();
    request_.body.clear();
    request_.bodyRefused = true;
    leaveBody();
    runRoute();
  }

  // A reply from the head alone to a request whose head or body is not
  // read to its end.
  void refuseHead(int status, std::string_view message) {
    head_.reset();
    leaveBody();
    writeError(status, message);
  }

  // What follows the head is not read: the connection ends after the reply,
  // lingering.
  void leaveBody() {
    keepAlive_ = false;
    linger_ = true;
  }

  void runRoute() {
    if (route_->quick) {
      Response res;
      server_.router->run(*route_, request_, res);
      return write(std::move(res));
    }
    server_.pool.enqueue(
        [self = shared_from_this(), route = route_, request = std::move(request_)]() mutable {
          Response res;
          self->server_.router->run(*route, request, res);
          auto executor = self->stream_.get_executor();
          // The posted task holds the only reference from here on, so the
          // connection always ends on the I/O thread.
          asio::post(executor, [self = std::move(self), res = std::move(res)]() mutable {
            self->write(std::move(res));
          });
        });
  }

  void writeError(int status, std::string_view message) {
    Response res;
    errorReply(res, status, message);
    write(std::move(res));
  }

  void write(Response res) {
    auto reply = std::make_shared<http::response<http::string_body>>();
    reply->version(version_);
    reply->result(static_cast<unsigned>(res.status));
    if (!res.contentType.empty()) reply->set(http::field::content_type, res.contentType);
    for (const auto& [name, value] : res.headers) reply->set(name, value);
    reply->body() = std::move(res.body);
    reply->keep_alive(keepAlive_);
    reply->prepare_payload();
    stream_.expires_after(kWriteTime);
    http::async_write(stream_, *reply,
                      [self = shared_from_this(), reply](beast::error_code ec, std::size_t) {
                        if (ec) return self->close();
                        if (self->linger_) return self->linger();
                        if (!self->keepAlive_) return self->close();
                        self->waitForRequest();
                      });
  }

  // Stops sending and reads and discards what the client still sends,
  // until it closes, kLingerBytes have come or kLingerTime has passed.
  void linger() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return close();
    buffer_.consume(buffer_.size());
    lingerLeft_ = kLingerBytes;
    startDroppable();
    stream_.expires_after(kLingerTime);
    discard();
  }
  void discard() {
    stream_.async_read_some(buffer_.prepare(kFirstRead),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec || n >= self->lingerLeft_) return self->close();
                              self->lingerLeft_ -= n;
                              self->discard();
                            });
  }

  void close() {
    stopDroppable();
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

  HttpServer::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> head_;
  std::optional<http::request_parser<http::string_body>> body_;
  Request request_;
  const Route* route_ = nullptr;
  unsigned version_ = 11;
  bool keepAlive_ = false;
  bool linger_ = false;
  std::size_t lingerLeft_ = 0;
  bool counted_ = true;
  bool droppable_ = false;
  std::list<Connection*>::iterator droppableAt_;
};

void HttpServer::Impl::accept() {
  acceptConnection(acceptor, [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec == asio::error::interrupted || ec == asio::error::connection_aborted) return accept();
    if (ec) {
      // Out of descriptors or the like: try again shortly rather than spin.
      acceptPause.expires_after(std::chrono::milliseconds(100));
      acceptPause.async_wait([this](beast::error_code e) {
        if (!e) accept();
      });
      return;
    }
    take(std::move(socket));
    accept();
  });
}

void HttpServer::Impl::take(tcp::socket socket) {
  if (open >= kMaxConnections) {
    if (droppable.empty()) {
      beast::error_code ec;
      socket.close(ec);
      return;
    }
    droppable.front()->drop();
  }
  beast::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  // Room for a whole large reply (a long plan's is about 750 kB), so it
  // leaves in one write instead of waiting for the socket again and again.
  socket.set_option(asio::socket_base::send_buffer_size(1 << 20), ec);
  std::make_shared<Connection>(*this, std::move(socket))->start();
}

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {}

HttpServer::~HttpServer() {
  stop();
  impl_->pool.shutdown();
}

bool HttpServer::claim(const char* host, int port) {
  beast::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address(host, ec), static_cast<unsigned short>(port));
  if (ec) return false;
  tcp::acceptor& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (ec) return false;
  ec = prepareListener(acceptor);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    acceptor.close(ignored);
    return false;
  }
  return true;
}

int HttpServer::port() const {
  beast::error_code ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

void HttpServer::serve(const Router& router) {
  impl_->router = &router;
  impl_->accept();
  // A handler that throws on this thread (out of memory while a body
  // grows) loses its connection; the others are served on.
  while (true) {
    try {
      impl_->io.run();
      return;
    } catch (...) {
    }
  }
}

void HttpServer::stop() { impl_->io.stop(); }

}  // namespace kolvane::server
