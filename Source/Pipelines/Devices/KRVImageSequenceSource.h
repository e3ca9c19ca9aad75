#pragma once

// One camera's recorded image sequence: the file list and playback window,
// the frame loading with its companion files and the image preprocessing.
// The single-camera and the multi-view sequence nodes play one per camera.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "ApplicationFramework/KRVImageSequence.h"
#include "ApplicationFramework/KRVImageSequenceFrame.h"
#include "DataBases/KRVCalibratedImage.h"
#include "Devices/KRVDeviceConfig.h"
#include "Devices/Preprocessing/KRVImagePreprocessing.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV {

/// The outputs of one frame; every pointer may be replaced by the next frame.
struct KW_EXPORT ImageSequenceOutputs {
  ImageSequenceOutputs();

  std::shared_ptr<ImageRGBA> image;
  std::shared_ptr<IntrinsicDataPerspective> intrinsic;
  std::shared_ptr<ImageRGBA> imageDisplay;
  std::shared_ptr<IntrinsicDataPerspective> intrinsicDisplay;
  /// The pose recorded with the frame; a default, not valid pose without one.
  std::shared_ptr<ExtrinsicData> extrinsic;
  /// The camera's configured pose within its rig.
  EuclideanTransform transform;
  /// Without image when the frame has no depth.
  std::shared_ptr<CalibratedImage> calibratedDepthImage;
};

class KW_EXPORT ImageSequenceSource {
 public:
  /// Collects the files (IssueException 98 without any), loads the first
  /// frame once (dropping unreadable files, switching off missing records)
  /// and sets up the preprocessing; guessed intrinsics of the first image
  /// when no calibration is known.
  ImageSequenceSource(const DeviceConfig::ImageSequenceSourceData& data, const DeviceConfig::CommonData& common);

  /// The frame at the current index, read only when its file differs from
  /// the last one read, preprocessed into a new outputs record.
  ImageSequenceOutputs fetch();
  /// Advances by the step, wrapping within the playback window.
  void advance() { sequence_.nextImage(); }
  /// How many frames a step may skip before it gives up: the number of
  /// frames in the playback window.
  uint64_t skipLimit() const;
  /// Logs the WARNING that the frame at the current index is skipped
  /// because of `error`.
  void warnSkipped(const std::exception& error);

  /// "imageSequence.nextIndex", "firstIndex", "lastIndex", "stepSize" as
  /// decimal text; false for any other name.
  bool getAttribute(const std::string& name, std::string* value) const;
  /// Writes out of range are logged by the sequence and still count as known.
  bool setAttribute(const std::string& name, const std::string& value);

  const ImageSequence& getSequence() const { return sequence_; }
  const ImagePreprocessing& getPreprocessing() const { return preprocessing_; }
  /// How often a frame was read from disk by fetch.
  std::size_t getReadCount() const { return reads_; }

 private:
  ImagePreprocessing preprocessing_;
  ImageSequence sequence_;
  ImageSequenceFrame loaded_;
  std::string lastFileName_;
  ImageSequenceFrame::Options options_;
  std::size_t reads_ = 0;
};

}  // namespace KRV
