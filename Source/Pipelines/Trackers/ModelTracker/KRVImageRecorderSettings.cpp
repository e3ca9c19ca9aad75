/*
 * Converts the recording options between JSON and a settings struct and makes the frame writer
 * from them. JSON holds the target as one URI prefix, while the struct holds folder and file
 * prefix apart, so reading splits the text and writing joins it again.
 */
#include "ModelTracker/KRVImageRecorderSettings.h"

#include "Base/KRVStringUtils.h"
#include "DataBases/KRVJsonUtils.h"
#include "VFS/VFSPathUtils.h"

namespace KRV {

// "a/b/img_" gives ("a/b", "img_"), and "a/b/" gives "a/b" with an empty prefix.
std::pair<std::string, std::string> splitRecordURIPrefix(const std::string& uri) {
  return {VFS::getDirectoryPart(uri), VFS::getFileNamePart(uri)};
}

std::string ImageRecorderSettings::recordURIPrefix() const { return recordFolder + "/" + filePrefix; }

ImageRecorderSettings ImageRecorderSettings::fromJson(const Json::Value& parameters,
                                                      const ImageRecorderSettings& defaults) {
  ImageRecorderSettings settings = defaults;
  settings.recordOnStartup = Parameter::getOrDefault<bool>(parameters, "recordOnStartup", defaults.recordOnStartup);
  settings.recordAdditional =
      Parameter::getOrDefault<bool>(parameters, "recordAdditional", defaults.recordAdditional);
  settings.recordToNewDir = Parameter::getOrDefault<bool>(parameters, "recordToNewDir", defaults.recordToNewDir);
  settings.extendibleTracking =
      Parameter::getOrDefault<bool>(parameters, "extendibleTracking", defaults.extendibleTracking);
  settings.writeDepthData = Parameter::getOrDefault<bool>(parameters, "writeDepthData", defaults.writeDepthData);

  // Lower-casing comes after the choice between value and default, so a default of "JPG" also ends
  // as "jpg".
  const Json::Value& imageType = Parameter::Detail::member(parameters, "recordImageType");
  settings.recordImageType =
      toLower(imageType.isNull() ? defaults.recordImageType : JsonUtils::getConvertedOrThrow<std::string>(imageType));

  // The default is joined and split again, so folder and prefix come from the same text: a given
  // URI replaces both, never just one.
  const std::string uri =
      Parameter::getOrDefault<std::string>(parameters, "recordURIPrefix", defaults.recordURIPrefix());
  std::tie(settings.recordFolder, settings.filePrefix) = splitRecordURIPrefix(uri);
  return settings;
}

Json::Value ImageRecorderSettings::toJson(const ImageRecorderSettings& settings) {
  Json::Value json(Json::objectValue);
  json["recordOnStartup"] = settings.recordOnStartup;
  json["recordAdditional"] = settings.recordAdditional;
  json["recordToNewDir"] = settings.recordToNewDir;
  json["writeDepthData"] = settings.writeDepthData;
  json["recordImageType"] = settings.recordImageType;
  json["recordURIPrefix"] = settings.recordURIPrefix();
  return json;
}

std::unique_ptr<FrameSequenceWriter> ImageRecorderSettings::createFrameSequenceWriter(
    const ImageRecorderSettings& settings) {
  // The numbered name is worked out at each call and not stored, so the settings, and the JSON
  // written from them, keep the folder without a number.
  const std::string folder =
      settings.recordToNewDir ? makeUniqueDirectoryName(settings.recordFolder) : settings.recordFolder;
  return std::make_unique<FrameSequenceWriter>(folder, settings.filePrefix, settings.recordImageType);
}

}  // namespace KRV
