#include "base/json.h"

#include <gtest/gtest.h>

namespace kolvane {
namespace {

TEST(Json, Placeholder) { EXPECT_EQ(validUtf8("a"), "a"); }

}  // namespace
}  // namespace kolvane
