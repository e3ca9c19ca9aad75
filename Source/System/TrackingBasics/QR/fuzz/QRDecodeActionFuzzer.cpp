// Fuzz target: the QR decode action on arbitrary input. Byte 0 chooses
// try-harder (bit 0) and how the flags are made (bit 1: from table names,
// one name per byte, index 17 an unknown name; otherwise raw text); byte 1
// the flag bytes' count; then two bytes of image width; the rest are the
// grey pixels, as many full rows as there are. The action runs twice, so that
// the second run meets installed (or refused) hints.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Actions/KRVAction.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "QR/KRVBarCodeReader.h"
#include "QR/KRVQRDecodeAction.h"

namespace {

std::string flagsFrom(const uint8_t* bytes, std::size_t count, bool fromNames) {
  if (!fromNames) return std::string(reinterpret_cast<const char*>(bytes), count);
  const auto& table = KRV::barCodeFormatTable();
  std::string flags;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t index = bytes[i] % (table.size() + 1);
    flags += (index < table.size() ? table[index].first : std::string("QR_CODE ")) + ",";
  }
  return flags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    KRV::Log::the().setListener([](const char*, int) {});
    return true;
  }();
  (void)quiet;
  if (size < 4) return 0;
  const bool tryHarder = (data[0] & 1) != 0;
  const bool fromNames = (data[0] & 2) != 0;
  const std::size_t flagBytes = std::min<std::size_t>(data[1] % 65, size - 4);
  const std::string flags = flagsFrom(data + 2, flagBytes, fromNames);
  std::size_t offset = 2 + flagBytes;
  const unsigned width = (static_cast<unsigned>(data[offset]) | static_cast<unsigned>(data[offset + 1]) << 8) % 513;
  offset += 2;
  const std::size_t pixels = size - offset;
  const unsigned height = width == 0 ? 0 : static_cast<unsigned>(std::min<std::size_t>(pixels / width, 512));

  auto image = std::make_shared<KRV::ImageGREY>();
  if (width > 0 && height > 0) image->set(width, height, KRV::PTD_GREY, data + offset);
  KRV::ActionScope scope;
  scope.dataSet = std::make_shared<KRV::DataSet>();
  scope.dataSet->set("SquareImage", image);
  KRV::QRDecodeAction action;
  action.getAttributes().setAttributeS("BarCodeFlags", flags);
  action.getAttributes().setAttributeS("TryHarder", tryHarder ? "1" : "0");
  action.apply(scope);
  action.apply(scope);
  return 0;
}
