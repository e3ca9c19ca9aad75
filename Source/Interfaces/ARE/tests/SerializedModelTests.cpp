/*
 * Checks the binary model block and the JSON description that says how to read it. serializeModel
 * merges meshes into one block and returns the counts and offset; deserializeModel turns both back
 * into a single mesh named by a content hash, and getModelHashFromSerializedModel yields that name
 * from the same input. Much of the file concerns bounds: reading and hashing must refuse a
 * description that reaches outside the block, also when the sizes overflow.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ARE/KRVSerializedModel.h"
#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"
#include "FileIO/KRVBinarySerializer.h"
#include "TestSupport/KRVTestExceptionText.h"

namespace {

// Only the keys without texture or colour; tests add those where needed.
Json::Value counts(uint64_t vertices, uint64_t triangles, uint64_t lines, uint64_t normals, uint64_t offset = 0) {
  Json::Value d(Json::objectValue);
  d["binaryOffset"] = Json::UInt64(offset);
  d["vertexCount"] = Json::UInt64(vertices);
  d["triangleIndexCount"] = Json::UInt64(triangles);
  d["lineIndexCount"] = Json::UInt64(lines);
  d["normalCount"] = Json::UInt64(normals);
  return d;
}

using KRV::Testing::messageOf;

const std::string outOfBounds = "Execution failed with Issue 702(): Out of bounds access.";

TEST(SerializedModel, EmptyBlockAndItsName) {
  KRV::InjectedModel model = KRV::deserializeModel(nullptr, 0, counts(0, 0, 0, 0));
  EXPECT_EQ(model.name, "model:injected:2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
  EXPECT_EQ(model.mesh->shape->getVertexCount(), 0u);
  EXPECT_TRUE(model.mesh->transform.matrix().isIdentity());
}

TEST(SerializedModel, TextureNeedsItsBytes) {
  Json::Value d = counts(0, 0, 0, 0);
  d["uvCount"] = 4;
  d["textureWidth"] = 2;
  d["textureHeight"] = 2;
  // Four texture coordinates of two floats take 32 bytes, and 2 x 2 pixels of four bytes take the
  // remaining 16.
  std::vector<uint8_t> block(48, 0);
  for (int i = 0; i < 16; ++i) block[32 + i] = static_cast<uint8_t>(i);
  KRV::InjectedModel model = KRV::deserializeModel(block.data(), 48, d);
  EXPECT_EQ(model.mesh->shape->getTextureCoordinateCount(), 4u);
  ASSERT_TRUE(model.mesh->appearance->hasTexture());
  // The last pixel holds bytes 12 to 15, read with the lowest byte first. One byte less, as below,
  // must fail in both functions.
  EXPECT_EQ(model.mesh->appearance->getTexture().getImage().at(1, 1), 0x0F0E0D0Cu);
  EXPECT_EQ(messageOf([&] { KRV::deserializeModel(block.data(), 47, d); }), outOfBounds);
  EXPECT_EQ(messageOf([&] { KRV::getModelHashFromSerializedModel(block.data(), 47, d); }), outOfBounds);
}

// Pins the IDs to fixed values, so a changed hash shows up here. The last input has a byte above
// 0x7F, where signed and unsigned characters give different arithmetic.
TEST(SerializedModel, ModelIDs) {
  EXPECT_EQ(KRV::makeModelID("").getID(), 0x811c9dc5u);
  EXPECT_EQ(KRV::makeModelID("abc").getID(), 0x1a47e90bu);
  EXPECT_EQ(KRV::makeModelID("\xFF").getID(), 0xf9f3a14eu);
}

// `x` shifts the triangle, so that two of them can be told apart once merged.
std::shared_ptr<ARE::Mesh> triangle(float x) {
  auto mesh = std::make_shared<ARE::Mesh>();
  mesh->shape = std::make_shared<ARE::Shape>();
  mesh->shape->setVertices({x, 0, 0, x + 1, 0, 0, x, 1, 0});
  mesh->shape->setTriangleIndices({0, 1, 2});
  mesh->shape->setLineIndices({0, 1});
  mesh->shape->setNormals({0, 0, 1, 0, 0, 1, 0, 0, 1});
  mesh->appearance = std::make_shared<ARE::Appearance>();
  mesh->appearance->setDiffuseColor(1, 0, 0, 1);
  return mesh;
}

TEST(SerializedModel, SerialiseThenDeserialise) {
  auto first = triangle(0);
  auto second = triangle(5);
  // The scale would leave transformed normals at a length other than 1, which the loop below rules
  // out.
  second->transform = Eigen::Scaling(2.0f) * Eigen::AngleAxisf(1.0f, Eigen::Vector3f::UnitX());
  KRV::BinarySerializerOutputStream stream;
  // Three bytes in front force a non-zero offset that is not a multiple of four.
  stream.appendRawBytes("pre", 3);
  const Json::Value description = KRV::serializeModel({first, second}, stream);
  EXPECT_EQ(description["binaryOffset"].asInt(), 3);
  EXPECT_EQ(description["vertexCount"].asUInt64(), 6u);
  EXPECT_EQ(description["colorCount"].asUInt64(), 6u);
  // Counted in four-byte values: 18 for positions, 6 triangle indices, 18 for normals, 4 line
  // indices and 24 for six RGBA colours. That is 70 values, or 280 bytes after the prefix.
  EXPECT_EQ(static_cast<uint64_t>(stream.getSize()), 3u + 4 * (18 + 6 + 18 + 4 + 24));

  KRV::InjectedModel back = KRV::deserializeModel(stream.getData(), static_cast<size_t>(stream.getSize()), description);
  const ARE::Shape& shape = *back.mesh->shape;
  // The second mesh's indices are shifted by the three vertices of the first.
  EXPECT_EQ(shape.getTriangleIndices(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(shape.getLineIndices(), (std::vector<uint32_t>{0, 1, 3, 4}));
  // Value 9 is x of the second mesh's first vertex: 5 becomes 10, and the rotation about X leaves
  // it alone.
  EXPECT_FLOAT_EQ(shape.getVertices()[9], 10.0f);  // scaled by 2
  for (size_t i = 0; i < shape.getNormalCount(); ++i) {
    EXPECT_NEAR(Eigen::Map<const Eigen::Vector3f>(shape.getNormalData() + 3 * i).norm(), 1.0f, 1e-5f);
  }
  // The colours are not hashed.
  Json::Value withoutColours = description;
  withoutColours.removeMember("colorCount");
  EXPECT_EQ(back.name, KRV::getModelHashFromSerializedModel(stream.getData(), stream.getSize(), withoutColours));
}

TEST(SerializedModel, RefusesWhatReadsOutOfRange) {
  std::vector<uint8_t> block(4 * (9 + 3), 0);
  uint32_t badIndex = 3;
  // The indices start after 36 bytes of positions, and this is the third one. Index 3 is one past
  // the last of three vertices.
  std::memcpy(block.data() + 36 + 8, &badIndex, 4);
  EXPECT_EQ(messageOf([&] { KRV::deserializeModel(block.data(), block.size(), counts(3, 3, 0, 0)); }), outOfBounds);
  // One normal for three vertices.
  std::vector<uint8_t> fewNormals(4 * (9 + 3), 0);
  // 36 bytes of positions and 12 for one normal fill the block exactly, so the refusal comes from
  // the count and not from the size.
  EXPECT_EQ(messageOf([&] { KRV::deserializeModel(fewNormals.data(), fewNormals.size(), counts(3, 0, 0, 1)); }),
            outOfBounds);
  EXPECT_EQ(messageOf([&] { KRV::deserializeModel(block.data(), block.size(), counts(0, 0, 0, 0, 100)); }),
            outOfBounds);
  // Counts whose byte sizes wrap around 2^64 would pass a plain bound check.
  const uint64_t huge = uint64_t{1} << 62;
  // At 12 bytes per vertex, 2^62 vertices wrap to 0 bytes, as do 2^62 indices of 4 bytes. With
  // huge / 3 + 1 vertices the size wraps to 8, which would seem to fit into 48.
  for (const Json::Value& d : {counts(huge, 0, 0, 0), counts(0, huge, 0, 0), counts(huge / 3 + 1, 0, 0, huge),
                               counts(0, 0, 0, 0, UINT64_MAX)}) {
    EXPECT_EQ(messageOf([&] { KRV::deserializeModel(block.data(), block.size(), d); }), outOfBounds);
    EXPECT_EQ(messageOf([&] { KRV::getModelHashFromSerializedModel(block.data(), block.size(), d); }), outOfBounds);
  }
  Json::Value wideTexture = counts(0, 0, 0, 0);
  wideTexture["uvCount"] = 1;
  // Width times height is 2^124, which also wraps to 0.
  wideTexture["textureWidth"] = Json::UInt64(huge);
  wideTexture["textureHeight"] = Json::UInt64(huge);
  EXPECT_EQ(messageOf([&] { KRV::deserializeModel(block.data(), block.size(), wideTexture); }), outOfBounds);
}

TEST(SerializedModel, DescriptionTypes) {
  Json::Value d = counts(0, 0, 0, 0);
  d.removeMember("normalCount");
  EXPECT_EQ(messageOf([&] { KRV::readSerializedModelDescription(d); }),
            "Parameter \"normalCount\" must have type: UInt64");
  d = counts(0, 0, 0, 0);
  // This key may be absent, but a negative value must be refused and not turned into a large
  // unsigned count.
  d["uvCount"] = -1;
  EXPECT_EQ(messageOf([&] { KRV::readSerializedModelDescription(d); }), "Parameter \"uvCount\" must have type: UInt64");
}

}  // namespace
