#pragma once

// Options of recording a tracker's input images into a numbered folder: the
// recorder node, the camera-calibration node, the marker-SLAM node and the
// model tracker read them from the same keys ("recordOnStartup",
// "recordAdditional", "recordToNewDir", "extendibleTracking",
// "writeDepthData", "recordImageType", "recordURIPrefix") and make their
// frame-sequence writer from them.

#include <memory>
#include <string>
#include <utility>

#include <json/value.h>

#include "ApplicationFramework/KRVFrameSequenceWriter.h"
#include "Base/KRVExport.h"

namespace KRV {

struct KW_EXPORT ImageRecorderSettings {
  /// The recorder node starts from its own recording state; every other user
  /// keeps this default.
  bool recordOnStartup = false;
  bool writeDepthData = false;
  bool recordToNewDir = true;
  /// Read and written with the record; the recorder itself does not use it.
  bool recordAdditional = false;
  /// Write the SLAM pose beside each image.
  bool extendibleTracking = false;
  /// The file-name prefix, the part of "recordURIPrefix" after the last separator.
  std::string filePrefix = "image_";
  /// The folder, the part of "recordURIPrefix" before the last separator.
  std::string recordFolder = "local-storage-dir:/Korvelle/records/record";
  /// The image file type (extension without the dot), always lower case.
  std::string recordImageType = "jpg";

  /// folder + "/" + prefix
  std::string recordURIPrefix() const;

  /// The keys read over `defaults`, the flags with the lenient bool reader,
  /// "recordImageType" lower-cased, "recordURIPrefix" split into folder and
  /// prefix. A value that cannot be converted throws the parameter exception
  /// naming the key.
  static ImageRecorderSettings fromJson(const Json::Value& parameters, const ImageRecorderSettings& defaults);
  /// "recordOnStartup", "recordAdditional", "recordToNewDir", "writeDepthData",
  /// "recordImageType", "recordURIPrefix"; "extendibleTracking" is not written.
  static Json::Value toJson(const ImageRecorderSettings& settings);
  /// A writer into the configured folder, or, with recordToNewDir, into the
  /// first free numbered folder "<folder>_<n>".
  static std::unique_ptr<FrameSequenceWriter> createFrameSequenceWriter(const ImageRecorderSettings& settings);
};

/// (folder, file prefix) of a record URI prefix: the folder is the text before
/// the last "/" (without one, before the last "\\"; without either, up to and
/// including the first ":"; else empty), the prefix the text after the last
/// "/" or "\\" (the whole text when it has neither).
KW_EXPORT std::pair<std::string, std::string> splitRecordURIPrefix(const std::string& uri);

}  // namespace KRV
