/*
 * Finds up to three well-textured windows in a rendered view and learns a template at each. A
 * probe that accepts every orientation is matched against the descriptors of the view; the sorted
 * matches are then filtered by border, mutual distance and spread of orientations. The surviving
 * window centres are paired with their depths and passed to DOTTrainer, which fills the container.
 */
#include "DOTTracker/KRVDOTCornerTemplates.h"

#include <cstdlib>

#include "DOTTracker/KRVDOTBuffers.h"
#include "DOTTracker/KRVDOTDescriptorsImage.h"
#include "DOTTracker/KRVDOTGenerator.h"
#include "DOTTracker/KRVDOTTrainer.h"

namespace KRV {

namespace {

constexpr uint32_t kGrid = 22;
constexpr uint32_t kCell = 7;
constexpr uint32_t kGridPixels = kGrid * kCell;  // 154
constexpr int kBorder = 7;
constexpr int kSpacing = 38;
constexpr std::size_t kMaxCorners = 3;
constexpr float kThreshold = 14.0f / 255.0f;
// A probe window scores the cells that carry any orientation: 121 is a quarter of the 484.
constexpr unsigned kMinScore = 121;

}  // namespace

std::vector<OXM::Math::VectorF<double, 2>> findCornerCenters(const GradientImages& view) {
  std::vector<OXM::Math::VectorF<double, 2>> centers;
  const int width = static_cast<int>(view.magnitude.getWidth()), height = static_cast<int>(view.magnitude.getHeight());
  // A view needs at least 154 + 2 · 7 = 168 pixels in each direction, otherwise no window could
  // pass the border test below.
  if (width < int(kGridPixels) + 2 * kBorder || height < int(kGridPixels) + 2 * kBorder) return centers;

  const DOTDescriptorsImage descriptors(view.magnitude, view.direction, kCell, 1, 0, 0, kThreshold, 1.0f);
  // Every descriptor byte of the probe holds all seven orientation bits and no reliability bit.
  auto probe = std::make_shared<DOTemplate>(kGrid, kGrid, kCell, 8);
  // ANDed with a cell byte, 127 leaves each orientation bit standing (8 & 127 = 8) but clears a
  // cell that has only the reliability bit (128 & 127 = 0).
  for (uint32_t i = 0; i < probe->getTemplateDataSize(); ++i) probe->getTemplateData()[i] = 127;
  DOTTemplateContainer probeContainer(kGrid, kGrid, kCell);
  probeContainer.initialize(kGrid, kGrid, kCell);
  // The container gets a DOTemplate object of its own; probe stays here for the isValidTemplate
  // calls in the loop.
  probeContainer.addTemplate(std::make_shared<DOTemplate>(*probe), true);

  DotCandidateList matches = probeContainer.searchLinear(descriptors, kMinScore, 1, 0);
  matches.sort();

  std::vector<std::pair<int, int>> taken;
  const uint32_t size[2] = {kGridPixels, kGridPixels};
  for (const DotCandidate& candidate : matches) {
    if (taken.size() == kMaxCorners) break;
    const int x = candidate.x, y = candidate.y;
    if (x < kBorder || y < kBorder || x + int(kGridPixels) + kBorder > width ||
        y + int(kGridPixels) + kBorder > height)
      continue;
    bool apart = true;
    // Closeness in one direction is enough to reject: with (20, 20) taken, (100, 30) is dropped
    // because the rows differ by only 10.
    for (const auto& [tx, ty] : taken)
      if (std::abs(x - tx) < kSpacing || std::abs(y - ty) < kSpacing) apart = false;
    if (!apart) continue;
    const std::size_t offset = std::size_t(y) * std::size_t(width) + std::size_t(x);
    const std::vector<int> histogram =
        computeOrientationHistogram(static_cast<const float*>(view.magnitude.getData()) + offset,
                                    static_cast<const float*>(view.direction.getData()) + offset, width, size, 8,
                                    kThreshold);
    if (!probe->isValidTemplate(histogram)) continue;
    taken.emplace_back(x, y);
    // Moves from the window's top left corner to its middle, 77 pixels on: a match at (10, 20)
    // gives the centre (87, 97).
    centers.emplace_back(x + kGridPixels / 2.0, y + kGridPixels / 2.0);
  }
  return centers;
}

void createCornerTemplates(DOTTemplateContainer& container, const GradientImages& view, const ImageZBuffer& depth,
                           const Camera& camera, bool useReliabilityFlag) {
  const std::vector<OXM::Math::VectorF<double, 2>> centers = findCornerCenters(view);
  std::vector<float> depths;
  depths.reserve(centers.size());
  // One depth per centre in the same order, since the two lists are passed on side by side. The
  // depth image has to cover the same pixels as the view.
  for (const auto& c : centers)
    depths.push_back(DOTGenerator::getDepth(depth, static_cast<int>(c[0]), static_cast<int>(c[1]), 0));
  DOTTrainer::createWithCenterPoints(container, view, centers, depths, camera, 0, useReliabilityFlag, 1.0f / 255.0f);
}

}  // namespace KRV
