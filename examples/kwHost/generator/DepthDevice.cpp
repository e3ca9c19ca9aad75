#include "DepthDevice.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include <json/writer.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ARE/ARERenderer.h"
#include "GLSceneFixtures.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "TrackingFramework/Base/KRVModelCache.h"

namespace KRV::Demo {

namespace {

namespace Box = KRV::Testing::TexturedBox;

struct Lens {
  int width, height;
  float fx, fy, cx, cy;
};
// The colour camera keeps the demo's vertical field of view at 720 rows.
constexpr Lens kColour{1280, 720, 1094.4f, 1094.4f, 640.0f, 360.0f};
constexpr Lens kDepth{640, 576, 504.0f, 504.0f, 320.0f, 288.0f};
constexpr int kSupersampling = 2;
/// The colour camera's optical blur: a Gaussian of this deviation in pixels.
constexpr double kOpticalBlurSigma = 1.0;
constexpr double kPi = 3.14159265358979323846;

// p_depth = R * p_colour + t (t in mm): 32 mm along x, 6 degrees about y.
Eigen::Affine3d depthFromColour() {
  Eigen::Affine3d m = Eigen::Affine3d::Identity();
  m.linear() = Eigen::AngleAxisd(6.0 * kPi / 180.0, Eigen::Vector3d::UnitY()).toRotationMatrix();
  m.translation() = Eigen::Vector3d(-32.0, 0.0, 0.0);
  return m;
}

ARE::GLTest::Camera cameraOf(const Lens& lens, int scale, const Eigen::Affine3d& cameraFromModelMm) {
  ARE::GLTest::Camera camera;
  camera.width = lens.width * scale, camera.height = lens.height * scale;
  camera.fx = lens.fx * float(scale), camera.fy = lens.fy * float(scale);
  camera.cx = lens.cx * float(scale), camera.cy = lens.cy * float(scale);
  camera.nearPlane = 0.01f, camera.farPlane = 10.0f;
  // Model units (mm) to metres, so the clip planes and the distances are in metres.
  camera.pose = (Eigen::Affine3d(Eigen::Scaling(0.001)) * cameraFromModelMm).cast<float>();
  return camera;
}

// The renderer's frustum puts pixel i's centre at i + 0.5 of the lens's
// coordinates. The colour path reads pixel i as covering [i, i + 1] too, so
// its calibration is the lens's; the depth path unprojects pixel i of the
// depth image at coordinate i (and looks points up the same way), so the
// depth calibration's principal point is written half a pixel lower.
Json::Value calibrationOf(const Lens& lens, float centreShift) {
  Json::Value c;
  c["width"] = lens.width;
  c["height"] = lens.height;
  c["fx"] = lens.fx;
  c["fy"] = lens.fy;
  c["cx"] = lens.cx - centreShift;
  c["cy"] = lens.cy - centreShift;
  return c;
}

std::string frameName(const std::filesystem::path& out, const char* kind, std::size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "frame%05zu.png", i);
  return (out / kind / name).string();
}

}  // namespace

std::string writeDepthDeviceFolder(const std::string& objUri, const std::vector<Pose>& poses, std::size_t frames,
                                   const std::filesystem::path& out) {
  auto colourRenderer =
      ARE::ColorRenderer::create(unsigned(kColour.width * kSupersampling), unsigned(kColour.height * kSupersampling));
  auto depthRenderer = ARE::DepthRenderer::create(unsigned(kDepth.width), unsigned(kDepth.height));
  if (!colourRenderer || !depthRenderer) return "no OpenGL device for rendering";
  ModelCache cache;
  InitIssueList issues;
  const ARE::Model model = cache.get(objUri, issues);
  depthRenderer->clearColor[0] = 0.0f;

  std::filesystem::create_directories(out / "colour");
  std::filesystem::create_directories(out / "depth");
  cv::Mat back;
  const ImageRGB& demoBack = Box::background();
  cv::resize(cv::Mat(int(demoBack.getHeight()), int(demoBack.getWidth()), CV_8UC3,
                     const_cast<PixelRGB*>(demoBack.getPixels())),
             back, cv::Size(kColour.width, kColour.height), 0, 0, cv::INTER_LINEAR);
  const Eigen::Affine3d extrinsic = depthFromColour();
  frames = std::min(frames, poses.size());
  for (std::size_t i = 0; i < frames; ++i) {
    Eigen::Affine3d colourFromModel = Eigen::Affine3d::Identity();
    colourFromModel.linear() = poses[i].q.normalized().toRotationMatrix();
    colourFromModel.translation() = poses[i].t;

    const ARE::GLTest::Camera colourCamera = cameraOf(kColour, kSupersampling, colourFromModel);
    colourRenderer->setViewMatrix(colourCamera.view());
    colourRenderer->setProjectionMatrix(colourCamera.projection());
    colourRenderer->render({model});
    const cv::Mat rgba(kColour.height * kSupersampling, kColour.width * kSupersampling, CV_8UC4,
                       colourRenderer->getImage());
    cv::Mat bgr(kColour.height, kColour.width, CV_8UC3);
    const int s = kSupersampling;
    for (int y = 0; y < kColour.height; ++y)
      for (int x = 0; x < kColour.width; ++x) {
        float sum[3] = {0, 0, 0};
        for (int sy = 0; sy < s; ++sy)
          for (int sx = 0; sx < s; ++sx) {
            const cv::Vec4b p = rgba.at<cv::Vec4b>(s * y + sy, s * x + sx);
            const cv::Vec3b b = back.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c) sum[c] += p[3] > 0 ? p[c] : b[c];
          }
        for (int c = 0; c < 3; ++c) bgr.at<cv::Vec3b>(y, x)[2 - c] = cv::saturate_cast<uint8_t>(sum[c] / float(s * s));
      }
    // The lens and sensor of a real camera spread a point over a few pixels;
    // the renderer's samples alone keep the print's edges one pixel sharp.
    // The tracker reduces this 720-row image to a quarter of its width by
    // taking every fourth pixel, which on such sharp frames aliases the
    // print differently in every frame: the feature prediction drifts and
    // the object's look at the right pose no longer matches the one
    // remembered a few frames before.
    cv::GaussianBlur(bgr, bgr, cv::Size(0, 0), kOpticalBlurSigma);
    if (!cv::imwrite(frameName(out, "colour", i), bgr)) return "cannot write " + frameName(out, "colour", i);

    const ARE::GLTest::Camera depthCamera = cameraOf(kDepth, 1, extrinsic * colourFromModel);
    depthRenderer->setViewMatrix(depthCamera.view());
    depthRenderer->setProjectionMatrix(depthCamera.projection());
    depthRenderer->render({model});
    const float* distance = depthRenderer->getImage();
    cv::Mat depth(kDepth.height, kDepth.width, CV_16UC1);
    for (int y = 0; y < kDepth.height; ++y)
      for (int x = 0; x < kDepth.width; ++x) {
        const float metres = distance[size_t(y) * size_t(kDepth.width) + size_t(x)];
        depth.at<uint16_t>(y, x) =
            metres > 0.0f && metres < 60.0f ? uint16_t(std::lround(metres * 1000.0f)) : uint16_t(0);
      }
    if (!cv::imwrite(frameName(out, "depth", i), depth)) return "cannot write " + frameName(out, "depth", i);
  }

  Json::Value root;
  root["serialNumber"] = "000050";
  root["loop"] = false;
  Json::Value mode;
  mode["depthMode"] = 2;         // NFOV_unbinned
  mode["colourResolution"] = 1;  // 720P
  mode["colour"] = calibrationOf(kColour, 0.0f);
  mode["depth"] = calibrationOf(kDepth, 0.5f);
  root["calibrations"].append(mode);
  Json::Value e;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) e["rotation"].append(extrinsic.linear()(r, c));
  for (int r = 0; r < 3; ++r) e["translation"].append(extrinsic.translation()[r]);
  root["depthFromColour"] = e;
  std::ofstream file(out / "device.json");
  file << Json::writeString(Json::StreamWriterBuilder(), root);
  return file ? "" : "cannot write " + (out / "device.json").string();
}

}  // namespace KRV::Demo
