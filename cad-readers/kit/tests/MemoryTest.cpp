// The kit's allocator, counted objects and handles.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "kit/Base/Base_Allocator.h"
#include "kit/Base/Base_Handle.h"
#include "kit/Base/Base_HandleHash.h"
#include "kit/Base/Base_HandledObject.h"

namespace ferrox_memory_test {

using namespace ferrox;

// Exercises the kit's memory layer from the bottom up: raw allocation, the allocator inside
// standard containers, counted objects, then handles that share them. Counted and Destroyed report
// through an int owned by the test, so an object's end can be checked after it is gone. A Counted
// may live on the stack because its Delete frees nothing, whereas a Destroyed must come from new.
TEST(FerroxAllocator, ServesStandardContainersAndStrings) {
  std::vector<double, Base_Allocator<double>> values;
  for (int i = 0; i < 1000; ++i) {
    values.push_back(i * 0.5);
  }
  EXPECT_EQ(values[999], 499.5);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % 16, 0u);

  using KitString = std::basic_string<char, std::char_traits<char>, Base_Allocator<char>>;
  const char* longText = "a string longer than the small-string buffer of the library";
  KitString text(longText);
  // Appending the string to itself makes it grow while its own buffer is the source, so the old
  // block must stay readable until the copy is done.
  text += text;
  EXPECT_EQ(text.size(), 2 * std::char_traits<char>::length(longText));
  EXPECT_EQ(text.substr(text.size() / 2), longText);

  // The allocator is rebound to the type of the shared block, so it has to convert between element
  // types.
  auto shared = std::allocate_shared<std::vector<int>>(Base_Allocator<std::vector<int>>(), 3, 7);
  EXPECT_EQ((*shared)[2], 7);
}

TEST(FerroxAllocator, SizeZeroGivesDistinctPointersAndAlignment) {
  void* a = ferrox_malloc(0);
  void* b = ferrox_malloc(0);
  EXPECT_NE(a, nullptr);
  // Two live requests of size zero must not share an address, and each is freed like any other
  // block.
  EXPECT_NE(a, b);
  for (std::size_t size : {1u, 3u, 17u, 4096u}) {
    void* p = ferrox_malloc(size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << size;
    ferrox_free(p);
  }
  ferrox_free(a);
  ferrox_free(b);
  ferrox_free(nullptr);
}

TEST(FerroxAllocator, RefusedAllocationThrowsBadAlloc) {
  EXPECT_THROW(ferrox_malloc(std::numeric_limits<std::size_t>::max()), std::bad_alloc);
  // The first size above PTRDIFF_MAX, where differences between pointers into the block could no
  // longer be represented.
  EXPECT_THROW(ferrox_malloc(static_cast<std::size_t>(PTRDIFF_MAX) + 1), std::bad_alloc);
  Base_Allocator<std::uint64_t> allocator;
  // A quarter of the largest size_t times 8 bytes does not fit in size_t, so the multiplication
  // must not be allowed to wrap.
  EXPECT_THROW(allocator.allocate(std::numeric_limits<std::size_t>::max() / 4), std::bad_alloc);
  std::vector<double, Base_Allocator<double>> values;
  // The exception type is left open: the vector may refuse the length itself before it asks the
  // allocator.
  EXPECT_ANY_THROW(values.reserve(std::numeric_limits<std::size_t>::max() / 4));
}

// Records its own deletion instead of freeing (the test owns the storage).
class Counted : public Base_HandledObject {
public:
  explicit Counted(int* deletions) : myDeletions(deletions) {}
  void Delete() override { ++*myDeletions; }

private:
  int* myDeletions;
};

// Destroyed the default way: destructor, then the kit's free.
class Destroyed : public Base_HandledObject {
public:
  explicit Destroyed(int* destructions) : myDestructions(destructions) {}
  ~Destroyed() override { ++*myDestructions; }

private:
  int* myDestructions;
};

TEST(FerroxHandledObject, CountStartsAtZeroAndDeleteRunsAtZero) {
  int deletions = 0;
  Counted object(&deletions);
  EXPECT_EQ(object.RefCount(), 0u);
  {
    boost::intrusive_ptr<Counted> first(&object);
    EXPECT_EQ(object.RefCount(), 1u);
    boost::intrusive_ptr<Counted> second = first;
    EXPECT_EQ(object.RefCount(), 2u);
    Counted copy(object);
    // Copying an object does not copy its count, since no pointer refers to the copy yet. The copy
    // is never counted up either, so it adds nothing to `deletions`.
    EXPECT_EQ(copy.RefCount(), 0u);
  }
  EXPECT_EQ(object.RefCount(), 0u);
  EXPECT_EQ(deletions, 1);
}

TEST(FerroxHandledObject, DefaultDeleteDestroysAndFrees) {
  int destructions = 0;
  {
    boost::intrusive_ptr<Base_HandledObject> object(new Destroyed(&destructions));
    EXPECT_EQ(object->RefCount(), 1u);
    EXPECT_NE(dynamic_cast<Destroyed*>(object.get()), nullptr);
  }
  EXPECT_EQ(destructions, 1);
}

TEST(FerroxHandle, CopiesShareAndCompareByIdentity) {
  int destructions = 0;
  Base_Handle empty;
  EXPECT_TRUE(empty.IsNull());
  // This raw pointer is only for reading the count and is valid just as long as some handle refers
  // to the object.
  auto* object = new Destroyed(&destructions);
  Base_Handle a(object);
  EXPECT_FALSE(a.IsNull());
  EXPECT_EQ(object->RefCount(), 1u);
  {
    Base_Handle b = a;
    EXPECT_EQ(object->RefCount(), 2u);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(Base_HandleHash()(a), Base_HandleHash()(b));
    Base_Handle& alias = b;
    b = alias;  // assigning a handle to itself keeps the reference
    EXPECT_EQ(object->RefCount(), 2u);
    Base_Handle moved = std::move(b);
    EXPECT_TRUE(b.IsNull());
    // The move hands over b's reference without changing the count: `a` and `moved` make two.
    EXPECT_EQ(object->RefCount(), 2u);
  }
  EXPECT_EQ(object->RefCount(), 1u);
  Base_Handle other(new Destroyed(&destructions));
  EXPECT_FALSE(a == other);
  std::unordered_set<Base_Handle, Base_HandleHash> set{a, a, other};
  EXPECT_EQ(set.size(), 2u);
  // The set's references have to go first, or the assignment below would not release the last one.
  set.clear();
  // `a` held the last reference to the first object, which is destroyed here. Both handles now
  // share the second, which goes with the last Nullify.
  a = other;
  EXPECT_EQ(destructions, 1);
  other.Nullify();
  a.Nullify();
  EXPECT_EQ(destructions, 2);
}

}  // namespace ferrox_memory_test
