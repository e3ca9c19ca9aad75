/*
 * Turns a grey image into a QRCode or a BarCodeException by way of zxing-cpp. Names are looked up
 * in one table, their formats are joined into a set and stored as hints in the reader, and each
 * decode only reads those hints. The same table translates the found format back into a name, so
 * both directions stay consistent.
 */
#include "QR/KRVBarCodeReader.h"

#include <ZXing/ReadBarcode.h>

#include <stdexcept>

#include "Base/KRVLog.h"
#include "QR/KRVZXINGCameraImage.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/TrackingBasics/QR/KRVQRDecodeAction";

using ZXing::BarcodeFormat;

// The formats every table name but the extension stands for: what an empty
// format set enables (never zxing's Micro QR, which has no name here).
ZXing::BarcodeFormats tableFormats() {
  ZXing::BarcodeFormats formats;
  for (const auto& [name, format] : barCodeFormatTable()) formats |= format;
  return formats;
}

// The library's error text without its " @ file:line" tail.
std::string errorText(const ZXing::Error& error) {
  // Cuts the tail only where the text really ends with it, so "ChecksumError @ a.cpp:12" becomes
  // "ChecksumError" and an error without a location stays whole.
  std::string text = ZXing::ToString(error);
  const std::string tail = " @ " + error.location();
  if (!error.location().empty() && text.size() >= tail.size() &&
      text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
    text.erase(text.size() - tail.size());
  return text;
}

// A format missing from the table falls back to the library's own name.
std::string nameOf(BarcodeFormat format) {
  for (const auto& [name, tableFormat] : barCodeFormatTable())
    if (tableFormat == format) return name;
  return ZXing::ToString(format);
}

}  // namespace

BarCodeException::~BarCodeException() = default;

BarCodeReader::BarCodeReader() {
  install({}, false);
  // The install above counted itself; the count is to cover later installs only.
  installCount_ = 0;
}

void BarCodeReader::install(ZXing::BarcodeFormats formats, bool tryHarder) {
  ZXing::DecodeHints hints;
  // Returned errors let decodeBarCode tell a damaged code from an image without one.
  hints.setFormats(formats.empty() ? tableFormats() : formats)
      .setTryHarder(tryHarder)
      .setBinarizer(ZXing::Binarizer::GlobalHistogram)
      .setReturnErrors(true)
      .setEanAddOnSymbol(ZXing::EanAddOnSymbol::Ignore);
  hints_ = hints;
  ++installCount_;
}

const std::vector<std::pair<std::string, BarcodeFormat>>& barCodeFormatTable() {
  // A local static, so the reference handed out stays valid and the search order is fixed.
  static const std::vector<std::pair<std::string, BarcodeFormat>> table = {
      {"AZTEC", BarcodeFormat::Aztec},
      {"CODABAR", BarcodeFormat::Codabar},
      {"CODE_39", BarcodeFormat::Code39},
      {"CODE_93", BarcodeFormat::Code93},
      {"CODE_128", BarcodeFormat::Code128},
      {"DATA_MATRIX", BarcodeFormat::DataMatrix},
      {"EAN_8", BarcodeFormat::EAN8},
      {"EAN_13", BarcodeFormat::EAN13},
      {"ITF", BarcodeFormat::ITF},
      {"MAXICODE", BarcodeFormat::MaxiCode},
      {"PDF_417", BarcodeFormat::PDF417},
      {"QR_CODE", BarcodeFormat::QRCode},
      {"RSS_14", BarcodeFormat::DataBar},
      {"RSS_EXPANDED", BarcodeFormat::DataBarExpanded},
      {"UPC_A", BarcodeFormat::UPCA},
      {"UPC_E", BarcodeFormat::UPCE},
      // Add-on symbols are not read: the name is accepted and adds no format.
      {"UPC_EAN_EXTENSION", BarcodeFormat::None},
  };
  return table;
}

void setBarCodeHints(BarCodeReader& reader, const std::vector<std::string>& names, bool tryHarder) {
  const auto& table = barCodeFormatTable();
  ZXing::BarcodeFormats formats;
  for (const std::string& name : names) {
    auto entry = table.begin();
    while (entry != table.end() && entry->first != name) ++entry;
    // Thrown before install is reached, so the reader keeps its old hints, though names earlier in
    // the list have already been logged.
    if (entry == table.end()) throw std::out_of_range("Unknown BarcodeFormat: \"" + name + "\"");
    formats |= entry->second;
    KRV_LOG(LOG_DEBUG, kSource, "QRDecodeAction:Activating %s format.", name.c_str());
  }
  reader.install(formats, tryHarder);
}

QRCode decodeBarCode(const BarCodeReader& reader, const ImageGREY& image) {
  if (image.getWidth() == 0 || image.getHeight() == 0) throw BarCodeException("No code detected");
  // The view is taken from this object, which therefore has to live until ReadBarcode returns.
  const ZXINGCameraImage source(image);
  const ZXing::Result result = ZXing::ReadBarcode(source.view(), reader.getHints());
  if (result.isValid()) return QRCode(nameOf(result.format()), result.text());
  // Neither valid nor an error means that nothing was found.
  if (!result.error()) throw BarCodeException("No code detected");
  throw BarCodeException(errorText(result.error()));
}

}  // namespace KRV
