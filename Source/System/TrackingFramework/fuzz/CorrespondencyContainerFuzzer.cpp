// Reads arbitrary bytes as the binary record of a correspondence container.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>

#include "Base/KRVBase.h"
#include "FileIO/KRVBinarySerializer.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "Base/KRVTypeFactory.h"

namespace {
// The record layout of the base correspondence.
class FuzzCorrespondency : public KRV::Base {
 public:
  bool inlier = false;
  bool isDeleted() const { return false; }
  int getMemUsage() const override { return sizeof(*this); }
  // Writes the version 2 layout: version, flag, float. readBinary accepts it and also the older
  // layout.
  void writeBinary(KRV::BinarySerializerOutputStream& out) const override {
    out.writeInt32(2);
    out.writeBool(inlier);
    out.writeFloat(-1.0f);
  }
  void readBinary(KRV::BinarySerializerInputStream& in) override {
    const int32_t version = in.readInt32();
    if (version != 1 && version != 2) throw KRV::BinarySerializerError("FuzzCorrespondency: No valid version");
    inlier = in.readBool();
    in.readFloat();
    // A version 1 record ends with one more int32. It has to be consumed although its value is
    // dropped, or the next record would start in the wrong place.
    if (version == 1) in.readInt32();
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::once_flag once;
  // The fuzzer calls this entry point many times in one process, while the type needs registering
  // once.
  std::call_once(once, [] {
    KRV::TypeFactory::registerType(KRV::makeTypeDescriptor<FuzzCorrespondency>("Correspondency", "Undefined"));
  });
  // Inputs above 1 MiB (1048576 bytes) are skipped, which also keeps the cast to int32_t below
  // lossless.
  if (size > (1u << 20)) return 0;
  KRV::BinarySerializerInputStream in(data, static_cast<int32_t>(size), false);
  KRV::CorrespondencyContainerT<FuzzCorrespondency> container;
  try {
    container.readBinary(in);
  } catch (const std::exception&) {
  }
  return 0;
}
