// The exported model utilities: loading a model file into its serialised form
// (JSON description plus binary block), writing a serialised model back as a
// model file, content hashes of model files and serialised models, bounding
// boxes; and three small queries: the poster quality of an image handle,
// whether the system has an external SLAM, and the leak-report entry points.
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include <json/value.h>

#include "ARE/AREModel.h"
#include "ARE/KRVModelLoading.h"
#include "ARE/KRVSerializedModel.h"
#include "Base/KRVInitIssueList.h"
#include "Base/KRVLog.h"
#include "CInterface/kwSDKUtilJson.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVJsonUtils.h"
#include "Handles/kwSDKMacros.h"
#include "Handles/kwWrapperInterfaces.h"
#include "KLTTracker/KRVPosterFeatureMatcher.h"
#include "Pipelines/KRVSLAMConfiguration.h"
#include "TrackingFramework/Base/KRVModelAnswers.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSResource.h"
#include "VFS/VFSURI.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "kwSDK.h"
#include "kwSDKLeakReports.h"

namespace {

using KRV::kwSDK::guarded;
using KRV::kwSDK::kCInterfaceSource;

constexpr const char* kInternalSource = "Source/kwSDK/kwSDKUtils_Internal";

// The "shape" object of a serialised model's JSON text; a missing member or
// one of another kind raises the parameter exception naming "shape".
Json::Value shapeOf(const char* json) {
  return KRV::Parameter::getOrThrow<Json::Value>(kwSDKUtil::parseJson(json), "shape");
}

// Logs "<function>: <what> cannot be nullptr" and tells whether `pointer` is null.
bool isNullArgument(const void* pointer, const char* function, const char* what) {
  if (pointer != nullptr) return false;
  KRV_LOG(KRV::LOG_ERROR, kCInterfaceSource, "%s: %s cannot be nullptr", function, what);
  return true;
}

// A copy of the text the host releases with kwReleaseBinaryBuffer.
char* newText(const std::string& text) {
  auto buffer = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
  return buffer.release();
}

// Runs `work` with the exception handling of the hash functions: a standard
// exception is logged as "<function>: <text>\n", any other is answered false
// without a line.
template <typename Work>
bool guardedHash(const char* function, Work work) noexcept {
  try {
    return work();
  } catch (const std::exception& e) {
    KRV::kwSDK::logNoThrow(KRV::LOG_ERROR, kCInterfaceSource,
                           (std::string(function) + ": " + e.what() + "\n").c_str());
  } catch (...) {
  }
  return false;
}

}  // namespace

extern "C" {

char* kwSDKUtil_loadModel(const char* uri, char** json, uint64_t* size) {
  return guarded(static_cast<char*>(nullptr), [&]() -> char* {
    if (isNullArgument(size, "kwSDKUtil_loadModel", "size")) return nullptr;
    if (isNullArgument(json, "kwSDKUtil_loadModel", "json")) return nullptr;
    if (isNullArgument(uri, "kwSDKUtil_loadModel", "uri")) return nullptr;
    KRV::InitIssueList issues;
    const ARE::Model model = KRV::loadModelFromURI(uri, true, issues);
    KRV::JsonAndBinaryData answer = KRV::makeShapeAnswer(model, issues);
    std::unique_ptr<char[]> block(answer.data);
    // Both outputs are written only once nothing can fail any more.
    std::unique_ptr<char[]> text(newText(answer.json.toStyledString()));
    *size = answer.dataSize;
    *json = text.release();
    return block.release();
  });
}

bool kwSDKUtil_writeModel(const char* uri, const char* json, const char* data, uint64_t size) {
  return guarded(false, [&] {
    if (isNullArgument(uri, "kwSDKUtil_writeModel", "uri")) return false;
    if (isNullArgument(data, "kwSDKUtil_writeModel", "data")) return false;
    const Json::Value shape = shapeOf(json);
    KRV::InjectedModel injected =
        KRV::deserializeModel(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(size), shape);
    if (!injected.mesh) throw std::runtime_error("Could not deserialize mesh");
    // A root with the identity transform whose only child is the mesh.
    ARE::Model model;
    model.addChild(std::move(injected.mesh));
    KRV::InitIssueList issues;
    // Throws when the file could not be written, so that true follows only a
    // write that succeeded.
    KRV::writeModelToURI(model, uri, issues);
    issues.log();
    return true;
  });
}

bool kwSDKUtil_getModelHash(const char* uri, char* buffer, uint32_t size) {
  return guardedHash("kwSDKUtil_getModelHash", [&] {
    const std::string text = uri != nullptr ? uri : "";
    auto resource = KRV::getVFSContext()->getResource(VFS::URI(text));
    bool ok = false;
    const std::string& bytes = resource->getData(&ok);
    if (!ok) {
      KRV_LOG(KRV::LOG_ERROR, kCInterfaceSource, "FATAL: kwSDKUtil_getModelHash: Could not load '%s'.\n",
              text.c_str());
      return false;
    }
    const std::string hash =
        KRV::computeContentHash(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return KRV::kwSDK::copyStringToBuffer(hash, buffer, size);
  });
}

bool kwSDKUtil_getModelHashFromSerializedModel(const char* json, const char* data, uint32_t dataSize, char* buffer,
                                               uint32_t bufferSize) {
  if (data == nullptr) {
    KRV::kwSDK::logNoThrow(KRV::LOG_ERROR, kCInterfaceSource,
                           "kwSDKUtil_getModelHashFromSerializedModel: modelData cannot be nullptr\n");
    return false;
  }
  return guardedHash("kwSDKUtil_getModelHashFromSerializedModel", [&] {
    const std::string hash =
        KRV::getModelHashFromSerializedModel(reinterpret_cast<const uint8_t*>(data), dataSize, shapeOf(json));
    return KRV::kwSDK::copyStringToBuffer(hash, buffer, bufferSize);
  });
}

bool kwSDKUtil_getModelBoundingBox(const char* uri, float* out, uint32_t count) {
  return guarded(false, [&] {
    if (isNullArgument(uri, "kwSDKUtil_getModelBoundingBox", "uri")) return false;
    if (isNullArgument(out, "kwSDKUtil_getModelBoundingBox", "out")) return false;
    if (count < 6) {
      KRV_LOG(KRV::LOG_WARNING, kCInterfaceSource, "The given out array does not have enough elements\n");
      return false;
    }
    KRV::InitIssueList ignored;
    const ARE::BoundingBox box = ARE::computeBoundingBox(KRV::loadModelFromURI(uri, true, ignored));
    for (std::size_t i = 0; i < box.size(); ++i) out[i] = box[i];
    return true;
  });
}

double kwSDKUtil_getPosterQuality(void* handle) {
  if (handle == nullptr) {
    KRV::kwSDK::logNoThrow(KRV::LOG_WARNING, kCInterfaceSource,
                           "kwSDKUtil_getPosterQuality: Wrapper object is falsy\n");
    return -1.0;
  }
  return guarded(-1.0, [&] {
    // Every handle kind derives from the data-handle base first.
    auto* wrapper = static_cast<KRV::kwSDK::DataBaseWrapperInterface*>(handle);
    const auto image = std::dynamic_pointer_cast<const KRV::Image>(
        static_cast<const KRV::kwSDK::DataBaseWrapperInterface*>(wrapper)->getDataBase());
    if (!image) {
      KRV_LOG(KRV::LOG_WARNING, kCInterfaceSource, "kwSDKUtil_getPosterQuality: Wrapper object is no image\n");
      return -1.0;
    }
    return KRV::computePosterQuality(*image);
  });
}

bool kwSDKUtil_systemHasExternalSLAM(void) {
  return guarded(false, [] { return KRV::systemHasExternalSLAM(); });
}

}  // extern "C"

void kwSDKUtil_ReportLeaks() {
  KRV::kwSDK::logNoThrow(KRV::LOG_ERROR, kInternalSource, "Not build with leakage detection.\n");
}

void kwSDKUtil_MarkLeaksAsReported() {
  KRV::kwSDK::logNoThrow(KRV::LOG_ERROR, kInternalSource, "Not build with leakage detection.\n");
}
