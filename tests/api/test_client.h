// A small HTTP client for the tests and benchmarks that talk to the real
// server over loopback: one kept-alive connection, requests sent as given,
// every exchange under a deadline.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace kolvane::testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Reply {
  int status = 0;
  std::string body;
  Headers headers;

  // The first header field of that name (any letter case), or empty.
  std::string header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
      if (boost::beast::iequals(k, name)) return v;
    }
    return "";
  }
};

class Client {
 public:
  explicit Client(int port = 47828) : port_(port) {}

  void timeout(std::chrono::milliseconds limit) { limit_ = limit; }

  // Sends the request as given: Host is 127.0.0.1:47828 unless headers name
  // one, and Content-Length is computed unless headers give a length or a
  // transfer coding. Nothing when the exchange fails or runs out of time.
  std::optional<Reply> send(const std::string& method, const std::string& target,
                            const Headers& headers, const std::string& body = "") {
    namespace http = boost::beast::http;
    http::request<http::string_body> req;
    req.method_string(method);
    req.target(target);
    req.version(11);
    bool host = false, framed = false;
    for (const auto& [k, v] : headers) {
      host |= boost::beast::iequals(k, "Host");
      framed |= boost::beast::iequals(k, "Content-Length") ||
                boost::beast::iequals(k, "Transfer-Encoding");
      req.insert(k, v);
    }
    if (!host) req.set(http::field::host, "127.0.0.1:47828");
    req.body() = body;
    if (!framed) req.prepare_payload();
    // A kept connection the server has closed meanwhile is opened anew once.
    if (auto r = exchange(req, /*fresh=*/!stream_)) return r;
    return exchange(req, /*fresh=*/true);
  }

  std::optional<Reply> get(const std::string& target, const Headers& headers = {}) {
    return send("GET", target, headers);
  }
  std::optional<Reply> post(const std::string& target, const Headers& headers,
                            const std::string& body) {
    return send("POST", target, headers, body);
  }

 private:
  template <typename Request>
  std::optional<Reply> exchange(Request& req, bool fresh) {
    namespace asio = boost::asio;
    namespace beast = boost::beast;
    namespace http = beast::http;
    using tcp = asio::ip::tcp;
    io_.restart();
    if (fresh) {
      stream_.emplace(io_);
      buffer_.clear();
      stream_->expires_after(limit_);
      beast::error_code failed;
      stream_->async_connect(
          tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)),
          [&](beast::error_code ec) { failed = ec; });
      io_.run();
      io_.restart();
      if (failed) {
        stream_.reset();
        return std::nullopt;
      }
    }
    http::response_parser<http::string_body> parser;
    parser.body_limit(256u << 20);
    beast::error_code failed;
    stream_->expires_after(limit_);
    http::async_write(*stream_, req, [&](beast::error_code ec, std::size_t) {
      failed = ec;
      if (ec) return;
      http::async_read(*stream_, buffer_, parser,
                       [&](beast::error_code e, std::size_t) { failed = e; });
    });
    io_.run();
    if (failed) {
      stream_.reset();
      return std::nullopt;
    }
    auto& res = parser.get();
    Reply reply;
    reply.status = static_cast<int>(res.result_int());
    for (const auto& field : res) {
      reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    reply.body = std::move(res.body());
    if (!res.keep_alive()) stream_.reset();
    return reply;
  }

  int port_;
  std::chrono::milliseconds limit_{30000};
  boost::asio::io_context io_;
  std::optional<boost::beast::tcp_stream> stream_;
  boost::beast::flat_buffer buffer_;
};

}  // namespace kolvane::testing
