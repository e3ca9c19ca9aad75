#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include "kit/Base/Base_ByteView.h"

namespace ferrox::internal {

// The bytes of one section or entry of an Inventor document, owned, with a
// byte view and an input stream over them made on first use and cached.
class INVBase_SectionDataSource {
public:
  explicit INVBase_SectionDataSource(std::vector<std::uint8_t> bytes);
  virtual ~INVBase_SectionDataSource();

  INVBase_SectionDataSource(const INVBase_SectionDataSource&) = delete;
  INVBase_SectionDataSource& operator=(const INVBase_SectionDataSource&) = delete;

  // A read-only stream over all the bytes; every call returns the same
  // stream, positioned where its last user left it.
  virtual std::shared_ptr<std::istream> GetStream();
  // A view from the first byte to the end; every call returns the same view,
  // its cursor where the last reader left it. Valid as long as the source.
  Base_ByteView* GetByteView();

  const std::vector<std::uint8_t>& Bytes() const { return myBytes; }

private:
  std::vector<std::uint8_t> myBytes;
  std::unique_ptr<Base_ByteView> myView;
  std::shared_ptr<std::istream> myStream;
};

}  // namespace ferrox::internal
