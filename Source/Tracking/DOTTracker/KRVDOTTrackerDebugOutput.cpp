// The drawing of the matches of earlier track calls.
#include <stdexcept>

#include "Base/KRVException.h"
#include "DOTTracker/KRVDOTHelper.h"
#include "DOTTracker/KRVDOTTracker.h"
#include "DataBases/KRVImageFunctions.h"

namespace KRV {

namespace {

// Draws into the given image in place. Position and scale go to the template unchanged, so the
// image has to be the turned one that the matching saw. The caller must have tested templateEntry
// and dotTemplate, as both are dereferenced here.
void drawCandidate(const DotCandidate& candidate, const std::shared_ptr<ImageRGB>& image, int r, int g, int b) {
  candidate.templateEntry->dotTemplate->drawBinaryImage(image, candidate.x, candidate.y, r, g, b, candidate.scale);
}

}  // namespace

std::vector<DOTTracker::DebugOutput> DOTTracker::createDebugOutput(
    const std::vector<std::shared_ptr<Image>>& images,
    const std::vector<std::shared_ptr<DOTHypothesesContainer>>& hypotheses, const DOTTemplateContainer& container,
    const DOTTrackerParameters& parameters) {
  if (images.size() != hypotheses.size())
    throw std::invalid_argument("DOTTracker::createDebugOutput: one hypotheses container per image is needed");
  std::vector<DebugOutput> result;
  result.reserve(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (!images[i]) throw std::invalid_argument("DOTTracker::createDebugOutput: image is null");
    DebugOutput output;
    output.image = std::make_shared<ImageRGB>();
    output.geometry = std::make_shared<GeometryContainer>();

    // The cached images exist only after the first track call.
    if (!workImage || !smoothedImage) throw InternalError("spinImage: unsupported image type.");
    // This overwrites the tracker's own work image, and the next steps its gradients and smoothed
    // image, so no track call may run meanwhile.
    spinImage(*images[i], *workImage, parameters.rotation);
    ImageFunctions::copyImage(*workImage, *output.image);
    // A negative threshold is raised to 0 first, since the cast to unsigned would turn -1 into
    // 4294967295.
    DOTHelper::preprocessInputImage(*workImage, static_cast<unsigned>(std::max(parameters.gradientThreshold, 0)),
                                    gradients, *smoothedImage);
    // The pyramid is computed again rather than taken from the hypotheses, so the overlays fit
    // only when container and parameters are those of the track call.
    const std::vector<std::shared_ptr<DOTDescriptorsImage>> levels = DOTHelper::calculateDescriptorsImages(
        gradients, container, parameters.gradientThreshold, parameters.scaleLevels,
        static_cast<unsigned>(parameters.scaleMethod), parameters.maxScaleRatio);

    // A null hypotheses entry still yields an output with the turned image, only without drawings.
    if (hypotheses[i]) {
      const DOTHypothesesContainer& levelsOfImage = *hypotheses[i];
      for (std::size_t s = 0; s < levelsOfImage.size(); ++s) {
        if (s < levels.size()) output.descriptorOverlays.push_back(levels[s]->createDebugGeometry());
        for (const DotCandidateList& list : levelsOfImage[s])
          for (const DotCandidate& candidate : list)
            if (candidate.templateEntry && candidate.templateEntry->dotTemplate) drawCandidate(candidate, output.image, 0, 0, 255);
      }
      const DotCandidate best = DOTHelper::getBestCandidate(levelsOfImage);
      if (best.templateEntry && best.templateEntry->dotTemplate) {
        // Drawn after all the others so that the green edges lie on top of the blue ones.
        drawCandidate(best, output.image, 0, 255, 0);
        best.templateEntry->dotTemplate->renderTemplate(best.x, best.y, output.geometry, 0, 255, best.scale, 0);
      }
    }
    result.push_back(std::move(output));
  }
  return result;
}

}  // namespace KRV
