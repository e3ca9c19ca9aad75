/*
 * Carries a homogeneous image point and its 2x2 covariance to and from XML and binary streams.
 * Each override runs the base point's version first and then handles the covariance, so writer and
 * reader keep the same order. In XML the covariance passes through the text pair
 * formatCovariance2x2 and parseCovariance2x2; in binary it is a plain array of four doubles.
 */
#include "TrackingFramework/Correspondency/KRVHomgPoint2Cov.h"

#include <cstdlib>
#include <locale>
#include <sstream>

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {

HomgPoint2CovT<double>::~HomgPoint2CovT() = default;

std::string formatCovariance2x2(const std::array<double, 4>& c) {
  std::ostringstream text;
  // The classic locale fixes '.' as the decimal separator, whatever the global locale is; the
  // parser does the same.
  text.imbue(std::locale::classic());
  text << "[" << c[0] << "  " << c[1] << "  " << "; " << c[2] << "  " << c[3] << "  " << "]";
  return text.str();
}

std::array<double, 4> parseCovariance2x2(const std::string& text) {
  std::array<double, 4> values{0.0, 0.0, 0.0, 0.0};
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  for (double& value : values) {
    // Skips separators up to the next number: "[1  0  ; 0  4  ]" gives 1, 0, 0, 4.
    while (in.good()) {
      const int c = in.peek();
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ';' && c != '[') break;
      in.get();
    }
    double parsed = 0.0;
    if (in >> parsed)
      value = parsed;
    else
      value = 0.0;
    // A failed number leaves the rest unreadable: every later value is 0.
  }
  return values;
}

void HomgPoint2CovT<double>::write(XMLSupport& xml) const {
  HomgPoint2T<double>::write(xml);
  xml.setAttribute("Cov2x2", formatCovariance2x2(covariance_));
}

void HomgPoint2CovT<double>::read(XMLSupport& xml) {
  HomgPoint2T<double>::read(xml);
  std::string text;
  xml.getAttribute("Cov2x2", text);
  covariance_ = parseCovariance2x2(text);
}

void HomgPoint2CovT<double>::writeBinary(BinarySerializerOutputStream& out) const {
  HomgPoint2T<double>::writeBinary(out);
  out.writeDoubleArray(covariance_.data(), 4);
}

void HomgPoint2CovT<double>::readBinary(BinarySerializerInputStream& in) {
  HomgPoint2T<double>::readBinary(in);
  in.readDoubleArray(covariance_.data(), 4);
}

}  // namespace KRV
