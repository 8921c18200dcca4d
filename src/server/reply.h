// The replies every route writes: a page, a script module of the page, a
// JSON value, the acknowledgement
// `true`, and the plain-text errors, each with its own content type and
// header fields.
#pragma once

#include <string>
#include <string_view>

#include "server/http.h"

namespace kolvane::server {

// A page reply: text/html, no-store, SAMEORIGIN.
void page(Response& res, const std::string& text);
// A script module of the page: text/javascript with the page's own headers.
void script(Response& res, std::string_view text);
// A JSON reply: json is the text of one value (escaped as base/json.h
// writes it); a line feed is added.
void reply(Response& res, std::string json);
// The acknowledgement `true`.
void replyTrue(Response& res);
// A plain-text error reply: the message and a line feed.
void errorReply(Response& res, int status, std::string_view message);
// 404 "404 page not found".
void notFound(Response& res);

}  // namespace kolvane::server
