/*
 * Checks the owning wrapper with plain integers as resources and a list that records what was
 * closed and in which order. Both tests share that list, so each clears it first.
 */
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "shared/UniqueResource.h"

namespace {

std::vector<int> closed;

struct FakeTraits {
  using Type = int;
  static int None() noexcept { return -1; }
  // -1 stands for nothing owned, so the tests use positive numbers as resources.
  static bool IsNone(int v) noexcept { return v == -1; }
  static void Close(int v) noexcept { closed.push_back(v); }
};
using Owner = UniqueResource<FakeTraits>;

static_assert(!std::is_copy_constructible_v<Owner> && !std::is_copy_assignable_v<Owner>);
static_assert(std::is_nothrow_move_constructible_v<Owner> && std::is_nothrow_move_assignable_v<Owner>);

TEST(UniqueResource, ClosesOnceAndMovesOwnership) {
  closed.clear();
  {
    Owner a(1);
    Owner b(std::move(a));
    EXPECT_FALSE(a.Valid());
    EXPECT_EQ(b.Get(), 1);
    Owner c(2);
    c = std::move(b);  // closes 2, takes 1
    EXPECT_EQ(closed, std::vector<int>{2});
    Owner& same = c;  // through a reference, as real self-moves happen
    c = std::move(same);  // self-move keeps it
    EXPECT_EQ(c.Get(), 1);
    Owner none;
    EXPECT_FALSE(none);
  }
  // 2 was closed when c took over 1, and 1 at the end of the block; the moved-from owners add
  // nothing.
  EXPECT_EQ(closed, (std::vector<int>{2, 1}));
}

TEST(UniqueResource, ReleaseResetAndPut) {
  closed.clear();
  Owner a(3);
  // Released without closing, so 3 is missing from the final list.
  EXPECT_EQ(a.Release(), 3);
  EXPECT_FALSE(a.Valid());
  a.Reset(4);
  a.Reset(5);
  *a.Put() = 6;  // Put closes 5 first
  EXPECT_EQ(a.Get(), 6);
  a.Reset();
  EXPECT_EQ(closed, (std::vector<int>{4, 5, 6}));
}

}  // namespace
