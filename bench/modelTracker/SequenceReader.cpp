/*
 * Builds a Sequence from a ground-truth list, in which each entry leads to one image and one
 * intrinsics file. Order and indices come from the list, not from the folder. A Sequence holds a
 * single camera, so the intrinsics of each frame are read and must equal the first frame's.
 * `start` stays empty, which makes runTracker begin at the first frame's truth.
 */
#include "SequenceReader.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "TestSupport/KRVTestGroundTruth.h"

namespace KRV::Bench {

namespace {

IntrinsicData readIntrinsics(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  // The parser sees only the text, so its exceptions are rethrown with the file added.
  try {
    return XMLSerialization::Legacy::read<IntrinsicDataPerspective>(text.str())->getIntrinsicData();
  } catch (const std::exception& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
}

}  // namespace

Sequence readSequence(const std::filesystem::path& folder, const std::filesystem::path& truthFile,
                      unsigned maxFrames) {
  const std::vector<Testing::GroundTruthPose> truth = Testing::readGroundTruth(truthFile);
  if (truth.empty()) throw std::runtime_error(truthFile.string() + ": no frames");
  Sequence sequence;
  for (const Testing::GroundTruthPose& pose : truth) {
    // Tested before any file of the frame is opened, so a `maxFrames` of 0 gives an empty sequence
    // without an error.
    if (sequence.frames.size() == maxFrames) break;
    const std::string base = (folder / Testing::sequenceFrameStem(pose.frame)).string();
    const IntrinsicData intrinsics = readIntrinsics(base + "_intrDisp.xml");
    if (sequence.frames.empty())
      sequence.intrinsics = intrinsics;
    else if (!(intrinsics == sequence.intrinsics))
      throw std::runtime_error(base + "_intrDisp.xml: the intrinsics differ from the first frame's");
    // `judged` is not listed and keeps its default of true. cv::imread returns an empty matrix for
    // a file it cannot read, which the next line turns into an exception.
    SequenceFrame frame{pose.frame, cv::imread(base + ".png", cv::IMREAD_COLOR), pose.cameraFromModel};
    if (frame.image.empty()) throw std::runtime_error("cannot read " + base + ".png");
    const Resolution& resolution = intrinsics.getResolution();
    if (uint64_t(frame.image.cols) != resolution.getWidth() || uint64_t(frame.image.rows) != resolution.getHeight())
      throw std::runtime_error(base + ".png: the image size differs from the intrinsics' resolution");
    sequence.frames.push_back(std::move(frame));
  }
  return sequence;
}

}  // namespace KRV::Bench
