/*
 * Assembles one frame from an image file and the side files that share its path without the
 * extension. The image comes first and decides whether there is a frame at all; intrinsics and
 * pose follow, then the time stamp they share with the image, and the depth data last. The
 * caller's options are both input and output: a kind that cannot be read has its flag cleared, so
 * later calls with the same object no longer look for it.
 */
#include "ApplicationFramework/KRVImageSequenceFrame.h"

#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "VFS/VFSPathUtils.h"

namespace KRV {

namespace {

const char* kSource = "Source/System/FileIO/KRVImageSequenceFrame";

const char* kIntrinsicsHint =
    "Please either use an image sequence with intrinsic data or set \"ignoreImageSequenceIntrinsics\" to true.";
const char* kSlamPoseHint =
    "Please either use an image sequence with extrinsic data or set \"extendibleTracking\" to false.";

}  // namespace

ImageSequenceFrame ImageSequenceFrame::load(const std::string& fileName, Options& options) {
  ImageSequenceFrame frame;
  auto image = std::make_shared<ImageRGBA>();
  // Returns before the options are touched, so an unreadable image does not switch off any side
  // data. ImageSequence::updateFileList recognises this case by the empty image pointer.
  if (!image->loadFile(fileName)) return frame;
  image->setFileName(fileName);
  frame.image = image;

  // For "dir/f1.png" the base is "dir/f1", which makes the depth file "dir/f1.zbuf".
  const std::string base = VFS::removeExtension(fileName);
  if (options.useIntrinsics) {
    auto intrinsic = XMLSerialization::readLegacyXMLFile<IntrinsicDataPerspective>(base, "intrDisp", kIntrinsicsHint);
    options.useIntrinsics = intrinsic.has_value();
    if (intrinsic) frame.intrinsic = *intrinsic;
  }
  if (options.useSlamPose) {
    auto pose = XMLSerialization::readLegacyXMLFile<ExtrinsicData>(base, "slamPose", kSlamPoseHint);
    options.useSlamPose = pose.has_value();
    if (pose) frame.slamPose = *pose;
  }

  // A positive time recorded with the pose wins over the clock, so the pose has to be read before
  // this point. Image, intrinsics and pose then carry the same stamp.
  const double t =
      frame.slamPose && frame.slamPose->getTimeStamp() > 0 ? frame.slamPose->getTimeStamp() : currentTimeStamp();
  frame.image->setTimeStamp(t);
  if (frame.intrinsic) frame.intrinsic->setTimeStamp(t);
  if (frame.slamPose) frame.slamPose->setTimeStamp(t);

  if (options.useDepth) {
    const std::string depthFile = base + ".zbuf";
    auto depthImage = std::make_shared<ImageZBuffer>();
    if (!depthImage->loadFile(depthFile)) {
      KRV_LOG(LOG_WARNING, kSource,
              "Did not find \"%s\". Please either use an image sequence with depth data or remove \"readDepthData\".\n",
              depthFile.c_str());
      options.useDepth = false;
    } else {
      depthImage->setFileName(depthFile);
      auto intrinsics =
          XMLSerialization::readLegacyXMLFile<IntrinsicDataPerspective>(base, "intrDepth", "Please specify the depth image intrinsic.");
      auto depthFromColor = XMLSerialization::readLegacyXMLFile<ExtrinsicData>(
          base, "extrDepth", "Please specify the depth from color image transformation.");
      // Depth is usable only with both side files; if either is missing the loaded depth image is
      // discarded, while the colour part of the frame stays valid.
      options.useDepth = intrinsics.has_value() && depthFromColor.has_value();
      if (options.useDepth) {
        // Depth data takes its time from the transform file, so it can differ from the stamp of
        // the colour image.
        const double depthTime = (*depthFromColor)->getTimeStamp();
        depthImage->setTimeStamp(depthTime);
        (*intrinsics)->setTimeStamp(depthTime);
        frame.depth = DepthData{depthImage, (*intrinsics)->getIntrinsicData(), (*depthFromColor)->getTransform()};
      }
    }
  }
  return frame;
}

}  // namespace KRV
