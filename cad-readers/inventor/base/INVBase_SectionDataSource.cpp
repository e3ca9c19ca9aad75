/*
 * Takes over a section's bytes and hands out one view and one stream on them, each created by the
 * first call of its getter and then reused; the two are separate objects, so reading through one
 * does not move the other.
 */
#include "INVBase_SectionDataSource.h"

#include "INVBase_ByteStream.h"

namespace ferrox::internal {

INVBase_SectionDataSource::INVBase_SectionDataSource(std::vector<std::uint8_t> bytes) : myBytes(std::move(bytes)) {}

INVBase_SectionDataSource::~INVBase_SectionDataSource() = default;

std::shared_ptr<std::istream> INVBase_SectionDataSource::GetStream() {
  if (!myStream) {
    myStream = std::make_shared<INVBase_ByteStream>(myBytes.data(), myBytes.size());
  }
  return myStream;
}

Base_ByteView* INVBase_SectionDataSource::GetByteView() {
  if (!myView) {
    myView = std::make_unique<Base_ByteView>(myBytes.data(), myBytes.size());
  }
  return myView.get();
}

}  // namespace ferrox::internal
