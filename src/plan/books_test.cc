#include "plan/books.h"

#include <gtest/gtest.h>

namespace kolvane::plan {
namespace {

TEST(Books, CatalogSizes) {
  EXPECT_EQ(bavliCatalog().size(), 40u);
  EXPECT_EQ(mishnahCatalog().size(), 63u);
}

}  // namespace
}  // namespace kolvane::plan
