#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "INVRM_AmRxSegment.h"
#include "INVRM_BaseSegment.h"
#include "INVRM_DataExtractor.h"
#include "INVRM_PmBRepSegment.h"
#include "INVRM_PmGraphicsSegment.h"
#include "INVRM_PmResultSegment.h"
#include "kit/Base/Base_ByteView.h"
#include "kit/Base/Base_ProgressStatus.h"

namespace ferrox::internal {

// Reads a document's segments: the M section's record sizes and type codes,
// then the B section's records, each decoded by the driver of its type code
// or skipped by its size, and the links between them.
//
// The sections are outside input, so every count is checked against the
// bytes left before anything is reserved, and a record reaching past its
// section, or naming a type index beyond the table, throws
// BaseError_UnexpectedFormat naming the segment and the record. A record
// shorter than its driver's layout is dropped with a warning and the rest is
// read; links to it stay null.
class INVRM_SegmentReader {
public:
  INVRM_SegmentReader(const INVRM_DataExtractor* extractor, std::int64_t release)
      : myExtractor(extractor), myRelease(release) {}

  std::shared_ptr<INVRM_PmBRepSegment> ReadPmBRepSegment(const Base_ProgressStatus& status) const;
  std::shared_ptr<INVRM_PmGraphicsSegment> ReadPmGraphicsSegment(const Base_ProgressStatus& status) const;
  std::shared_ptr<INVRM_PmResultSegment> ReadPmResultSegment(const Base_ProgressStatus& status) const;
  std::shared_ptr<INVRM_AmRxSegment> ReadAmRxSegment(const Base_ProgressStatus& status) const;

  void ReadSegment(const std::string& name, INVRM_BaseSegment& segment, const Base_ProgressStatus& status) const;
  static void ReadMSection(Base_ByteView& view, INVRM_BaseSegment& segment);
  void ReadBSection(Base_ByteView& view, INVRM_BaseSegment& segment) const;

private:
  const INVRM_DataExtractor* myExtractor;
  std::int64_t myRelease;
};

}  // namespace ferrox::internal
