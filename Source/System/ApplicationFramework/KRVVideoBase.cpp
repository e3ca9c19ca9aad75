#include "ApplicationFramework/KRVVideoBase.h"

#include <map>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"

namespace KRV {

namespace {

const char* kSource = "Source/System/ApplicationFramework/KRVVideoBase";

const std::map<std::string, std::string>& aliases() {
  static const std::map<std::string, std::string> table = {
      {"dsfake", "VideoDirectShowFake"}, {"MediaFoundation", "VideoMediaFoundation"}, {"file2", "VideoFile"},
      {"ueye", "VideoIDSuEye"},          {"v4l2", "VideoV4L2"},
  };
  return table;
}

// A registered VideoBase of that name, or null (logged) when the registry
// does not know it or it is no video source.
std::unique_ptr<VideoBase> createRegistered(const std::string& typeName) {
  std::unique_ptr<Base> object;
  try {
    object = TypeFactory::create("VideoBase", typeName);
  } catch (const RuntimeException& e) {
    // An unknown type is logged with the registry's own message.
    TypeFactory::logCreateFailure(e);
    return nullptr;
  }
  if (auto* source = dynamic_cast<VideoBase*>(object.get())) {
    object.release();
    return std::unique_ptr<VideoBase>(source);
  }
  return nullptr;
}

}  // namespace

VideoBase::VideoBase() = default;
VideoBase::~VideoBase() = default;

std::unique_ptr<VideoBase> VideoBase::createDefault() {
  // On Linux the default camera source is the V4L2 source of the capture layer.
  std::unique_ptr<VideoBase> source = createRegistered("VideoV4L2");
  if (!source) KRV_LOG(LOG_ERROR, kSource, "Could not create default video base.\n");
  return source;
}

std::unique_ptr<VideoBase> VideoBase::create(const std::string& typeName) {
  if (typeName == "ds") return createDefault();
  std::string name = typeName;
  auto alias = aliases().find(typeName);
  if (alias != aliases().end()) {
    name = alias->second;
    KRV_LOG(LOG_WARNING, kSource, "VideoBase Aliases are deprecated. Use '%s://' instead of '%s://'.\n", name.c_str(),
            typeName.c_str());
  }
  return createRegistered(name);
}

void VideoBase::displayProperties() {
  KRV_LOG(LOG_ERROR, kSource, "VideoBase::displayProperties not implemented! Reimplement me in subclass\n");
}

std::shared_ptr<Image> VideoBase::getImageInternal() {
  KRV_LOG(LOG_WARNING, kSource, "VideoBase::getImageInternal - not implemented\n");
  return nullptr;
}

}  // namespace KRV
