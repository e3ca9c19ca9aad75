/*
 * Checks how placement matrices, component instances and boxes are read from hand-written bytes.
 * Two 16-bit masks decide for each matrix element whether it is 1, 0, -1 or a stored double, so
 * the length of a matrix varies, and with it the position of the fields behind it. The instance
 * test relies on this when it runs a whole segment and looks up the transforms by placement id.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "rm/INVRM_AcGeMatrix3dDriver.h"
#include "rm/INVRM_AmRxComponentInstanceDriver.h"
#include "rm/INVRM_BBoxDriver.h"
#include "rm/INVRM_DriverFactory.h"
#include "rm/INVRM_EntityLinkResolver.h"
#include "rm/INVRM_SegmentReader.h"
#include "testsupport/INVTest_SegmentWriter.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<std::uint8_t>;
using W = INVTest_SegmentWriter;

// Bit k stands for row k / 4 and column k % 4, so bits 0, 5, 10 and 15 are the diagonal. Set here
// alone, a bit means 1.0.
constexpr std::uint16_t kIdentityFirst = (1 << 0) | (1 << 5) | (1 << 10) | (1 << 15);
// A bit set only in the second mask means 0.0. The cast is needed because ~ works on int and would
// leave the upper bits set.
constexpr std::uint16_t kIdentitySecond = static_cast<std::uint16_t>(~kIdentityFirst);

Bytes Masks(std::uint16_t first, std::uint16_t second, bool marker) {
  Bytes out;
  // The optional marker puts 4 bytes before the masks; it counts as a marker only when the second
  // half is 0.
  if (marker) {
    W::U16(out, 0x0203);
    W::U16(out, 0);
  }
  W::U16(out, first);
  W::U16(out, second);
  return out;
}

struct Decoded {
  double m[16];
  std::size_t consumed;
};

Decoded Decode(const Bytes& bytes) {
  INVRM_EntityLinkResolver resolver;
  INVRM_EntityDriverContext context{&resolver, 2020};
  INVRM_AcGeMatrix3dDriver driver;
  INVSchema_EntityPtr entity = driver.CreateEntity();
  Base_ByteView view(bytes.data(), bytes.size());
  driver.Paste(view, entity, context);
  const auto& matrix = static_cast<INVSchema_AcGeMatrix3d&>(*entity).Matrix;
  EXPECT_EQ(matrix.Rows(), 4u);
  EXPECT_EQ(matrix.Columns(), 4u);
  Decoded out;
  // Stored row by row, so m[3], m[7] and m[11] are the last column.
  for (int k = 0; k < 16; ++k) out.m[k] = matrix(k / 4, k % 4);
  out.consumed = bytes.size() - view.Remaining();
  return out;
}

TEST(INVRM_GeometryRecordsTest, MatrixMasks) {
  for (bool marker : {false, true}) {
    const Decoded identity = Decode(Masks(kIdentityFirst, kIdentitySecond, marker));
    EXPECT_EQ(identity.consumed, marker ? 8u : 4u);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(identity.m[k], k % 5 == 0 ? 1.0 : 0.0) << k;

    // With no bit set in either mask all 16 elements are stored: 4 + 128 = 132 bytes, or 136 with
    // the marker.
    Bytes all = Masks(0, 0, marker);
    // Values of tiny size are read as 0: 5e-7 is dropped while 1e-6 stays.
    const double stored[16] = {5e-7, 1e-6, -0.0, -5e-7, 2.5, -3.0, 1e-300, 7.0, 0, 0, 0, 0, 0, 0, 0, 1.0};
    for (double v : stored) W::F64(all, v);
    const Decoded full = Decode(all);
    EXPECT_EQ(full.consumed, marker ? 136u : 132u);
    EXPECT_EQ(full.m[0], 0.0);
    EXPECT_EQ(full.m[1], 1e-6);
    // -0.0 == 0.0 holds, so only the sign bit can show that the zero is positive.
    EXPECT_FALSE(std::signbit(full.m[2]));
    EXPECT_FALSE(std::signbit(full.m[3]));
    EXPECT_EQ(full.m[4], 2.5);
    EXPECT_EQ(full.m[5], -3.0);
    EXPECT_EQ(full.m[6], 0.0);
    EXPECT_EQ(full.m[15], 1.0);
  }
  // A mirrored x axis (both bits of element 0) and a translation (elements
  // 3, 7 and 11 stored).
  const std::uint16_t translation = (1 << 3) | (1 << 7) | (1 << 11);
  // Clearing bits 3, 7 and 11 leaves them unset in both masks, so three doubles follow: 4 + 24 =
  // 28 bytes.
  Bytes mirrored = Masks(kIdentityFirst, static_cast<std::uint16_t>(kIdentitySecond & ~translation) | 1, false);
  for (double v : {10.0, 20.0, 30.0}) W::F64(mirrored, v);
  const Decoded placed = Decode(mirrored);
  EXPECT_EQ(placed.consumed, 28u);
  EXPECT_EQ(placed.m[0], -1.0);
  EXPECT_EQ(placed.m[3], 10.0);
  EXPECT_EQ(placed.m[7], 20.0);
  EXPECT_EQ(placed.m[11], 30.0);
  EXPECT_EQ(placed.m[15], 1.0);
  // A marker not followed by 0 is the masks themselves.
  EXPECT_EQ(Decode([] { Bytes b = Masks(0x0203, 0xFFFF, false); return b; }()).consumed, 4u);
  // The masks announce 16 doubles, but the data ends after them.
  EXPECT_THROW(Decode(Masks(0, 0, false)), BaseError_UnexpectedFormat);
}

Bytes Instance(const Bytes& matrix, std::uint32_t placementId) {
  Bytes out;
  W::U32(out, 1);
  W::U16(out, 2);
  W::U32(out, 0x80000003u);  // a reference, dropped
  out.insert(out.end(), matrix.begin(), matrix.end());
  // Filler between matrix and placement id. As it is not 0, an id read too early would come out as
  // a wrong number.
  out.insert(out.end(), 104, 0x5A);
  W::U32(out, 0xFFFFFFFF);
  W::U32(out, 0xFFFFFFFF);
  W::U32(out, placementId);
  return out;
}

TEST(INVRM_GeometryRecordsTest, ComponentInstancesFillThePlacementTable) {
  Bytes longMatrix = Masks(0, 0, true);
  for (int k = 0; k < 16; ++k) W::F64(longMatrix, k == 3 ? 5.0 : (k % 5 == 0 ? 1.0 : 0.0));
  W writer;
  writer.Add(INVRM_DriverFactory::kAmRxComponentInstance, Instance(Masks(kIdentityFirst, kIdentitySecond, false), 7));
  // No driver handles this type, so the record is skipped and the fourth one added becomes
  // Entities[2].
  writer.Add(0x12345678u, Bytes(9, 0));
  writer.Add(INVRM_DriverFactory::kAmRxComponentInstance, Instance(longMatrix, 8));
  writer.Add(INVRM_DriverFactory::kAmRxComponentInstance, Instance(longMatrix, 7));  // replaces the first 7
  const Bytes m = writer.MSection(), b = writer.BSection();
  INVRM_AmRxSegment segment;
  Base_ByteView mView(m.data(), m.size()), bView(b.data(), b.size());
  INVRM_SegmentReader::ReadMSection(mView, segment);
  INVRM_SegmentReader(nullptr, 2020).ReadBSection(bView, segment);
  ASSERT_EQ(segment.Entities.size(), 3u);
  ASSERT_EQ(segment.Placements.size(), 2u);
  EXPECT_EQ(segment.Placements.at(8)->Matrix(0, 3), 5.0);
  EXPECT_EQ(segment.Placements.at(7)->Matrix(0, 3), 5.0);
  // Compares addresses: the table shares the transform of the instance and holds no copy.
  EXPECT_EQ(segment.Placements.at(7).get(),
            static_cast<INVSchema_AmRxComponentInstance&>(*segment.Entities[2]).Transform.get());
}

TEST(INVRM_GeometryRecordsTest, BoxCorners) {
  Bytes bytes;
  // The second corner is the smaller one on purpose: corners keep the stored order and are not
  // sorted.
  for (double v : {1.0, 2.0, 3.0, -4.0, -5.0, -6.0}) W::F64(bytes, v);
  INVRM_EntityLinkResolver resolver;
  INVRM_EntityDriverContext context{&resolver, 2020};
  INVRM_BBoxDriver driver;
  INVSchema_EntityPtr entity = driver.CreateEntity();
  Base_ByteView view(bytes.data(), bytes.size());
  driver.Paste(view, entity, context);
  const auto& box = static_cast<INVSchema_BBox&>(*entity);
  EXPECT_EQ(box.FirstCorner->Z, 3.0);
  EXPECT_EQ(box.SecondCorner->X, -4.0);
  EXPECT_EQ(view.Remaining(), 0u);
  // One byte less than the six doubles need.
  Base_ByteView cut(bytes.data(), 47);
  EXPECT_THROW(driver.Paste(cut, driver.CreateEntity(), context), BaseError_UnexpectedFormat);
}

}  // namespace
}  // namespace ferrox::internal
