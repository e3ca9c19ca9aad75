// Quality grid: parameters JSON, voxel lookup on the faces, the per-voxel
// values, reconfiguration rules and refused counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <json/json.h>

#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"
#include "TrackingFramework/Base/KRVQualityGrid.h"

using namespace KRV;

namespace {

// The origin is fixed at -1 on each axis, so grid(2, 2, 2) with the default size covers -1.0 up to
// but not including 1.0.
QualityGridParameters grid(int32_t x, int32_t y, int32_t z, double size = 1.0) {
  QualityGridParameters p;
  p.origin = {-1.0, -1.0, -1.0};
  p.voxelSize = {size, size, size};
  p.voxelCount = {x, y, z};
  return p;
}

LineControlPointCorrespondency at(double x, double y, double z, bool inlier) {
  LineControlPointCorrespondency c;
  c.setControlPoint(x, y, z);
  c.setInlier(inlier);
  return c;
}

// Each cell fills two consecutive floats, so cell i owns entries 2 * i and 2 * i + 1 and the
// buffer must hold twice the cell count.
std::vector<float> values(const QualityGrid& g) {
  std::vector<float> out(2 * g.cellCount());
  g.computeCellValues(out.data());
  return out;
}

}  // namespace

// The parser takes a vector either as an array or as an object with x, y and z, and this input
// mixes both. Writing gives the object form, which must parse back to the same counts.
TEST(QualityGrid, ParametersJson) {
  Json::Value json;
  json["origin"] = Json::Value(Json::arrayValue);
  for (double v : {1.0, 2.0, 3.0}) json["origin"].append(v);
  json["voxelSize"]["x"] = 0.5;
  json["voxelSize"]["y"] = 0.5;
  json["voxelSize"]["z"] = 0.25;
  json["voxelCount"] = Json::Value(Json::arrayValue);
  for (int v : {4, 5, 6}) json["voxelCount"].append(v);
  const QualityGridParameters p = parseQualityGridParameters(json);
  EXPECT_EQ(p.origin[2], 3.0);
  EXPECT_EQ(p.voxelSize[2], 0.25);
  EXPECT_EQ(p.voxelCount[1], 5);
  const Json::Value back = qualityGridParametersToJson(p);
  EXPECT_EQ(back["origin"]["y"].asDouble(), 2.0);
  EXPECT_EQ(back["voxelCount"]["z"].asInt(), 6);
  EXPECT_EQ(parseQualityGridParameters(back).voxelCount, p.voxelCount);
  Json::Value missing = json;
  missing.removeMember("voxelSize");
  EXPECT_THROW(parseQualityGridParameters(missing), JsonUtils::JsonParsingWrongType);
  Json::Value wrong = json;
  wrong["origin"] = "here";
  EXPECT_THROW(parseQualityGridParameters(wrong), JsonUtils::JsonParsingWrongType);
  // Counts the grid would refuse are refused when read already.
  Json::Value huge = json;
  // 2^21 * 2^21 * 2^22 is 2^64, which wraps to 0 in 64 bits, so checking only the final product
  // would let it pass. The JSON types are right here, hence ParameterException and not the
  // wrong-type error.
  huge["voxelCount"] = Json::Value(Json::arrayValue);
  for (int v : {1 << 21, 1 << 21, 1 << 22}) huge["voxelCount"].append(v);
  EXPECT_THROW(parseQualityGridParameters(huge), ParameterException);
}

TEST(QualityGrid, FacesValuesAndAnswer) {
  QualityGrid g;
  EXPECT_TRUE(g.toJsonAndBinary().json.isNull());
  LineControlPointCorrespondencyContainer frame;
  frame.push_back(at(-0.5, -0.5, -0.5, true));
  g.addObservations({&frame});  // ignored while off
  g.configure(grid(2, 2, 2));
  // Zero here shows that the frame added before configure() was dropped, not kept for later.
  EXPECT_EQ(g.cellAt({-0.5, -0.5, -0.5})->observations, 0u);
  EXPECT_EQ(g.cellAt({1.0, 0.0, 0.0}), nullptr);  // the upper face is outside
  EXPECT_EQ(g.cellAt({-1.0, -1.0, -1.0}), g.cellAt({-0.5, -0.5, -0.5}));  // the lower face is in voxel 0
  // Converting 1e300 or NaN to an integer is undefined in C++, so the lookup has to reject such
  // coordinates while they are still doubles.
  EXPECT_EQ(g.cellAt({1e300, 0, 0}), nullptr);
  EXPECT_EQ(g.cellAt({std::nan(""), 0, 0}), nullptr);

  // Voxel 0: 150 observations, 75 inliers; voxel 1 (x = 1): 20 of 20.
  LineControlPointCorrespondencyContainer many;
  // Even values of i are inliers, which gives 75 of 150 and a first value of 0.5. The expected
  // second values fit observations / 100 capped at 1: 150 gives 1.0 and 20 gives 0.2.
  for (int i = 0; i < 150; ++i) many.push_back(at(-0.5, -0.5, -0.5, i % 2 == 0));
  for (int i = 0; i < 20; ++i) many.push_back(at(0.5, -0.5, -0.5, true));
  g.addObservations({&many});
  const std::vector<float> v = values(g);
  EXPECT_EQ(v[0], 0.5f);
  EXPECT_EQ(v[1], 1.0f);
  EXPECT_EQ(v[2], 1.0f);
  EXPECT_EQ(v[3], 0.2f);
  // An unseen voxel has the same first value as one with half inliers; only the second value, 0
  // against 1, tells them apart.
  EXPECT_EQ(v[4], 0.5f);  // no observation
  EXPECT_EQ(v[5], 0.0f);

  const JsonAndBinaryData answer = g.toJsonAndBinary();
  EXPECT_EQ(answer.json["voxelCount"]["x"].asInt(), 2);
  // 2 * 2 * 2 cells with two 4-byte floats each make 64 bytes. The test stops here on a mismatch
  // because the copy below reads from that buffer.
  ASSERT_EQ(answer.dataSize, 64u);
  float first[2];
  std::memcpy(first, answer.data, 8);
  EXPECT_EQ(first[0], 0.5f);
  EXPECT_EQ(first[1], 1.0f);
  // The buffer belongs to the caller, who must release it with delete[].
  delete[] answer.data;
}

// Voxel 1 is the x neighbour of voxel 0, so x varies fastest in the numbering. Growing z appends
// cells behind the existing ones, while a new x count shifts the rows after the first, so old
// counters would land in other voxels.
TEST(QualityGrid, Reconfiguration) {
  QualityGrid g;
  g.configure(grid(2, 2, 2));
  LineControlPointCorrespondencyContainer frame;
  frame.push_back(at(-0.5, -0.5, -0.5, true));
  g.addObservations({&frame});
  // More voxels in z: the counters stay, new voxels are zero.
  g.configure(grid(2, 2, 3));
  EXPECT_EQ(g.cellCount(), 12u);
  EXPECT_EQ(g.cellAt({-0.5, -0.5, -0.5})->observations, 1u);
  // Another x count renumbers the voxels: counters dropped.
  g.configure(grid(3, 2, 3));
  EXPECT_EQ(g.cellAt({-0.5, -0.5, -0.5})->observations, 0u);
  // Gives the new grid a counter again, so that the size change below has something to drop.
  g.addObservations({&frame});
  // Another voxel size drops them too.
  g.configure(grid(3, 2, 3, 0.5));
  // With size 0.5, voxel 0 covers -1.0 to -0.5, so -0.75 looks at the cell that held the
  // observation under size 1.0. The point -0.5 would now fall in voxel 1 of each axis.
  EXPECT_EQ(g.cellAt({-0.75, -0.75, -0.75})->observations, 0u);
  // Switched off.
  g.configure(std::nullopt);
  EXPECT_FALSE(g.isValid());
  EXPECT_EQ(g.cellAt({-0.75, -0.75, -0.75}), nullptr);
}

TEST(QualityGrid, RefusedCounts) {
  QualityGrid g;
  g.configure(grid(2, 2, 2));
  // Each entry defeats a different shortcut. The product of (-1, -1, 1) is a harmless 1, so signs
  // must be checked per axis; 70000 * 70000 is 4.9e9 and overflows 32 bits; 70000 * 30000 is 2.1e9
  // and still fits an int32_t, yet is refused. 257 * 256 * 256 is 16842752, one 256 * 256 layer
  // more than 2^24, so the limit lies below that.
  for (const QualityGridParameters& p : {grid(-1, -1, 1), grid(-2, 2, 2), grid(70000, 70000, 1), grid(2000, 2000, 2000),
                                      grid(70000, 30000, 1), grid(257, 256, 256),
                                      // The 64-bit product of these wraps to 0 (2^64), and of the
                                      // largest counts past 2^63.
                                      grid(1 << 21, 1 << 21, 1 << 22), grid(INT32_MAX, INT32_MAX, INT32_MAX),
                                      grid(INT32_MAX, 1, 2)}) {
    try {
      g.configure(p);
      ADD_FAILURE() << "accepted";
    } catch (const ParameterException& e) {
      EXPECT_EQ(e.name, "voxelCount");
    }
    // A refused configure() must leave the earlier grid in place, so the counts have to be checked
    // before any member changes.
    EXPECT_EQ(g.cellCount(), 8u);
    EXPECT_EQ(g.getParameters().voxelCount[0], 2);
  }
}
