#pragma once

// QRCode: one bar-code or QR-code decoding result (valid flag, the format's
// name, the decoded text in UTF-8), written by the QR decode action into its
// data set and read by the bar-code reader node. It has no XML or binary
// form and no clone.

#include <string>

#include "Base/KRVExport.h"
#include "DataBases/KRVDataBase.h"

namespace KRV {

class KW_EXPORT QRCode : public DataBase {
 public:
  /// An invalid result with empty format and text.
  QRCode();
  /// A valid result.
  QRCode(std::string format, std::string value);
  QRCode(const QRCode& other);
  /// Copies what DataBase assignment copies (temporary flag, name, time
  /// stamp), then valid, format and value: a result stored in a data set
  /// and assigned a new object takes that object's empty name and time 0.
  QRCode& operator=(const QRCode& other);
  ~QRCode() override;

  bool isValid() const { return valid; }
  std::string getFormat() const { return format; }
  std::string getValue() const { return value; }

 private:
  bool valid = false;
  std::string format;
  std::string value;
};

}  // namespace KRV
