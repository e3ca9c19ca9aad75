// The seeding of a tracked frame's KLT features, 320 x 240: the surface
// raster of a box that fills about a third of the view, the corners on its
// smooth surface in a textured image, and the template pyramids (five
// levels) cut for 10 or 80 new features into pyramids kept from the frame
// before, with the caches warm or filled with other data.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>
#include <vector>

#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTracker/KRVKLTPatchPyramid.h"
#include "KLTTracker/KRVKLTSurfaceCorners.h"
#include "KLTTracker/KRVSurfaceRaster.h"
#include "Math/KRVRotationFunctions.h"
#include "TestSupport/KRVTestBoxMesh.h"
#include "TrackingFramework/Base/KRVModelMap.h"
#include "../tests/KLTTestImages.h"

using namespace KRV;

namespace {

cv::Mat texturedFrame() { return Testing::SupersampledTexture(320, 240, 8, 17).frame(0.0, 0.0); }

struct BoxView {
  ModelMap scene;
  Camera camera;
  BoxView() {
    scene.addEntry("box").second.model.addChild(Testing::boxMesh(50.0f, 40.0f, 25.0f));
    const IntrinsicData K(Resolution(320, 240),
                          IntrinsicData::Matrix3(364.8, 0.0, 159.5, 0.0, 364.8, 119.5, 0.0, 0.0, 1.0));
    using Vector3 = OXM::Math::VectorF<double, 3>;
    camera = Camera(K, EuclideanTransform(Vector3(0.0, 0.0, 300.0),
                                          rotationVectorToQuaternion(Vector3(0.35, 0.5, 0.1)), true));
  }
};

void BM_SurfaceRaster(benchmark::State& state) {
  BoxView view;
  SurfaceRaster raster;
  for (auto _ : state) raster.render(view.scene, view.camera, 320, 240);
}
BENCHMARK(BM_SurfaceRaster)->Unit(benchmark::kMicrosecond);

void BM_SurfaceCorners(benchmark::State& state) {
  BoxView view;
  SurfaceRaster raster;
  raster.render(view.scene, view.camera, 320, 240);
  const auto image = Testing::greyFromMat(texturedFrame());
  std::size_t found = 0;
  for (auto _ : state) found = findSurfaceCorners(*image, raster, SurfaceCornerSettings{}).size();
  state.counters["corners"] = double(found);
}
BENCHMARK(BM_SurfaceCorners)->Unit(benchmark::kMicrosecond);

void BM_KLTTemplateCut(benchmark::State& state) {
  const cv::Mat frame = texturedFrame();
  std::vector<cv::Point2f> corners;
  cv::goodFeaturesToTrack(frame, corners, int(state.range(0)), 0.01, 8, cv::noArray(), 5);
  const ImagePyramid images(Testing::greyFromMat(frame), 5, 5, 1);
  std::vector<KLTPatchPyramid> templates(corners.size());
  // With a second argument the caches are filled with other data before
  // every cut, as the rest of a tracked frame leaves them.
  std::vector<uint8_t> other(state.range(1) ? 64u << 20 : 0u);
  for (auto _ : state) {
    if (!other.empty()) {
      state.PauseTiming();
      for (std::size_t i = 0; i < other.size(); i += 64) other[i] = uint8_t(other[i] + 1);
      benchmark::ClobberMemory();
      state.ResumeTiming();
    }
    for (std::size_t i = 0; i < corners.size(); ++i)
      templates[i].setFromImagePyramid(images, 10, 10, 0, corners[i].x + 0.01f, corners[i].y - 0.01f);
  }
  state.counters["features"] = double(corners.size());
}
BENCHMARK(BM_KLTTemplateCut)->Args({10, 0})->Args({80, 0})->Args({80, 1})->Unit(benchmark::kMicrosecond);

}  // namespace
