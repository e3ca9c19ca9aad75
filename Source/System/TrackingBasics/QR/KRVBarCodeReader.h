#pragma once

// Bar-code and QR-code decoding through zxing-cpp, shared by the QR decode
// action and the bar-code reader node. A BarCodeReader is one user's reader:
// it keeps the decode hints installed by setBarCodeHints from frame to frame;
// decodeBarCode reads one grey image with them.
//
// Format names (the order of the table): "AZTEC", "CODABAR", "CODE_39",
// "CODE_93", "CODE_128", "DATA_MATRIX", "EAN_8", "EAN_13", "ITF",
// "MAXICODE", "PDF_417", "QR_CODE", "RSS_14", "RSS_EXPANDED", "UPC_A",
// "UPC_E", "UPC_EAN_EXTENSION". "UPC_EAN_EXTENSION" enables nothing of its
// own: add-on symbols beside EAN and UPC codes are ignored, so a result's
// text is the code's own digits.

#include <cstdint>
#include <string>
#include <vector>

#include <ZXing/DecodeHints.h>

#include "Base/KRVException.h"
#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"
#include "QR/KRVQRCode.h"

namespace KRV {

/// A decoding failure: "No code detected" for an image without a code,
/// otherwise the library's error type and message (for example
/// "ChecksumError").
class KW_EXPORT BarCodeException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
  ~BarCodeException() override;
};

class KW_EXPORT BarCodeReader {
 public:
  /// Every format of the table, try-harder off.
  BarCodeReader();

  /// Installs hints for the formats (an empty set stands for every format
  /// of the table) with try-harder as given. Every decode binarises with the
  /// global histogram and reports damaged codes as errors.
  void install(ZXing::BarcodeFormats formats, bool tryHarder);

  const ZXing::DecodeHints& getHints() const { return hints_; }
  /// How often hints were installed since construction.
  uint64_t getInstallCount() const { return installCount_; }

 private:
  ZXing::DecodeHints hints_;
  uint64_t installCount_ = 0;
};

/// The zxing-cpp formats of the table's names, in the table's order; the
/// table is built once, thread-safely, on first use.
const std::vector<std::pair<std::string, ZXing::BarcodeFormat>>& barCodeFormatTable();

/// Installs the formats of the names, in order, each with the DEBUG line
/// "QRDecodeAction:Activating <name> format.", and try-harder. A name not in
/// the table throws std::out_of_range "Unknown BarcodeFormat: \"<name>\""
/// and leaves the reader unchanged. Names match exactly (case and blanks).
KW_EXPORT void setBarCodeHints(BarCodeReader& reader, const std::vector<std::string>& names, bool tryHarder);

/// Decodes the grey image with the reader's hints: a valid QRCode with the
/// format's table name and the text, or BarCodeException.
KW_EXPORT QRCode decodeBarCode(const BarCodeReader& reader, const ImageGREY& image);

}  // namespace KRV
