#include <gtest/gtest.h>

#include <cstring>

#include "ARE/AREException.h"
#include "ARE/AREModelLoader.h"
#include "ARE/model/AREBinaryModelLoader.h"
#include "LogCapture.h"
#include "MemoryIOSystem.h"

namespace {

using ARE::Testing::LogCapture;
using ARE::Testing::MemoryIOSystem;

template <class T>
std::string bytesOf(const std::vector<T>& values) {
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

std::shared_ptr<MemoryIOSystem> folder(const std::vector<uint32_t>& indices, const std::vector<float>& points,
                                       const std::vector<float>& normals) {
  auto io = std::make_shared<MemoryIOSystem>();
  io->files["/f/index0.binary"] = bytesOf(indices);
  io->files["/f/point0.binary"] = bytesOf(points);
  io->files["/f/vector0.binary"] = bytesOf(normals);
  return io;
}

TEST(BinaryModelLoader, ThreeVerticesWithTheirBox) {
  auto io = folder({0, 1, 2}, {0, 0, 0, 1, -2, 0, 0, 1, 3}, {0, 0, 1, 0, 0, 1, 0, 0, 1});
  ARE::Model model = ARE::loadModel("/f", io, ARE::LoadFlags::GenerateNormals, "binary");
  ASSERT_EQ(model.children.size(), 1u);
  const ARE::Shape& shape = *model.children[0]->shape;
  EXPECT_EQ(shape.getVertexCount(), 3u);
  EXPECT_EQ(shape.getNormalCount(), 3u);
  EXPECT_EQ(shape.getVersion(), 2u);
  EXPECT_EQ(shape.getBoundingBox(), (ARE::BoundingBox{0, -2, 0, 1, 1, 3}));
  EXPECT_FALSE(shape.hasLineIndices());
  EXPECT_FALSE(model.hasTexture());
  EXPECT_TRUE(model.children[0]->transform.matrix().isIdentity());
}

TEST(BinaryModelLoader, EmptyIndicesAndSurplusNormalsLoad) {
  auto io = folder({}, {0, 0, 0}, {0, 0, 1, 0, 1, 0});
  ARE::Model model = ARE::loadModel("/f", io, ARE::LoadFlags::None, "binary");
  EXPECT_FALSE(model.children.at(0)->shape->hasTriangleIndices());
}

TEST(BinaryModelLoader, ReadBinaryArrayRoundsUpAndZeroFills) {
  MemoryIOSystem io;
  io.files["/ten"] = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10);
  std::vector<uint32_t> values{7};
  ASSERT_TRUE(ARE::readBinaryArray("/ten", values, io));
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0], 7u);
  EXPECT_EQ(values[3], 0x0a09u);
}

TEST(BinaryModelLoader, MissingOrShortFilesAreLoggedAndNamed) {
  struct Case {
    const char* file;
    bool shortRead;
    std::string logged;
  };
  const Case cases[] = {
      {"/f/vector0.binary", false, "Loading files: Could not open /f/vector0.binary\n"},
      {"/f/index0.binary", true, "Loading files: Did not read all input from /f/index0.binary\n"},
  };
  for (const Case& c : cases) {
    auto io = folder({0, 1, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {});
    if (c.shortRead) io->shortReads[c.file] = 4;
    else io->files.erase(c.file);
    LogCapture log;
    try {
      ARE::loadModel("/f", io, ARE::LoadFlags::None, "binary");
      FAIL() << "no exception";
    } catch (const ARE::CouldNotLoadModel& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Could not load model ") + c.file + ": ");
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, 1u);
    EXPECT_EQ(log.lines[0].text, c.logged);
  }
}

TEST(BinaryModelLoader, OutOfRangeIndicesAndTooFewNormalsAreRefused) {
  struct Case {
    std::vector<uint32_t> indices;
    std::vector<float> normals;
    std::string reason;
  };
  const Case cases[] = {
      {{0, 1, 3}, {}, "index 3 out of range for 3 vertices"},
      {{0, 1, 2}, {0, 0, 1}, "1 normals for 3 vertices"},
  };
  for (const Case& c : cases) {
    auto io = folder(c.indices, {0, 0, 0, 1, 0, 0, 0, 1, 0}, c.normals);
    try {
      ARE::loadModel("/f", io, ARE::LoadFlags::None, "binary");
      FAIL() << c.reason;
    } catch (const ARE::CouldNotLoadModel& e) {
      EXPECT_EQ(e.file, "/f");
      EXPECT_EQ(e.reason, c.reason);
    }
  }
}

}  // namespace
