// The HTTP server on Boost.Beast. Each connection is a Connection object
// that lives on the I/O thread and goes around one loop per request:
//
//   wait (idle deadline) -> head (head deadline) -> admit -> body -> run on
//   the pool -> write -> wait again, or close
//
// Only the pool task touches the request while a route runs; it posts the
// reply back to the I/O thread, which owns everything else here, so no
// lock is needed for the connection list.
//
// The listener takes one connection after another; how one is taken so
// that no child process inherits it is the system's part (socket.h).
#include "server/listener.h"

#include <chrono>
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
constexpr std::chrono::seconds kBodyTime{10};
constexpr std::chrono::seconds kWriteTime{60};
constexpr std::size_t kMaxConnections = 128;
constexpr std::size_t kKeptWorkers = 2;
constexpr std::size_t kMaxWorkers = 64;

}  // namespace

class Connection;

struct HttpServer::Impl {
  const Router* router = nullptr;
  Pool pool{kKeptWorkers, kMaxWorkers};
  std::size_t open = 0;
  // Connections waiting for a request, longest waiting first.
  std::list<Connection*> waiting;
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

}  // namespace

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpServer::Impl& server, tcp::socket socket)
      : server_(server), stream_(std::move(socket)), buffer_(kBufferLimit) {
    ++server_.open;
  }
  ~Connection() {
    stopWaiting();
    if (counted_) --server_.open;
  }

  void start() { waitForRequest(); }

  // Closes the connection at once; its pending operation ends with an
  // error and lets go of the object.
  void drop() {
    stopWaiting();
    if (counted_) {
      counted_ = false;
      --server_.open;
    }
    beast::error_code ec;
    stream_.socket().close(ec);
  }

 private:
  void startWaiting() {
    if (waiting_) return;
    waitingAt_ = server_.waiting.insert(server_.waiting.end(), this);
    waiting_ = true;
  }
  void stopWaiting() {
    if (!waiting_) return;
    server_.waiting.erase(waitingAt_);
    waiting_ = false;
  }

  void waitForRequest() {
    startWaiting();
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
    stopWaiting();
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      keepAlive_ = false;
      return writeError(431, "request head too large");
    }
    if (ec && ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message) {
      keepAlive_ = false;
      return writeError(400, "bad request");
    }
    if (ec) return close();

    const auto& head = head_->get();
    request_ = Request{};
    request_.method = std::string(head.method_string());
    std::string_view target = head.target();
    std::size_t mark = target.find('?');
    request_.path = std::string(target.substr(0, mark));
    if (mark != std::string_view::npos) request_.query = std::string(target.substr(mark + 1));
    request_.host = std::string(head[http::field::host]);
    request_.token = std::string(head["X-Token"]);
    version_ = head.version();
    keepAlive_ = head.keep_alive();
    const bool hasBody = !head_->is_done();

    Response refusal;
    route_ = server_.router->admit(request_, refusal);
    if (!route_) {
      if (hasBody) keepAlive_ = false;  // the body is left unread
      return write(std::move(refusal));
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
    stream_.expires_after(kBodyTime);
    http::async_read(
        stream_, buffer_, *body_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
  }

  void onBody(beast::error_code ec) {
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
    keepAlive_ = false;
    runRoute();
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
                        if (!self->keepAlive_) return self->close();
                        self->waitForRequest();
                      });
  }

  void close() {
    stopWaiting();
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
  bool counted_ = true;
  bool waiting_ = false;
  std::list<Connection*>::iterator waitingAt_;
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
    if (waiting.empty()) {
      beast::error_code ec;
      socket.close(ec);
      return;
    }
    waiting.front()->drop();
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
  impl_->io.run();
}

void HttpServer::stop() { impl_->io.stop(); }

}  // namespace kolvane::server
