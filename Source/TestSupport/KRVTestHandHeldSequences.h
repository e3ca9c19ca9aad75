#pragma once

// The hand-held test sequences: camera paths over the hand-held scene with
// ground truth, each 120 frames long at 30 frames a second:
//   "clutterOrbit"    a slow orbit with mild shake, clutter and distractors
//   "strongShake"     hand-held shake with steps up to 20 mm and 3 degrees
//                     per frame and long exposures (strong motion blur)
//   "lightingChange"  gain ramps down and jumps up, the light moves and
//                     switches sides; the noise stays, so darker frames are
//                     noisier
//   "handOcclusion"   a hand passes across the object twice
//   "leaveReenter"    the camera turns away until the object is out of view
//                     for about 25 frames (the distractors stay in view), then
//                     back
// Every sequence has the block the model lacks on the object's top and the
// distractors beside it.

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/KRVTestGroundTruth.h"
#include "TestSupport/KRVTestHandHeldScene.h"

namespace KRV::Testing::HandHeld {

struct Sequence {
  std::string name;
  SceneOptions scene;
  /// One per frame; frame i's ground truth is exposures[i].cameraFromModel.
  std::vector<Exposure> exposures;
  std::vector<GroundTruthPose> groundTruth() const;
};

/// The names above, in that order.
const std::vector<std::string>& sequenceNames();

/// The sequence of that name (the same every time: the shake and noise are
/// seeded). A `shakeVariant` other than 0 gives the same sequence with the
/// hand-held shake drawn anew (its own seed), a camera path that differs
/// from frame 0 on. Throws std::invalid_argument for an unknown name.
Sequence makeSequence(const std::string& name, unsigned shakeVariant = 0);

/// The largest camera step between two consecutive frames: the camera
/// centre's move in metres and the rotation angle in radians.
struct Step {
  double translation = 0, rotation = 0;
};
Step largestStep(const Sequence& sequence);

/// Writes frames [first, first + count) (clamped to the sequence) as the
/// image-sequence source's files into the folder (created when missing):
/// "<stem>.png" and "<stem>_intrDisp.xml" per frame, the stem being
/// sequenceFrameStem of the frame index, the ground truth "groundTruth.txt"
/// and "frameFacts.txt" (formatFrameFacts). Throws std::runtime_error when a
/// file cannot be written.
void writeSequence(const std::filesystem::path& folder, const Camera& camera, const Sequence& sequence,
                   unsigned first = 0, unsigned count = ~0u);

/// "frameFacts.txt": a comment line, then "<frame> <inView> <occluded>
/// <gain>" per frame.
std::string formatFrameFacts(const std::vector<unsigned>& frames, const std::vector<FrameFacts>& facts,
                             const std::vector<double>& gains);

/// The facts of "frameFacts.txt" by frame index order; throws
/// std::runtime_error "line <n>: <reason>" for a malformed line.
struct FrameFactsLine {
  unsigned frame = 0;
  FrameFacts facts;
  double gain = 1.0;
};
std::vector<FrameFactsLine> parseFrameFacts(const std::string& text);

}  // namespace KRV::Testing::HandHeld
