#pragma once

#include <string>

#include <boost/iostreams/filter/zlib.hpp>

#include "rm/INVRM_InflationError.h"

namespace ferrox::internal {

// A section of a document that does not inflate, named with its compound
// file entry and the reason ("zlib error in section 'RSeDb…': the compressed
// data is damaged"); a zlib error, as the inflater's own errors are.
class INVRM_SectionError : public boost::iostreams::zlib_error {
public:
  INVRM_SectionError(const std::string& entry, const boost::iostreams::zlib_error& error)
      : boost::iostreams::zlib_error(error.error()),
        myText("zlib error in section '" + Printable(entry) + "': " + Reason(error)) {}
  const char* what() const noexcept override { return myText.c_str(); }

private:
  static std::string Printable(const std::string& name) {
    std::string text;
    for (const char c : name) text += c >= 0x20 && c < 0x7F ? c : '?';
    return text.empty() ? std::string("(none)") : text;
  }
  static std::string Reason(const boost::iostreams::zlib_error& error) {
    if (dynamic_cast<const INVRM_InflationError*>(&error) != nullptr) {
      return "it would inflate beyond what its compressed data allows";
    }
    namespace zlib = boost::iostreams::zlib;
    const int code = error.error();
    if (code == zlib::data_error) return "the compressed data is damaged or missing";
    if (code == zlib::buf_error) return "the compressed data ends early";
    if (code == zlib::mem_error) return "out of memory";
    if (code == zlib::stream_error) return "the compressed stream is inconsistent";
    return "zlib code " + std::to_string(code);
  }

  std::string myText;
};

}  // namespace ferrox::internal
