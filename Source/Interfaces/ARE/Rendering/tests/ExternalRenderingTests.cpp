/*
 * Checks that box and depth-image requests made to the providers reach functions a host has
 * registered, and that the answers come back unchanged. A test registers a function together with
 * a user-data pointer, gives the resulting handle to a provider, calls the provider and compares
 * what the host function saw with what the provider returned. The user data are locals of the
 * test, so handles are unregistered before those locals go away.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Base/KRVException.h"
#include "ImageProcessing/KRVGLProjection.h"
#include "Rendering/KRVExternalRendering.h"

using namespace KRV;
using namespace KRV::ExternalRendering;

namespace {

// The principal point (320, 240) is the middle of the image, and the identity rotation with a
// shift of 2 along z puts the origin 2 units straight ahead.
Camera camera640() {
  IntrinsicData::Matrix3 K(500.0, 0.0, 320.0, 0.0, 500.0, 240.0, 0.0, 0.0, 1.0);
  EuclideanTransform pose(OXM::Math::VectorF<double, 3>(0.0, 0.0, 2.0), OXM::Math::QuaternionT<double>(1, 0, 0, 0),
                          false);
  return Camera(IntrinsicData(Resolution(640, 480), K), pose);
}

/// What the host's image function was given.
struct HostView {
  float laplace = 0, normal = 0, colour = 0;
  float* depth = nullptr;
  std::array<float, 16> projection{}, view{};
  uint32_t width = 0, height = 0;
  int32_t status = 0;
};

// Copies all 16 values of both matrices for later comparison, but keeps the bare depth pointer,
// because the test compares its address.
int32_t renderInHost(float laplace, float normal, float colour, float* depth, const float* projection,
                     const float* view, uint32_t width, uint32_t height, void* userData) {
  auto* host = static_cast<HostView*>(userData);
  host->laplace = laplace, host->normal = normal, host->colour = colour, host->depth = depth;
  std::copy(projection, projection + 16, host->projection.begin());
  std::copy(view, view + 16, host->view.begin());
  host->width = width, host->height = height;
  // A mark in the first pixel: the test reads 1.25 back from the image to see that the host wrote
  // into it.
  if (depth) depth[0] = 1.25f;
  return host->status;
}

// Gives -3, -2, -1, 0, 1, 2, all different so that swapped elements show. The status is read
// through the pointer at call time.
int32_t boxInHost(float* box, void* userData) {
  for (int i = 0; i < 6; ++i) box[i] = static_cast<float>(i) - 3.0f;
  return *static_cast<int32_t*>(userData);
}

// Catches only InternalError. Another exception type escapes and fails the test, and "no
// exception" matches none of the expected messages.
std::string failureText(const std::function<void()>& call) {
  try {
    call();
  } catch (const InternalError& error) {
    return error.what();
  }
  return "no exception";
}

}  // namespace

TEST(ExternalRendering, ProvidersWithoutCallbackThrow) {
  BoundingBoxProvider boxes;
  ImageProvider images;
  ImageZBuffer depth;
  const std::array<float, 6> box{-1, -1, -1, 1, 1, 1};
  // Both lambdas capture by reference, so the same calls can be repeated after each change of
  // handle.
  auto askBox = [&] { boxes.getBoundingBox(); };
  auto askImage = [&] { images.renderDepth(camera640(), box, EdgeRenderParameters(), depth); };
  const std::string boxMessage = "ExternalRendering::BoundingBoxProvider: No external callback function was set.";
  const std::string imageMessage = "ExternalRendering::ImageProvider: No external callback function was set.";
  EXPECT_EQ(failureText(askBox), boxMessage);
  EXPECT_EQ(failureText(askImage), imageMessage);

  int32_t status = 0;
  HostView host;
  const CallbackHandle boxHandle = registerCallback(BoundingBoxCallback{&boxInHost, &status});
  const CallbackHandle imageHandle = registerCallback(ImageCallback{&renderInHost, &host});
  boxes.setHandle(boxHandle);
  images.setHandle(imageHandle);
  EXPECT_NO_THROW(askBox());
  EXPECT_NO_THROW(askImage());
  // Handle 0 means no callback: the first error returns although both functions are still
  // registered.
  boxes.setHandle(0);
  images.setHandle(0);
  EXPECT_EQ(failureText(askBox), boxMessage);
  EXPECT_EQ(failureText(askImage), imageMessage);
  EXPECT_EQ(depth.getPixelCount(), 0u + 640 * 480) << "the depth image was prepared while the callback was set";

  // A handle of the other kind is no callback of this provider.
  boxes.setHandle(imageHandle);
  images.setHandle(boxHandle);
  EXPECT_EQ(failureText(askBox), boxMessage);
  EXPECT_EQ(failureText(askImage), imageMessage);
  EXPECT_EQ(unregisterCallback(boxHandle), UnregisterResult::Removed);
  EXPECT_EQ(unregisterCallback(imageHandle), UnregisterResult::Removed);
}

TEST(ExternalRendering, BoundingBoxComesFromTheHost) {
  BoundingBoxProvider provider;
  for (int32_t status : {0, 1, 7}) {
    // The loop variable itself is the user data, so the registration must end within the same
    // pass.
    const CallbackHandle handle = registerCallback(BoundingBoxCallback{&boxInHost, &status});
    provider.setHandle(handle);
    const BoundingBoxResult result = provider.getBoundingBox();
    EXPECT_EQ(result.status, status);
    // The box is handed over for non-zero statuses too; judging the status is left to the caller.
    EXPECT_EQ(result.box, (std::array<float, 6>{-3, -2, -1, 0, 1, 2}));
    EXPECT_EQ(unregisterCallback(handle), UnregisterResult::Removed);
  }
}

TEST(ExternalRendering, HostGetsTheCameraMatricesThresholdsAndDepthBuffer) {
  ImageProvider provider;
  HostView host;
  const CallbackHandle handle = registerCallback(ImageCallback{&renderInHost, &host});
  provider.setHandle(handle);
  EdgeRenderParameters parameters;
  parameters.laplaceThreshold = 2.0;
  parameters.normalThreshold = 0.9;
  parameters.textureColorSensitivity = 0.5;
  parameters.metric = 1000.0f;
  const std::array<float, 6> box{-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
  const Camera camera = camera640();
  ImageZBuffer depth;

  for (int32_t status : {1, 0, 5}) {
    host.status = status;
    EXPECT_EQ(provider.renderDepth(camera, box, parameters, depth), status);
  }
  // The checks from here on see the last call, which returned 5: a non-zero status still leaves a
  // prepared image.
  EXPECT_EQ(host.width, 640u);
  EXPECT_EQ(host.height, 480u);
  // The Laplace threshold arrives scaled by the metric, 2.0 / 1000 = 0.002, while the normal
  // threshold arrives as set.
  EXPECT_FLOAT_EQ(host.laplace, 0.002f);
  EXPECT_FLOAT_EQ(host.normal, 0.9f);
  EXPECT_FLOAT_EQ(host.colour, 1.7325f);

  // The box is 1.5 to 2.5 ahead of the camera; the pose's valid flag plays no part.
  const NearFarPlanes planes = computeNearFarPlanes(camera, box, 0.001f);
  // The near plane lies a sixteenth closer than the nearest box depth: 1.5 * 0.9375 = 1.40625.
  EXPECT_FLOAT_EQ(planes.nearPlane, 1.5f * 0.9375f);
  EXPECT_EQ(depth.getWidth(), 640u);
  EXPECT_EQ(depth.getHeight(), 480u);
  EXPECT_FLOAT_EQ(depth.getNear(), planes.nearPlane);
  EXPECT_FLOAT_EQ(depth.getFar(), planes.farPlane);
  EXPECT_EQ(depth.getFormat(), LINEAR_DEPTH);
  EXPECT_EQ(host.depth, &depth.getPixels()->value);
  EXPECT_EQ(depth.getPixels()[0].value, 1.25f);
  // Compared exactly, without tolerance, so the provider has to build its matrices from these same
  // planes and this same pose.
  EXPECT_EQ(host.projection, makeGLProjectionMatrix(camera.getIntrinsicData(), planes));
  EXPECT_EQ(host.view, makeGLViewMatrix(camera.getExtrinsicData()));
  EXPECT_EQ(unregisterCallback(handle), UnregisterResult::Removed);
}
