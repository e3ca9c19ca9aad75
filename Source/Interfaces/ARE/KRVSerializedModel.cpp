/*
 * Converts between meshes in memory and a JSON description of counts with one raw binary block.
 * serializeModel bakes each mesh's transform into its points, merges the meshes into one shape and
 * appends its arrays to the stream. deserializeModel walks the block with a BlockReader, taking as
 * many bytes as the counts say. The block has no markers between its arrays, so the order of reads
 * must match the order of appends: vertices, triangle indices, normals, line indices. Sizes are
 * computed with overflow checks, and the rebuilt shape is validated before it is handed out.
 */
#include "ARE/KRVSerializedModel.h"

#include <cstring>
#include <limits>

#include <Eigen/SVD>

#include "ARE/AREShapeValidation.h"
#include "ARE/KRVSerializedModelBounds.h"
#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"
#include "FileIO/KRVBinarySerializer.h"

namespace KRV {

namespace {

using SerializedModelBounds::multiply;
using SerializedModelBounds::outOfBounds;

/// Counts are unsigned 64-bit integers (the SDK's strict integer getter
/// stops at 32 bits).
uint64_t requiredCount(const Json::Value& description, const char* key) {
  // Stands in for a missing key, so that one check handles missing and wrongly typed values and
  // the exception has a value to refer to. Values such as -1, 2.5 or "3" throw as well.
  static const Json::Value null;
  const Json::Value& value = description.isObject() && description.isMember(key) ? description[key] : null;
  if (!value.isUInt64()) throw ParameterWrongType<unsigned long long>(key, value);
  return value.asUInt64();
}

uint64_t optionalCount(const Json::Value& description, const char* key) {
  // Null counts as missing and gives 0, but a present value of the wrong kind still throws through
  // requiredCount.
  if (!description.isObject() || !description.isMember(key) || description[key].isNull()) return 0;
  return requiredCount(description, key);
}

/// Reads 4-byte elements from the block after binaryOffset.
class BlockReader {
 public:
  // An offset equal to the size is accepted and leaves zero bytes, so only empty arrays can be
  // read after it.
  BlockReader(const uint8_t* data, size_t size, uint64_t offset) {
    if (offset > size) outOfBounds();
    base_ = data ? data + offset : nullptr;
    remaining_ = size - offset;
  }
  template <class T>
  std::vector<T> read(uint64_t count) {
    static_assert(sizeof(T) == 4);
    // take checks the bound before the vector is allocated: a count of 2^40 against a block of 100
    // bytes throws instead of asking for 4 TiB.
    const uint64_t bytes = take(multiply(count, 4));
    std::vector<T> values(static_cast<size_t>(count));
    // take has already moved the position past these bytes, hence the step back. Copying also
    // copes with a binaryOffset that leaves the elements unaligned.
    if (bytes > 0) std::memcpy(values.data(), base_ + position_ - bytes, bytes);
    return values;
  }
  /// Claims the next bytes and returns how many.
  uint64_t take(uint64_t bytes) {
    // position_ never exceeds remaining_, so the difference cannot wrap, whereas position_ + bytes
    // could. With 100 bytes and position 60, 40 more pass and 41 throw.
    if (bytes > remaining_ - position_) outOfBounds();
    position_ += bytes;
    return bytes;
  }
  // Valid right after take, with the number take returned; a later take shifts what it points to.
  const uint8_t* at(uint64_t bytesBack) const { return base_ + position_ - bytesBack; }

 private:
  const uint8_t* base_ = nullptr;
  // The length from binaryOffset to the end of the block. It stays fixed after construction;
  // position_ alone advances.
  uint64_t remaining_ = 0;
  uint64_t position_ = 0;
};

/// The rotation of the polar decomposition of a linear map.
Eigen::Matrix3f polarRotation(const Eigen::Matrix3f& linear) {
  // The map equals U * S * V^T, and leaving out the singular values S removes scale and shear. A
  // uniform scale by 2 therefore gives the identity.
  Eigen::JacobiSVD<Eigen::Matrix3f> svd(linear, Eigen::ComputeFullU | Eigen::ComputeFullV);
  const Eigen::Matrix3f u = svd.matrixU(), v = svd.matrixV();
  // U * V^T may be a reflection, with determinant -1. Negating the last direction, which has the
  // smallest singular value in Eigen's order, turns it into a proper rotation.
  Eigen::Vector3f d(1, 1, (u * v.transpose()).determinant() < 0 ? -1.0f : 1.0f);
  return u * d.asDiagonal() * v.transpose();
}

template <class T>
void append(BinarySerializerOutputStream& stream, const std::vector<T>& values) {
  const uint64_t bytes = uint64_t{values.size()} * sizeof(T);
  // Compares in 64 bits before the cast to int32_t below, which would otherwise cut a large size
  // down to a wrong one.
  if (bytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max() - stream.getSize())) {
    throw std::length_error("The serialised model does not fit into one binary block");
  }
  if (bytes > 0) stream.appendRawBytes(values.data(), static_cast<int32_t>(bytes));
}

}  // namespace

SerializedModelDescription readSerializedModelDescription(const Json::Value& description) {
  SerializedModelDescription d;
  d.binaryOffset = requiredCount(description, "binaryOffset");
  d.vertexCount = requiredCount(description, "vertexCount");
  d.triangleIndexCount = requiredCount(description, "triangleIndexCount");
  d.lineIndexCount = requiredCount(description, "lineIndexCount");
  d.normalCount = requiredCount(description, "normalCount");
  d.uvCount = optionalCount(description, "uvCount");
  d.textureWidth = optionalCount(description, "textureWidth");
  d.textureHeight = optionalCount(description, "textureHeight");
  return d;
}

Json::Value serializeModel(const std::vector<std::shared_ptr<ARE::Mesh>>& meshes, BinarySerializerOutputStream& stream) {
  std::vector<float> vertices, normals, uvs, colors;
  std::vector<uint32_t> triangles, lines;
  for (const std::shared_ptr<ARE::Mesh>& mesh : meshes) {
    // A skipped mesh adds to none of the arrays, so the index offsets of later meshes stay right.
    if (!mesh || !mesh->shape) continue;
    const ARE::Shape& shape = *mesh->shape;
    const Eigen::Affine3f m = mesh->transform;
    const Eigen::Matrix3f rotation = polarRotation(m.linear());
    // Must be taken before this mesh's points are appended. The array holds three floats per
    // vertex: after a first mesh with 8 vertices, index 2 of the second becomes 10.
    const uint32_t first = static_cast<uint32_t>(vertices.size() / 3);
    const size_t vertexCount = shape.getVertexCount();
    for (size_t i = 0; i < vertexCount; ++i) {
      const Eigen::Vector3f p = m * Eigen::Map<const Eigen::Vector3f>(shape.getVertexData() + 3 * i);
      vertices.insert(vertices.end(), {p.x(), p.y(), p.z()});
    }
    for (size_t i = 0; i < shape.getNormalCount(); ++i) {
      // Normals get the rotation only, as translation and scale would change their length or
      // direction.
      const Eigen::Vector3f n = rotation * Eigen::Map<const Eigen::Vector3f>(shape.getNormalData() + 3 * i);
      normals.insert(normals.end(), {n.x(), n.y(), n.z()});
    }
    for (uint32_t index : shape.getTriangleIndices()) triangles.push_back(index + first);
    for (uint32_t index : shape.getLineIndices()) lines.push_back(index + first);
    uvs.insert(uvs.end(), shape.getTextureCoordinates().begin(), shape.getTextureCoordinates().end());
    // Each vertex needs its own RGBA entry, or the colours of later meshes would shift to the
    // wrong vertices. A mesh without vertex colours repeats one colour: 3 vertices without an
    // appearance add 12 floats of opaque black.
    if (shape.hasColors()) {
      colors.insert(colors.end(), shape.getColors().begin(), shape.getColors().end());
    } else {
      const float black[4] = {0, 0, 0, 1};
      const float* colour = mesh->appearance ? mesh->appearance->getDiffuseColor() : black;
      for (size_t i = 0; i < vertexCount; ++i) colors.insert(colors.end(), colour, colour + 4);
    }
  }
  ARE::Shape merged;
  merged.setVertices(vertices);
  merged.setTriangleIndices(triangles);
  merged.setLineIndices(lines);
  merged.setNormals(normals);
  merged.setTextureCoordinates(uvs);
  merged.setColors(colors);

  Json::Value description(Json::objectValue);
  // Read before the first append, so it marks where this model starts in a stream that may already
  // hold data: after 100 bytes it is 100.
  description["binaryOffset"] = Json::Int(stream.getSize());
  description["vertexCount"] = Json::UInt64(merged.getVertexCount());
  append(stream, merged.getVertices());
  description["triangleIndexCount"] = Json::UInt64(merged.getTriangleIndexCount());
  append(stream, merged.getTriangleIndices());
  description["normalCount"] = Json::UInt64(merged.getNormalCount());
  append(stream, merged.getNormals());
  description["lineIndexCount"] = Json::UInt64(merged.getLineIndexCount());
  append(stream, merged.getLineIndices());
  description["colorCount"] = Json::UInt64(merged.getColorCount());
  append(stream, merged.getColors());
  return description;
}

InjectedModel deserializeModel(const uint8_t* data, size_t size, const Json::Value& json) {
  const SerializedModelDescription d = readSerializedModelDescription(json);
  BlockReader reader(data, size, d.binaryOffset);
  auto shape = std::make_shared<ARE::Shape>();
  // Counts are in vertices and normals, not floats: a vertexCount of 8 reads 24 floats, or 96
  // bytes.
  shape->setVertices(reader.read<float>(multiply(d.vertexCount, 3)));
  shape->setTriangleIndices(reader.read<uint32_t>(d.triangleIndexCount));
  shape->setNormals(reader.read<float>(multiply(d.normalCount, 3)));
  shape->setLineIndices(reader.read<uint32_t>(d.lineIndexCount));
  auto appearance = std::make_shared<ARE::Appearance>();
  // Texture coordinates and texels come as a pair. With a uvCount of 0 the texture size is
  // ignored, just as hashedBytes ignores it.
  if (d.uvCount > 0) {
    shape->setTextureCoordinates(reader.read<float>(multiply(d.uvCount, 2)));
    const uint64_t pixels = multiply(d.textureWidth, d.textureHeight);
    // Claimed before the image is created, so a size the block cannot hold throws without
    // allocating. A 4 x 4 texture takes 64 bytes.
    const uint64_t bytes = reader.take(multiply(pixels, 4));
    // The byte check alone does not limit each side: a width of 2^32 with height 0 needs no bytes,
    // yet would be truncated by the cast below.
    if (d.textureWidth > UINT32_MAX || d.textureHeight > UINT32_MAX) outOfBounds();
    ARE::Image image(static_cast<uint32_t>(d.textureWidth), static_cast<uint32_t>(d.textureHeight), 0u);
    if (bytes > 0) std::memcpy(image.data(), reader.at(bytes), bytes);
    appearance->setTexture(ARE::Texture(std::move(image)));
  }
  // Indices beyond the vertices would make renderers and readers of the
  // mesh run past its arrays.
  if (ARE::findShapeProblem(*shape)) outOfBounds();

  InjectedModel result;
  // The name follows from the block's content and counts, so handing in the same model twice gives
  // the same name.
  result.name = "model:" + computeSerializedModelHash(data, size, d);
  result.mesh = std::make_shared<ARE::Mesh>();
  result.mesh->appearance = std::move(appearance);
  result.mesh->shape = std::move(shape);
  return result;
}

}  // namespace KRV
