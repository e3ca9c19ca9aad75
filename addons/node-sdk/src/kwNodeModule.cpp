// The add-on kwNodeSDK: registers its classes and module functions on the
// exports object, in the order scripts rely on.
#include <nan.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "kwNodeCallbackHandler.h"
#include "kwNodeExtrinsic.h"
#include "kwNodeImage.h"
#include "kwNodeIntrinsic.h"
#include "kwNodeSimilarityTransform.h"
#include "kwNodeWorker.h"

namespace kwNode {
namespace {

// Lines waiting for getNewLogInfo; nothing of the add-on adds to it.
std::vector<std::string>& logInfoQueue() {
  static auto* lines = new std::vector<std::string>();
  return *lines;
}

NAN_METHOD(getNewLogInfo) {
  std::vector<std::string>& lines = logInfoQueue();
  v8::Local<v8::Array> array = Nan::New<v8::Array>(static_cast<int>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i)
    Nan::Set(array, static_cast<uint32_t>(i), Nan::New(lines[i]).ToLocalChecked());
  lines.clear();
  info.GetReturnValue().Set(array);
}

// The resource's bytes as a new Buffer; undefined when it cannot be read,
// is empty or is larger than a Buffer can hold.
NAN_METHOD(util_get) {
  if (info.Length() != 1 || !info[0]->IsString()) return;
  Nan::Utf8String uri(info[0]);
  uint64_t size = 0;
  char* data = kwSDKUtil_get(*uri ? *uri : "", &size);
  if (data && size > 0 && size <= std::min<uint64_t>(node::Buffer::kMaxLength, std::numeric_limits<uint32_t>::max())) {
    info.GetReturnValue().Set(Nan::CopyBuffer(data, static_cast<uint32_t>(size)).ToLocalChecked());
  }
  kwReleaseBinaryBuffer(data);
}

NAN_MODULE_INIT(init) {
  LogHandler::javaScriptThread() = std::this_thread::get_id();
  Image::registerClass(target);
  Extrinsic::registerClass(target);
  SimilarityTransform::registerClass(target);
  Intrinsic::registerClass(target);
  Worker::registerClass(target);
  Nan::SetMethod(target, "getNewLogInfo", getNewLogInfo);
  Nan::SetMethod(target, "util_get", util_get);
  node::AddEnvironmentCleanupHook(v8::Isolate::GetCurrent(), Worker::shutdownAll, nullptr);
}

}  // namespace
}  // namespace kwNode

NODE_MODULE(kwNodeSDK, kwNode::init)
