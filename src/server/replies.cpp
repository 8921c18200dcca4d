/*
 * Writes goals as one JSON array in the order given; an empty list still gives an empty array.
 */
#include "server/replies.h"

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

}  // namespace kolvane::server
