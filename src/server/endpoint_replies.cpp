// The replies that several endpoints files share, each written a field a
// line in its key order.
#include "server/endpoint_replies.h"

#include "platform/platform.h"
#include "server/reply.h"

namespace kolvane::server {

void writeGoals(JsonWriter& out, const std::vector<calendar::Goal>& goals) {
  out.beginArray();
  for (const calendar::Goal& g : goals) {
    out.beginObject();
    out.member("label", g.label);
    out.member("date", g.date);
    out.member("hebrew", g.hebrew);
    out.endObject();
  }
  out.endArray();
}

void replySaved(Response& res, const std::string& path) {
  JsonWriter out;
  out.beginObject();
  out.member("name", platform::baseName(path));
  out.member("path", path);
  out.endObject();
  reply(res, out.take());
}

}  // namespace kolvane::server
