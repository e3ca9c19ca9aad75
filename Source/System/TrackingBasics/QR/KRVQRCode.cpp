/*
 * Holds one decoding result that only the constructor with format and text marks valid by itself;
 * copies and assignments take over the base part as well as the three fields.
 */
#include "QR/KRVQRCode.h"

#include <utility>

namespace KRV {

QRCode::QRCode() = default;

QRCode::QRCode(std::string format, std::string value)
    : valid(true), format(std::move(format)), value(std::move(value)) {}

QRCode::QRCode(const QRCode& other) : DataBase(other), valid(other.valid), format(other.format), value(other.value) {}

QRCode& QRCode::operator=(const QRCode& other) {
  if (this == &other) return *this;
  DataBase::operator=(other);
  valid = other.valid;
  format = other.format;
  value = other.value;
  return *this;
}

QRCode::~QRCode() = default;

}  // namespace KRV
