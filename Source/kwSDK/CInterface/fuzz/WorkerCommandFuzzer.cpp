// Hosts send JSON commands to a worker: any command text, with or without a
// binary block, must be answered (or refused with false) and never crash.
// The input is the command text; bytes after a NUL are the binary block of a
// JSON-and-binary command. The synchronous worker runs the event test
// tracker, which is created again whenever an input may have replaced it.
#include <cstdint>
#include <string.h>
#include <string>

#include "Base/KRVLog.h"
#include "kwSDK.h"
#include "TestSupport/KRVFuzzOffline.h"

namespace {

// Fuzzed URIs may name any host: the HTTP schemes are replaced by a folder
// that does not exist, so that no input makes the target touch the network.
void onAnswer(const char*, const char*, void*) {}

void onBinaryAnswer(const char*, const char*, const char* block, uint32_t, void*) {
  if (block != nullptr) kwReleaseBinaryBuffer(const_cast<char*>(block));
}

const char* kCreateEventTestTracker =
    "{\"name\":\"createTrackerFromString\",\"param\":{\"str\":\"{\\\"type\\\":\\\"KorvelleTrackerConfig\\\","
    "\\\"version\\\":1,\\\"tracker\\\":{\\\"type\\\":\\\"eventTestTracker\\\",\\\"version\\\":1},"
    "\\\"inputs\\\":[]}\"}}";

kwWorker* worker() {
  static kwWorker* instance = [] {
    KRV::Log::the().setListener([](const char*, int) {});
    KRV::Testing::keepOffline();
    kwWorker* w = kwNew_SyncWorker();
    kwWorker_ProcessJsonCommandSync(w, kCreateEventTestTracker, onAnswer, nullptr);
    return w;
  }();
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kwWorker* w = worker();
  const char* begin = reinterpret_cast<const char*>(data);
  const char* nul = static_cast<const char*>(::memchr(begin, '\0', size));
  if (nul == nullptr) {
    const std::string command(begin, size);
    kwWorker_ProcessJsonCommandSync(w, command.c_str(), onAnswer, nullptr);
  } else {
    const std::string command(begin, nul);
    const uint32_t blockSize = static_cast<uint32_t>(size - (nul + 1 - begin));
    kwWorker_ProcessJsonAndBinaryCommandSync(w, command.c_str(), nul + 1, blockSize, onBinaryAnswer, nullptr);
  }
  // A frame step with whatever the command left, then the events it made.
  kwWorker_RunOnceSync(w);
  kwWorker_PollEvents(w);
  if (::memmem(begin, size, "createTracker", 13) != nullptr)
    kwWorker_ProcessJsonCommandSync(w, kCreateEventTestTracker, onAnswer, nullptr);
  return 0;
}
