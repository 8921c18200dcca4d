#include "server/replies.h"

namespace kolvane::server {

void writeGoals(JsonWriter& out, const std::vector<calendar::Goal>& goals) {
  out.beginArray();
  for (const calendar::Goal& g : goals) {
    out.beginObject();
    out.key("label");
    out.string(g.label);
    out.key("date");
    out.string(g.date);
    out.key("hebrew");
    out.string(g.hebrew);
    out.endObject();
  }
  out.endArray();
}

}  // namespace kolvane::server
