// Byte views, two-dimensional arrays and the entity store.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <limits>
#include <string>

#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "kit/Base/Base_Array2D.h"
#include "kit/Base/Base_ByteView.h"
#include "kit/Base/Base_FileModelV2.h"
#include "kit/Base/Base_HandledObject.h"

namespace ferrox_byte_view_test {

using namespace ferrox;

TEST(FerroxByteView, GetStringWithCount) {
  // Eleven bytes, so the counts 11 and 12 lie on either side of the end.
  const std::string data = "CATProdCont";
  const struct {
    std::size_t count;
    bool succeeds;
    const char* result;
  } cases[] = {
      {0, true, ""},
      {3, true, "CAT"},
      {11, true, "CATProdCont"},  // exactly to the end
      {12, false, ""},            // one past the end
      {std::numeric_limits<std::size_t>::max(), false, ""},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh view because a successful read advances the cursor.
    Base_ByteView view(data.data(), data.size());
    const Base_ByteView before = view;
    if (c.succeeds) {
      EXPECT_EQ(view.GetString(c.count), c.result) << c.count;
      EXPECT_EQ(view.Remaining(), data.size() - c.count);
    } else {
      try {
        // Caught by hand because the message is checked too. The largest size_t is among the
        // counts since adding it to a cursor would wrap around; a bound has to be compared with
        // the bytes remaining.
        view.GetString(c.count);
        ADD_FAILURE() << c.count << " bytes read from " << data.size();
      } catch (const BaseError_UnexpectedFormat& error) {
        EXPECT_STREQ(error.what(), "unexpected end of data");
      }
      // A refused read must consume nothing, so that a caller can still go on from the same place.
      EXPECT_EQ(view.cursor, before.cursor);
      EXPECT_EQ(view.end, before.end);
    }
  }
}

TEST(FerroxByteView, GetStringUpToNul) {
  // The length is passed because the literal holds NULs, at which the constructor would otherwise
  // stop: 11 + 1 + 7 + 1 + 4 = 24.
  const std::string data("CATProdCont\0CATPart\0tail", 24);
  Base_ByteView view(data.data(), data.size());
  EXPECT_EQ(view.GetString(), "CATProdCont");
  // The NUL is consumed but not returned: 24 - (11 + 1) = 12.
  EXPECT_EQ(view.Remaining(), 12u);
  EXPECT_EQ(view.GetString(), "CATPart");
  // AsString takes whatever remains and needs no terminator.
  EXPECT_EQ(view.AsString(), "tail");
  // No NUL before the end: refused, the view unchanged.
  const Base_ByteView before = view;
  EXPECT_THROW(view.GetString(), BaseError_UnexpectedFormat);
  EXPECT_EQ(view.cursor, before.cursor);
  EXPECT_EQ(view.AsString(), "tail");
  // An empty string, and an empty view.
  const std::string nul(1, '\0');
  Base_ByteView one(nul.data(), nul.size());
  EXPECT_EQ(one.GetString(), "");
  // The lone NUL was consumed although the string is empty, so the next call finds no terminator
  // and throws.
  EXPECT_EQ(one.Remaining(), 0u);
  EXPECT_THROW(one.GetString(), BaseError_UnexpectedFormat);
  Base_ByteView empty;
  EXPECT_EQ(empty.Remaining(), 0u);
  EXPECT_EQ(empty.AsString(), "");
  EXPECT_THROW(empty.GetString(1), BaseError_UnexpectedFormat);
}

TEST(FerroxByteView, CopiesAdvanceOnTheirOwnAndAsStringStays) {
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
  Base_ByteView view(bytes, sizeof(bytes));
  Base_ByteView copy = view;
  copy.cursor += 2;  // readers advance the cursor directly
  EXPECT_EQ(copy.Remaining(), 3u);
  EXPECT_EQ(view.Remaining(), 5u);
  // AsString reads from the copy's own cursor and leaves it in place, hence the same count again
  // below.
  EXPECT_EQ(copy.AsString().size(), 3u);
  EXPECT_EQ(copy.Remaining(), 3u);
  ferrox::internal::Base_ByteView same = copy;  // the other spelling is the same class
  EXPECT_EQ(same.cursor, copy.cursor);
}

TEST(FerroxArray2D, RowMajorAndOverflowRefused) {
  Base_Array2D<double> grid;
  EXPECT_TRUE(grid.IsEmpty());
  grid.Resize(2, 3);
  EXPECT_EQ(grid.Rows(), 2u);
  EXPECT_EQ(grid.Columns(), 3u);
  for (std::size_t row = 0; row < 2; ++row) {
    for (std::size_t column = 0; column < 3; ++column) {
      // Resize hands out zeroed elements.
      EXPECT_EQ(grid(row, column), 0.0);
      grid(row, column) = static_cast<double>(10 * row + column);
    }
  }
  // Row-major: 1 * 3 + 1 = 4, and the value stored there is 10 * 1 + 1 = 11.
  EXPECT_EQ(grid.Data()[4], 11.0);  // row 1, column 1
  // With a 64-bit size_t, 2^33 * 2^33 = 2^66 wraps to 0 and would pass for an empty array. The
  // next product wraps to a large nonzero value, so testing for zero alone would not do.
  const std::size_t huge = std::size_t(1) << 33;
  EXPECT_THROW(grid.Resize(huge, huge), BaseError_UnexpectedFormat);
  EXPECT_THROW(grid.Resize(std::numeric_limits<std::size_t>::max(), 2), BaseError_UnexpectedFormat);
  // A refused size leaves the array as it was.
  EXPECT_EQ(grid.Rows(), 2u);
  EXPECT_EQ(grid(1, 2), 12.0);
  grid.Resize(0, 5);
  EXPECT_TRUE(grid.IsEmpty());
}

// A minimal entity for the store: Register calls SetId on what it accepts, and the reference count
// comes from the base class.
class Entity : public Base_HandledObject {
public:
  void SetId(unsigned long id) { myId = id; }
  unsigned long Id() const { return myId; }

private:
  unsigned long myId = 0;
};

TEST(FerroxFileModel, RegisterAndFind) {
  Base_FileModelV2<Entity, unsigned long> model;
  boost::intrusive_ptr<Entity> first(new Entity());
  boost::intrusive_ptr<Entity> second(new Entity());
  EXPECT_TRUE(model.Register(7, first));
  EXPECT_EQ(first->Id(), 7u);
  EXPECT_EQ(first->RefCount(), 2u);  // the store holds one
  EXPECT_FALSE(model.Register(0, second));  // id 0 is refused
  EXPECT_FALSE(model.Register(7, second));  // the first entity stays
  // The id is set only on acceptance, so two refusals leave the entity untouched.
  EXPECT_EQ(second->Id(), 0u);
  EXPECT_FALSE(model.Register(8, nullptr));
  EXPECT_EQ(model.Find(7), first.get());
  EXPECT_EQ(model.Find(8), nullptr);
  EXPECT_EQ(model.Find(0), nullptr);
  EXPECT_EQ(model.Size(), 1u);

  // The last map is used; the entities of the earlier ones stay held.
  model.AddMap();
  EXPECT_EQ(model.NumberOfMaps(), 2u);
  EXPECT_EQ(model.Find(7), nullptr);
  EXPECT_TRUE(model.Register(7, second));
  EXPECT_EQ(model.Find(7), second.get());
  // Still two: the earlier map keeps its reference although Find no longer reaches the entity.
  EXPECT_EQ(first->RefCount(), 2u);
  for (unsigned long id = 100; id < 5000; ++id) {
    ASSERT_TRUE(model.Register(id, boost::intrusive_ptr<Entity>(new Entity())));
  }
  EXPECT_EQ(model.Find(4999)->Id(), 4999u);
  // Ids below the largest held go in by search: between, before, and again.
  for (unsigned long id : {50ul, 60ul, 6000ul, 5500ul}) {
    // 50 lands between 7 and 100, 60 between 50 and 100, 6000 goes at the end, and 5500 then falls
    // between 4999 and 6000.
    EXPECT_TRUE(model.Register(id, boost::intrusive_ptr<Entity>(new Entity()))) << id;
  }
  // Duplicates are refused both in the middle and at the largest id.
  EXPECT_FALSE(model.Register(60, boost::intrusive_ptr<Entity>(new Entity())));
  EXPECT_FALSE(model.Register(6000, boost::intrusive_ptr<Entity>(new Entity())));
  for (unsigned long id : {7ul, 50ul, 60ul, 100ul, 5500ul, 6000ul}) {
    ASSERT_NE(model.Find(id), nullptr) << id;
    EXPECT_EQ(model.Find(id)->Id(), id);
  }
  // The loop added 100 to 4999, which is 4900; the five are 7, 50, 60, 5500 and 6000. The entity
  // in the earlier map is not counted.
  EXPECT_EQ(model.Size(), 4900u + 5u);
}

}  // namespace ferrox_byte_view_test
