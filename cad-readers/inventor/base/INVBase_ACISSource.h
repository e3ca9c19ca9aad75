#pragma once

#include <cstddef>
#include <mutex>
#include <optional>

#include "INVBase_SectionDataSource.h"

namespace ferrox::internal {

// The B section of a part's B-rep segment, which carries the part's ACIS
// data from the text "ASM BinaryFile4" on.
class INVBase_ACISSource : public INVBase_SectionDataSource {
public:
  using INVBase_SectionDataSource::INVBase_SectionDataSource;

  // A new read-only stream over the bytes from the ACIS marker to the end,
  // on every call, so that each reader starts at the marker and readers on
  // several threads do not share a position; null when there is no marker.
  // The marker's offset is searched once, whichever thread asks first.
  std::shared_ptr<std::istream> GetStream() override;

private:
  std::optional<std::size_t> myMarker;
  std::once_flag mySearch;
};

}  // namespace ferrox::internal
