/*
 * Renders the top asset of the stack to one image or to a series of images on rings around it.
 * Both commands follow one sequence: refuse a missing asset, skip one without triangles, prepare
 * the asset into a RenderContext, add the camera views, render them in one call and restore the
 * asset. The cameras are placed from the context's bounding box, image size and field of view, so
 * views are added only after the preparation.
 */
#include "cli/RenderCommands.h"

#include <Eigen/Dense>

#include <cmath>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include "asset/Asset.h"
#include "operations/RenderOperation.h"
#include "settings/FileHelpers.h"
#include "settings/Logging.h"
#include "settings/Progress.h"
#include "settings/Settings.h"
#include "settings/ValueParsing.h"
#include "settings/ViewMatrix.h"

namespace tsnx {
namespace {

// Null mesh entries are skipped. A total of zero makes both commands warn and succeed, so the
// pipeline goes on.
std::uint64_t triangleCount(const Asset& asset) {
  std::uint64_t count = 0;
  for (const auto& mesh : asset.meshes) {
    if (mesh) count += mesh->indices.size() / 3;
  }
  return count;
}

// Needs at least three elements. A zero vector comes back unchanged instead of being divided by
// zero.
Vector3 normalised(const std::vector<double>& v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0) return {v[0] / length, v[1] / length, v[2] / length};
  return {v[0], v[1], v[2]};
}

Vector3 cross(const Vector3& a, const Vector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The camera of one image from the stored view matrix or the camera settings.
RenderView cameraFor(const RenderContext& context, const std::string& path) {
  RenderView view;
  view.fileName = path;
  if (!isViewMatrixUnset()) {
    const Matrix4& stored = getViewMatrix();
    Eigen::Matrix4d v;
    // The matrix is stored column by column, so the translation sits at indices 12 to 14.
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) v(r, c) = stored[std::size_t(4 * c + r)];
    // The inverse maps camera space to world space: its fourth column is the eye, its second is
    // up, and its third points backwards, hence the minus for the view direction.
    const Eigen::Matrix4d w = v.inverse();
    for (int i = 0; i < 3; ++i) {
      view.eye[std::size_t(i)] = w(i, 3);
      view.direction[std::size_t(i)] = -w(i, 2);
      view.up[std::size_t(i)] = w(i, 1);
    }
    return view;
  }
  std::vector<double> up, direction, position;
  parseNumberList(getStringSetting(StringSettingId::RenderingCameraUpVector)->value, up);
  parseNumberList(getStringSetting(StringSettingId::RenderingCameraViewVector)->value, direction);
  parseNumberList(getStringSetting(StringSettingId::RenderingCameraPosition)->value, position);
  // A list of any other length leaves the view's initial value in place.
  if (direction.size() == 3) view.direction = normalised(direction);
  if (up.size() == 3) view.up = normalised(up);
  // An explicit position is used with direction and up as they stand; only without one is the
  // camera fitted to the box.
  if (position.size() == 3) {
    view.eye = {position[0], position[1], position[2]};
    return view;
  }
  const Vector3 back{-view.direction[0], -view.direction[1], -view.direction[2]};
  // Makes up perpendicular to the view direction: looking along (0, 0, -1) with up (0, 1, 0), back
  // is (0, 0, 1), right is (1, 0, 0) and up stays (0, 1, 0).
  Vector3 right = cross(view.up, back);
  const double length = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
  if (length > 0) right = {right[0] / length, right[1] / length, right[2] / length};
  view.up = cross(back, right);
  Box box;
  for (std::size_t i = 0; i < 6; ++i) box[i] = context.boundingBox[i];
  view.eye = fitCameraPosition(right, view.up, back, box, double(context.width) / double(context.height),
                               double(context.fieldOfView));
  return view;
}

// Exactly this many images are still accepted: 1000 by 100 passes, 1001 by 100 is refused.
constexpr std::uint64_t kMaxSeriesImages = 100000;

bool showProgress() { return getIntSetting(IntSettingId::LoggingInfoLevel)->value >= 3; }

} // namespace

tsn::Status RenderImageCommand::execute(tsn::Metrics&) {
  if (assetStack.empty() || !assetStack.back()) {
    return tsn::Status(tsn::Status::Error, "Unable to render image: no asset available to render!");
  }
  Asset& asset = *assetStack.back();
  if (asset.meshes.empty() || triangleCount(asset) == 0) {
    logWarning(2) << "Asset has no geometry, skipping rendering." << std::endl;
    return tsn::Status();
  }
  logInfo(3) << "Rendering image to file \"" << path_ << "\"." << std::endl;
  const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
  if (!parent.empty()) tsnio::utils::ensureDirectory(parent.string());
  RenderContext context;
  prepareAssetForRendering(asset, context.shadingMode, getBoolSetting(BoolSettingId::RenderingEnableDropShadow)->value,
                           context);
  context.views.push_back(cameraFor(context, path_));
  ConsoleProgressBar bar;
  const tsn::Status status = renderViews(context, showProgress() ? &bar : nullptr);
  // Reached with a failed render status too, which is returned only after the asset is restored.
  restoreAssetAfterRendering(asset, context);
  logInfo(3) << "Done." << std::endl;
  return status;
}

tsn::Status RenderTurntableSeriesCommand::execute(tsn::Metrics&) {
  if (perRow_ == 0 || rows_ == 0) {
    return tsn::Status(tsn::Status::Error, "Request to render image series with zero images. Not rendering anything.");
  }
  // The counts are unsigned, so 4294967295 reads as -1 here. The limit below multiplies in 64 bits
  // because 65536 by 65536 would wrap to zero in 32.
  if (std::int32_t(perRow_) < 0 || std::int32_t(rows_) < 0) {
    return tsn::Status(tsn::Status::Error,
                       "Request to render image series with a negative number of images. Not rendering anything.");
  }
  // Every image is a camera held in memory: the series size is bounded.
  if (std::uint64_t(perRow_) * std::uint64_t(rows_) > kMaxSeriesImages) {
    return tsn::Status(tsn::Status::Error, "Request to render image series with more than " +
                                               std::to_string(kMaxSeriesImages) +
                                               " images. Not rendering anything.");
  }
  if (assetStack.empty() || !assetStack.back()) {
    return tsn::Status(tsn::Status::Error, "Unable to render image series: no asset available to render!");
  }
  Asset& asset = *assetStack.back();
  if (asset.meshes.empty() || triangleCount(asset) == 0) {
    logWarning(2) << "Asset has no geometry, skipping rendering." << std::endl;
    return tsn::Status();
  }
  logInfo(3) << "Rendering image series to directory \"" << directory_ << "\"." << std::endl;
  if (!tsnio::utils::ensureDirectory(directory_)) {
    std::string quoted = "\"";
    for (char c : directory_) {
      // Inside the quotes, a quote or ampersand gets an ampersand before it: a&b is shown as
      // "a&&b".
      if (c == '"' || c == '&') quoted += '&';
      quoted += c;
    }
    quoted += '"';
    return tsn::Status(tsn::Status::Error, "Unable to create directory path " + quoted +
                                               " for resulting images - not executing image series creation command.");
  }
  RenderContext context;
  context.outputDirectory = directory_;
  prepareAssetForRendering(asset, context.shadingMode, getBoolSetting(BoolSettingId::RenderingEnableDropShadow)->value,
                           context);
  const auto& b = context.boundingBox;
  const double c[3] = {(b[0] + b[3]) / 2, (b[1] + b[4]) / 2, (b[2] + b[5]) / 2};
  const double r = 0.5 * std::sqrt((b[3] - b[0]) * (b[3] - b[0]) + (b[4] - b[1]) * (b[4] - b[1]) +
                                   (b[5] - b[2]) * (b[5] - b[2]));
  const double f = double(context.fieldOfView);
  const double a = context.width < context.height ? double(context.width) / double(context.height) : 1.0;
  // The distance grows with half the box diagonal. A portrait image divides the first term by its
  // aspect ratio, so 512 by 1024 doubles it; with r = 1, a = 1 and a field of view of 90 degrees,
  // d is about 1.707.
  const double d = r / (std::tan(f / 2) * a) + std::sin(f / 2) * r;
  const std::uint64_t n = perRow_, k = rows_;
  const double pi = 3.14159265358979323846;
  const double step = 2 * pi / double(n);
  // The rings stop short of the poles: three rows span 120 degrees and lie at 60, 0 and -60, two
  // rows at 45 and -45.
  const double span = (1.0 - 1.0 / double(k)) * pi;
  // Width of the largest index, from the base-10 logarithm of the image count: 12 images give 2
  // digits, 00 to 11.
  const int digits = int(std::ceil(std::log(double(n * k)) / 2.302585092994046));
  const std::string extension =
      getStringSetting(StringSettingId::RenderingBackground)->value == "transparent" ? ".png" : ".jpg";
  double t = 0.0;
  for (std::uint64_t j = 0; j < k; ++j) {
    // A single row lies level with the centre, which also avoids dividing by k - 1 = 0.
    const double e = k == 1 ? 0.0 : span / 2 - double(j) * span / double(k - 1);
    for (std::uint64_t i = 0; i < n; ++i) {
      RenderView view;
      // The direction points at the box centre, so the eye lies d behind it: t = 0 and e = 0 put
      // the camera on the positive z side.
      view.direction = {-std::cos(e) * std::sin(t), -std::sin(e), -std::cos(e) * std::cos(t)};
      for (int q = 0; q < 3; ++q) view.eye[std::size_t(q)] = c[q] - d * view.direction[std::size_t(q)];
      view.up = {-std::sin(t) * std::sin(e), std::cos(e), -std::cos(t) * std::sin(e)};
      std::ostringstream name;
      name << std::setw(digits) << std::setfill('0') << (i + n * j) << extension;
      view.fileName = name.str();
      context.views.push_back(view);
      // The angle runs on across rows; n steps make a full turn, so each ring starts at the same
      // side again.
      t += step;
    }
  }
  ConsoleProgressBar bar;
  const tsn::Status status = renderViews(context, showProgress() ? &bar : nullptr);
  restoreAssetAfterRendering(asset, context);
  logInfo(3) << "Done." << std::endl;
  if (!status.ok()) {
    return tsn::Status(tsn::Status::Error, "Unable to render image series: an error occured during rendering.");
  }
  return tsn::Status();
}

} // namespace tsnx
