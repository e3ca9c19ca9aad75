#pragma once

#include <string>

#include <boost/iostreams/filter/zlib.hpp>

namespace ferrox::internal {

// A section that would inflate beyond what its compressed bytes can hold
// (deflate's own ratio limit) or beyond the reader's section limit. It is a
// zlib error, as damaged compressed data is, with a text of its own.
class INVRM_InflationError : public boost::iostreams::zlib_error {
public:
  INVRM_InflationError()
      : boost::iostreams::zlib_error(boost::iostreams::zlib::data_error),
        myText("zlib error: section larger than its compressed data allows") {}
  const char* what() const noexcept override { return myText.c_str(); }

private:
  std::string myText;
};

}  // namespace ferrox::internal
