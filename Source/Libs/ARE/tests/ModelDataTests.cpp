/*
 * Checks the model data types (images, textures, appearances, shapes, models and ids) and the GPU
 * items made from them. The plain tests work on CPU data alone, while those on the ModelData
 * fixture run against a FakeDevice that counts what it creates and uploads. Version numbers link
 * the two halves: setters advance them, and a GPU item uploads again when the number has changed.
 * Much of the code therefore pins exact version values, so a setter that starts or stops advancing
 * its version fails here.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <sstream>
#include <thread>
#include <vector>

#include "ARE/AREException.h"
#include "ARE/AREModel.h"
#include "ARE/AREModelID.h"
#include "FakeDevice.h"

namespace {

using ARE::Testing::FakeDevice;

// GoogleTest builds a fresh fixture for each test, so counters start anew. TearDown also runs
// after a failed assertion, which stops the installed device from carrying over into the next
// test.
class ModelData : public testing::Test {
 protected:
  void SetUp() override { device = FakeDevice::install(); }
  void TearDown() override { ARE::Device::reset(); }
  std::shared_ptr<FakeDevice> device;
};

// Takes a flat list of x, y, z values. The mesh gets no appearance, so a test that needs a texture
// has to add one itself.
std::shared_ptr<ARE::Mesh> meshWithVertices(const std::vector<float>& vertices) {
  auto mesh = std::make_shared<ARE::Mesh>();
  mesh->shape = std::make_shared<ARE::Shape>();
  mesh->shape->setVertices(vertices);
  return mesh;
}

TEST(ModelDataImage, PixelsChannelsAndLimits) {
  // The lowest byte is the first component: 0x04030201 reads as 1, 2, 3, 4.
  const uint32_t pixels[] = {0x04030201u, 0xFF000000u};
  ARE::Image image(2, 1, pixels);
  EXPECT_EQ(image.at(1, 0), 0xFF000000u);
  std::ostringstream text;
  text << ARE::RGBA8::fromPixel(image.at(0, 0));
  EXPECT_EQ(text.str(), "{ 1, 2, 3, 4 }");
  EXPECT_EQ(ARE::RGBA8::fromPixel(0x04030201u), (ARE::RGBA8{1, 2, 3, 4}));
  EXPECT_EQ(ARE::Image().data(), nullptr);
  ARE::Image filled(3, 2, 7u);
  // The image is 3 wide and 2 high, so (2, 1) is its last pixel: column first, then row, both from
  // 0.
  EXPECT_EQ(filled.at(2, 1), 7u);
  // 2^31 pixels and more are refused before anything is allocated.
  EXPECT_THROW(ARE::Image(65536, 32768, 0u), ARE::LoadImageException);
}

TEST(ModelDataAppearance, DefaultsAndTextureRule) {
  ARE::Appearance appearance;
  for (const float* colour :
       {appearance.getDiffuseColor(), appearance.getSpecularColor(), appearance.getAmbientColor()}) {
    // Copies the four floats behind the pointer, since comparing the pointers would compare
    // addresses. Each default is black with a fourth component of 1.
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0, 0, 0, 1}));
  }
  EXPECT_FALSE(appearance.hasTexture());
  // A default appearance still hands out a usable texture, one white pixel, although hasTexture()
  // is false.
  EXPECT_EQ(appearance.getTexture().getImage().at(0, 0), 0xFFFFFFFFu);
  const uint64_t version = appearance.getVersion();
  const uint64_t textureVersion = appearance.getTexture().getVersion();
  appearance.setTexture(ARE::Texture(ARE::Image(2, 1, 0u)));
  EXPECT_TRUE(appearance.hasTexture());
  // Replacing the texture advances the texture's own version and leaves the appearance's alone, so
  // the two can be uploaded independently.
  EXPECT_EQ(appearance.getVersion(), version);
  EXPECT_GT(appearance.getTexture().getVersion(), textureVersion);
  appearance.setDiffuseColor(1, 0.5f, 0, 1);
  EXPECT_EQ(appearance.getVersion(), version + 1);
  EXPECT_EQ(appearance.getDiffuseColor()[1], 0.5f);
  appearance.setTexture(ARE::Texture(ARE::Image(1, 1, 0u)));
  // A 1x1 image counts as no texture, like the default one, while the 2x1 image above counts as
  // one.
  EXPECT_FALSE(appearance.hasTexture());
}

TEST(ModelDataTexture, VersionsOfCopies) {
  ARE::Texture texture;
  EXPECT_EQ(texture.getVersion(), 1u);
  ARE::Texture copy(texture);
  EXPECT_EQ(copy.getVersion(), 2u);
  ARE::Texture moved(std::move(copy));
  EXPECT_EQ(moved.getVersion(), 2u);
  ARE::Texture fromImage(ARE::Image(4, 4, 0u));
  EXPECT_EQ(fromImage.getVersion(), 1u);
  fromImage = texture;
  // Assignment must leave a number other than the 1 held before, or a version comparison would
  // miss the new image. The width of 1 below shows that the 4x4 image was replaced.
  EXPECT_EQ(fromImage.getVersion(), 2u);
  EXPECT_EQ(fromImage.getImage().getWidth(), 1u);
}

TEST(ModelDataShape, SettersAdvanceVersionExceptColoursAndBox) {
  ARE::Shape shape;
  EXPECT_EQ(shape.getVersion(), 1u);
  EXPECT_EQ(shape.getWinding(), 1u);
  EXPECT_EQ(shape.getBoundingBox(), ARE::emptyBoundingBox());
  shape.setVertices({});
  EXPECT_EQ(shape.getBoundingBox(), ARE::emptyBoundingBox());
  // Even an empty vertex list counts as a change.
  EXPECT_EQ(shape.getVersion(), 2u);
  shape.setVertices({1, 2, 3});
  // The box holds the three minima, then the three maxima; a single point gives the same values
  // twice.
  EXPECT_EQ(shape.getBoundingBox(), (ARE::BoundingBox{1, 2, 3, 1, 2, 3}));
  shape.setTriangleIndices({0, 0, 0});
  shape.setLineIndices({0, 0});
  shape.setNormals({0, 0, 1});
  shape.setTextureCoordinates({0, 1});
  // Two vertex calls, two index calls, normals and texture coordinates make six steps from the
  // initial 1 to 7.
  EXPECT_EQ(shape.getVersion(), 7u);
  shape.setColors({1, 1, 1, 1});
  shape.setWinding(0);
  shape.updateBoundingBox();
  EXPECT_EQ(shape.getVersion(), 7u);
  // Counts differ in unit: four floats make one colour and two floats one texture coordinate, but
  // indices are counted singly. The 12 normal bytes are three 4-byte floats.
  EXPECT_EQ(shape.getColorCount(), 1u);
  EXPECT_EQ(shape.getTriangleIndexCount(), 3u);
  EXPECT_EQ(shape.getLineIndexCount(), 2u);
  EXPECT_EQ(shape.getTextureCoordinateCount(), 1u);
  EXPECT_EQ(shape.getNormalBytes(), 12u);
  // Handing a shape its own vector keeps the data.
  shape.setVertices(shape.getVertices());
  EXPECT_EQ(shape.getVertices(), (std::vector<float>{1, 2, 3}));
  // A trailing incomplete triple does not reach the box.
  shape.setVertices({-1, 5, 0, 2, -3, 4, 100});
  // The triples are (-1, 5, 0) and (2, -3, 4). Had the leftover 100 been read as an x, the largest
  // x would be 100 instead of 2.
  EXPECT_EQ(shape.getBoundingBox(), (ARE::BoundingBox{-1, -3, 0, 2, 5, 4}));
}

TEST(ModelDataModel, TextureOfChildren) {
  ARE::Model model;
  EXPECT_FALSE(model.hasTexture());
  model.addChild(meshWithVertices({0, 0, 0}));
  // A child without an appearance must be tolerated and counts as untextured.
  EXPECT_FALSE(model.hasTexture());
  auto textured = meshWithVertices({0, 0, 0});
  textured->appearance = std::make_shared<ARE::Appearance>();
  textured->appearance->setTexture(ARE::Texture(ARE::Image(1, 2, 0u)));
  model.addChild(textured);
  EXPECT_TRUE(model.hasTexture());
  model.clearChildren();
  EXPECT_TRUE(model.children.empty());
  // The local pointer is the sole owner again, so clearing released the model's reference.
  EXPECT_EQ(textured.use_count(), 1);
}

TEST(ModelDataBoundingBox, EmptyScaledRotatedAndMerged) {
  ARE::Model model;
  EXPECT_EQ(ARE::computeBoundingBox(model), ARE::emptyBoundingBox());
  auto empty = std::make_shared<ARE::Mesh>();
  empty->shape = std::make_shared<ARE::Shape>();
  model.addChild(empty);
  model.addChild(std::make_shared<ARE::Mesh>());
  // Neither a shape without vertices nor a mesh without a shape may add to the box. Both stay in
  // the model, so the later checks also show that they do not pull it towards the origin.
  EXPECT_EQ(ARE::computeBoundingBox(model), ARE::emptyBoundingBox());

  model.addChild(meshWithVertices({1, 1, 1, 3, 2, 2}));
  EXPECT_EQ(ARE::computeBoundingBox(model), (ARE::BoundingBox{1, 1, 1, 3, 2, 2}));
  model.scale = {2, 2, 2};
  EXPECT_EQ(ARE::computeBoundingBox(model), (ARE::BoundingBox{2, 2, 2, 6, 4, 4}));

  // 90 degrees about z (unnormalised quaternion (0, 0, 1, 1) scales by 2 too),
  // then a translation; a second child moved by its own transform.
  model.scale = {1, 1, 1};
  model.rotation = Eigen::Quaternionf(1, 0, 0, 1);  // w, x, y, z
  model.translation = {10, 0, 0};
  ARE::BoundingBox box = ARE::computeBoundingBox(model);
  const Eigen::Matrix3f r = ARE::rotationMatrixOf(model.rotation);
  // The quaternion's squared length is 2 and it is not normalised first, so these entries are -2
  // and 2, where a unit quaternion would give -1 and 1. The z entry stays 1.
  EXPECT_FLOAT_EQ(r(0, 1), -2.f);
  EXPECT_FLOAT_EQ(r(1, 0), 2.f);
  EXPECT_FLOAT_EQ(r(2, 2), 1.f);
  // The untransformed box from (1, 1, 1) to (3, 2, 2) has centre (2, 1.5, 1.5) and half size (1,
  // 0.5, 0.5). Multiplying the half size by the absolute matrix gives the half size of the
  // axis-aligned box around the turned one.
  const Eigen::Vector3f centre = r * Eigen::Vector3f(2, 1.5f, 1.5f) + Eigen::Vector3f(10, 0, 0);
  const Eigen::Vector3f extent = r.cwiseAbs() * Eigen::Vector3f(1, 0.5f, 0.5f);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_FLOAT_EQ(box[axis], centre[axis] - extent[axis]);
    EXPECT_FLOAT_EQ(box[axis + 3], centre[axis] + extent[axis]);
  }

  model.rotation = Eigen::Quaternionf::Identity();
  model.translation = {0, 0, 0};
  auto moved = meshWithVertices({0, 0, 0, 1, 1, 1});
  moved->transform.translate(Eigen::Vector3f(-5, 0, 0));
  model.addChild(moved);
  // The moved child spans x from -5 to -4 and y and z from 0 to 1; joined with the box from (1, 1,
  // 1) to (3, 2, 2) this gives the expected corners.
  EXPECT_EQ(ARE::computeBoundingBox(model), (ARE::BoundingBox{-5, 0, 0, 3, 2, 2}));
}

TEST_F(ModelData, GPUItemsAreMadeOnceAndUploadOnVersionChange) {
  ARE::Shape shape;
  ARE::Appearance appearance;
  ARE::ModelID id(7);
  ARE::GPUShape* gpuShape = shape.getGPUItem();
  EXPECT_EQ(shape.getGPUItem(), gpuShape);
  EXPECT_EQ(gpuShape->getCPUItem(), &shape);
  // The cast relies on the fixture's fake device having made the item; only its FakeItem type has
  // the upload counter.
  auto* gpuAppearance = static_cast<ARE::Testing::FakeItem<ARE::Appearance>*>(appearance.getGPUItem());
  gpuAppearance->updateBuffers(nullptr);
  gpuAppearance->updateBuffers(nullptr);
  // The second call found the version unchanged and uploaded nothing.
  EXPECT_EQ(gpuAppearance->uploads, 1);
  appearance.setAmbientColor(1, 1, 1, 1);
  gpuAppearance->updateBuffers(nullptr);
  EXPECT_EQ(gpuAppearance->uploads, 2);
  id.getGPUItem();
  appearance.getTexture().getGPUItem();
  // One item each for the shape, the appearance, the id and the texture; the repeated shape
  // request adds none.
  EXPECT_EQ(device->created, 4);
}

TEST_F(ModelData, DeviceErrorLeavesNoItemAndNextRequestRetries) {
  ARE::Shape shape;
  device->fail = true;
  EXPECT_THROW(shape.getGPUItem(), std::runtime_error);
  device->fail = false;
  EXPECT_NE(shape.getGPUItem(), nullptr);
  // The failed attempt is not counted and leaves nothing cached that would block the retry.
  EXPECT_EQ(device->created, 1);
}

TEST_F(ModelData, ConcurrentRequestsMakeOneItem) {
  ARE::Shape shape;
  std::vector<std::thread> threads;
  std::vector<ARE::GPUShape*> seen(8);
  // The index is captured by value because the loop goes on changing it. The vector has its full
  // size beforehand, so each thread writes its own element and nothing is reallocated.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = shape.getGPUItem(); });
  for (std::thread& t : threads) t.join();
  for (ARE::GPUShape* item : seen) EXPECT_EQ(item, seen[0]);
  EXPECT_EQ(device->created, 1);
}

TEST_F(ModelData, EachDeviceGetsItsOwnItemAndItemsOfGoneDevicesAreDropped) {
  ARE::Shape shape;
  auto other = std::make_shared<ARE::Testing::FakeDevice>();
  // Keeps the counter alive past the device, so it can still be read after other has been reset.
  const std::shared_ptr<int> otherItems = other->liveShapes;
  ARE::GPUShape* first = shape.getGPUItem(device);
  ARE::GPUShape* second = shape.getGPUItem(other);
  EXPECT_NE(first, second);
  EXPECT_EQ(shape.getGPUItem(device), first);
  EXPECT_EQ(shape.getGPUItem(other), second);
  EXPECT_EQ(device->created, 1);
  EXPECT_EQ(other->created, 1);

  // A device that is gone leaves its item behind until the next request,
  // which drops it; the new device makes its own.
  other.reset();
  EXPECT_EQ(*otherItems, 1);
  auto replacement = std::make_shared<ARE::Testing::FakeDevice>();
  ARE::GPUShape* third = shape.getGPUItem(replacement);
  EXPECT_EQ(*otherItems, 0);
  EXPECT_EQ(third->getCPUItem(), &shape);
  EXPECT_EQ(replacement->created, 1);
  // Dropping the stale item must not touch the item of a device that is still alive.
  EXPECT_EQ(shape.getGPUItem(device), first);
}

TEST_F(ModelData, ModelIDCopiesAndMoves) {
  ARE::ModelID original(42);
  ARE::GPUItem<ARE::ModelID>* first = original.getGPUItem();
  ARE::ModelID copy(original);
  EXPECT_EQ(copy.getID(), 42u);
  ARE::GPUItem<ARE::ModelID>* second = copy.getGPUItem();
  // An item points back to its owner, so a copy needs one of its own.
  EXPECT_NE(second, first);
  EXPECT_EQ(second->getCPUItem(), &copy);
  EXPECT_EQ(device->created, 2);

  ARE::ModelID target(1);
  target.getGPUItem();
  const uint64_t version = target.getVersion();
  target = copy;
  EXPECT_EQ(target.getID(), 42u);
  // Copy assignment takes over the id value but leaves the target's version as it was.
  EXPECT_EQ(target.getVersion(), version);

  // A moved id gets a GPU item of its own on first use, never the source's.
  ARE::ModelID moved(std::move(original));
  EXPECT_EQ(moved.getID(), 42u);
  EXPECT_EQ(moved.getGPUItem()->getCPUItem(), &moved);
  target = std::move(moved);
  // After move assignment the target's item must still refer to the target, not to the object
  // moved from.
  EXPECT_EQ(target.getGPUItem()->getCPUItem(), &target);
}

TEST_F(ModelData, GetKeepsTheDeviceAndCallsSetCurrent) {
  EXPECT_EQ(ARE::Device::get(2).get(), device.get());
  EXPECT_EQ(ARE::Device::get(1).get(), device.get());
  // Both calls return the installed device whatever number is passed, and each makes it current
  // once.
  EXPECT_EQ(device->setCurrentCalls, 2);
  EXPECT_EQ(device->getType(), ARE::Device::OpenGL);
}

}  // namespace
