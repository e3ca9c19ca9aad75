/*
 * Finds the objects of a template container in a camera image and returns posed candidates,
 * grouped by scale level and then by class. Image and intrinsics are first turned by the same
 * number of quarter turns, so that search and pose computation share one turned frame; the
 * finished poses are turned back at the end. In between, gradients and descriptor grids are
 * computed, and pool tasks search each grid in interleaved rows. The work images, the gradients
 * and the pool belong to the tracker and are reused, so one tracker handles one track() call at a
 * time.
 */
#include "DOTTracker/KRVDOTTracker.h"

#include <opencv2/core.hpp>
#include <thread>

#include "Base/KRVException.h"
#include "DOTTracker/KRVDOTHelper.h"

namespace KRV {

namespace {

// Cosine and sine of 45°, the half angle that a quaternion stores for a quarter turn.
constexpr double kSqrtHalf = 0.7071067811865476;

void checkRotation(int rotation) {
  if (rotation < 0 || rotation > 3) throw InternalError("DOTTracker: rotation must be 0 to 3 quarter turns");
}

// Returns false when either image is not of type I, which lets spinImage try the next type; source
// and destination must therefore have the same type. Odd quarter turns allocate the destination
// with its sides swapped.
template <typename I>
bool spinTyped(const Image& source, Image& destination, int rotation, int cvType) {
  const auto* from = dynamic_cast<const I*>(&source);
  auto* to = dynamic_cast<I*>(&destination);
  if (!from || !to) return false;
  const auto width = static_cast<unsigned>(from->getWidth());
  const auto height = static_cast<unsigned>(from->getHeight());
  if (rotation == 1 || rotation == 3)
    to->allocate(height, width);
  else
    to->allocate(width, height);
  // An empty image counts as done once the destination has its size, and OpenCV is not called.
  if (width == 0 || height == 0) return true;
  // cv::Mat wraps only non-const memory, hence the cast; `in` is only read.
  const cv::Mat in(static_cast<int>(height), static_cast<int>(width), cvType, const_cast<void*>(from->getData()));
  cv::Mat out(static_cast<int>(to->getHeight()), static_cast<int>(to->getWidth()), cvType, to->getData());
  switch (rotation) {
    case 0:
      in.copyTo(out);
      break;
    case 1:
      cv::rotate(in, out, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
    case 2:
      cv::rotate(in, out, cv::ROTATE_180);
      break;
    default:
      cv::rotate(in, out, cv::ROTATE_90_CLOCKWISE);
      break;
  }
  // The output wraps the image's own buffer; OpenCV must not have replaced it.
  if (out.data != to->getData()) throw InternalError("spinImage: rotation did not write the destination image");
  return true;
}

// Creates an image of the same runtime type as the argument, without its pixels. Ownership passes
// on only after the cast has succeeded; otherwise `created` destroys the object and the result is
// null.
std::unique_ptr<Image> createLike(const Image& image) {
  std::unique_ptr<Base> created = image.getType().create();
  auto* asImage = dynamic_cast<Image*>(created.get());
  if (!asImage) return nullptr;
  created.release();
  return std::unique_ptr<Image>(asImage);
}

}  // namespace

DOTTracker::DOTTrackerParameters::DOTTrackerParameters() {
  poseMode.add(0, "HOMOGRAPHY",
               "Computes the homography from both bounding boxes and copies the values into the rotation matrix.");
  poseMode.add(1, "ROT_AXISANGLE",
               "Computes rotation with axis-angle. Assumes that the pose change is induced by a rotation around the "
               "optical center.");
  poseMode.add(2, "ROT_EULER",
               "Computes rotation with Euler / Givens rotations. Assumes that the pose change is induced by a "
               "rotation around the optical center.");
  poseMode.add(3, "PROPAGATE", "Only propagates the pose of the reference template.");
  poseMode.set(2);
}

// Half the hardware threads, kept between 1 and 4: 6 threads give 3 and 16 give 4. A count of 0,
// which the standard library returns when it is unknown, gives 1.
int32_t DOTTracker::poolSizeFor(unsigned hardwareThreads) {
  if (hardwareThreads < 3) return 1;
  return static_cast<int32_t>(std::min(4u, hardwareThreads / 2));
}

// Scales the relative threshold to a bit count and truncates it: 484 · 0.8 = 387.2 becomes 387.
// The negated comparison also sends NaN to 0, and the upper limit keeps the conversion to int
// within range.
unsigned DOTTracker::absoluteThreshold(int maxSimilarityScore, float threshold) {
  const float scaled = static_cast<float>(maxSimilarityScore) * threshold;
  if (!(scaled > 0.0f)) return 0u;
  return scaled >= 2147483647.0f ? 2147483647u : static_cast<unsigned>(static_cast<int>(scaled));
}

DOTTracker::DOTTracker()
    : pool(std::make_unique<Threading::ThreadPool>(poolSizeFor(std::thread::hardware_concurrency()))) {}

DOTTracker::~DOTTracker() = default;

void DOTTracker::spinImage(const Image& source, Image& destination, int rotation) {
  checkRotation(rotation);
  if (spinTyped<ImageRGBA>(source, destination, rotation, CV_8UC4)) return;
  if (spinTyped<ImageGREY>(source, destination, rotation, CV_8UC1)) return;
  if (spinTyped<ImageRGB>(source, destination, rotation, CV_8UC3)) return;
  throw InternalError("spinImage: unsupported image type.");
}

// Follows spinImage. A counterclockwise quarter turn moves the normalized point (x, y) to (y, 1 -
// x), so 640 × 480 with centre (0.6, 0.5) becomes 480 × 640 with centre (0.5, 0.4). Three turns
// give (1 - y, x), and two mirror both coordinates.
IntrinsicData DOTTracker::rotateIntrinsics(const IntrinsicData& intrinsics, int rotation) {
  IntrinsicData turned(intrinsics);
  const double fx = intrinsics.getFxNorm();
  const double fy = intrinsics.getFyNorm();
  const double cx = intrinsics.getCxNorm();
  const double cy = intrinsics.getCyNorm();
  switch (rotation) {
    case 1:
    case 3:
      turned.setResolution(Resolution(intrinsics.getHeight(), intrinsics.getWidth()));
      turned.setFxNorm(fy);
      turned.setFyNorm(fx);
      turned.setCxNorm(rotation == 1 ? cy : 1.0 - cy);
      turned.setCyNorm(rotation == 1 ? 1.0 - cx : cx);
      break;
    case 2:
      turned.setCxNorm(1.0 - cx);
      turned.setCyNorm(1.0 - cy);
      break;
    default:
      break;
  }
  return turned;
}

std::shared_ptr<DOTHypothesesContainer> DOTTracker::track(const Image& image, const IntrinsicData& intrinsics,
                                                          const DOTTemplateContainer& container,
                                                          const DOTTrackerParameters& parameters) {
  checkRotation(parameters.rotation);
  // The work images take the type of the first image and are kept, so a later image of another
  // type makes spinImage throw.
  if (!workImage) workImage = createLike(image);
  if (!smoothedImage) smoothedImage = createLike(image);
  if (!workImage || !smoothedImage) throw InternalError("spinImage: unsupported image type.");

  spinImage(image, *workImage, parameters.rotation);
  const IntrinsicData turned = rotateIntrinsics(intrinsics, parameters.rotation);
  // A negative threshold is raised to 0 first, since the cast would make it a huge unsigned value.
  DOTHelper::preprocessInputImage(*workImage, static_cast<unsigned>(std::max(parameters.gradientThreshold, 0)),
                                  gradients, *smoothedImage);
  const std::vector<std::shared_ptr<DOTDescriptorsImage>> levels = DOTHelper::calculateDescriptorsImages(
      gradients, container, parameters.gradientThreshold, parameters.scaleLevels,
      static_cast<unsigned>(parameters.scaleMethod), parameters.maxScaleRatio);

  const unsigned taskCount = parameters.singleThreaded ? 1u : static_cast<unsigned>(pool->getNumThreads());
  const unsigned threshold = absoluteThreshold(container.getMaxSimilarityScore(), parameters.threshold);
  const bool clustered = container.isClustered();

  std::vector<DotCandidateList> levelLists(levels.size());
  for (std::size_t s = 0; s < levels.size(); ++s) {
    DotCandidateList& list = levelLists[s];
    const DOTDescriptorsImage& level = *levels[s];
    for (unsigned i = 0; i < taskCount; ++i) {
      // The task count serves as row step and the task index as first row: with 3 tasks, task 1
      // searches rows 1, 4, 7 and so on. `level` and `list` are captured by reference, so wait()
      // has to finish before the loop moves on.
      pool->submit([&container, &level, &list, threshold, taskCount, i, clustered] {
        DotCandidateList local = clustered ? container.searchClustered(level, threshold, taskCount, i)
                                           : container.searchLinear(level, threshold, taskCount, i);
        list.take(local);
      });
    }
    pool->wait();
  }

  std::vector<int> classIds;
  container.getClassIDs(classIds);
  auto hypotheses = std::make_shared<DOTHypothesesContainer>();
  // Indexed by scale level, then by position in classIds. A class without candidates still has its
  // empty list, so the positions agree across levels.
  hypotheses->resize(levels.size());
  for (std::size_t s = 0; s < levels.size(); ++s) {
    DotCandidateContainer& perClass = (*hypotheses)[s];
    perClass.resize(classIds.size());
    // Tasks deliver in no fixed order, so the list is sorted before it is split; the split below
    // adds candidates to each class in that order.
    levelLists[s].sort();
    for (std::size_t k = 0; k < classIds.size(); ++k) {
      for (const DotCandidate& candidate : levelLists[s]) {
        if (!candidate.templateEntry || candidate.templateEntry->dotTemplate->getClassNr() != classIds[k]) continue;
        DotCandidate placed = candidate;
        placed.pose = computePose(candidate, turned, parameters);
        perClass[k].add(placed);
      }
    }
  }

  // The opposite turn about the viewing axis, as a quaternion with the scalar part first: +90° for
  // one quarter turn, 180° for two and -90° for three.
  EuclideanTransform unturn = EuclideanTransform::identity();
  switch (parameters.rotation) {
    case 1:
      unturn.setRotation(OXM::Math::QuaternionT<double>(kSqrtHalf, 0.0, 0.0, kSqrtHalf));
      break;
    case 2:
      unturn.setRotation(OXM::Math::QuaternionT<double>(0.0, 0.0, 0.0, 1.0));
      break;
    case 3:
      unturn.setRotation(OXM::Math::QuaternionT<double>(kSqrtHalf, 0.0, 0.0, -kSqrtHalf));
      break;
    default:
      break;
  }
  // Multiplied from the left because the correction acts in camera space, after the object's own
  // pose.
  if (parameters.rotation != 0)
    for (DotCandidateContainer& level : *hypotheses)
      for (DotCandidateList& list : level)
        for (DotCandidate& candidate : list) candidate.pose = unturn * candidate.pose;
  return hypotheses;
}

}  // namespace KRV
