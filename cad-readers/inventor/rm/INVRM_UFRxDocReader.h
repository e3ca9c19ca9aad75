#pragma once

#include <memory>

#include "INVRM_DataExtractor.h"
#include "INVRM_UFRxDoc.h"
#include "base/INVBase_INVVersion.h"
#include "kit/Base/Base_ByteView.h"
#include "kit/Base/Base_ProgressStatus.h"

namespace ferrox::internal {

// Reads an assembly's document references from its "UFRxDoc" entry (used as
// stored). Most of the entry is stepped over; the width of nearly every
// stepped-over field depends on the table of sub-record versions that opens
// the entry.
//
// The entry is outside input and the layout of its later parts is not
// known to fit every file, so the read is bounded: every count is checked
// against the bytes left before its items are read (an item takes at least
// one byte), every sub-version consulted must be in the table, and the
// table must hold the 23 sub-versions consulted. The first read that would
// pass the entry's end, a count beyond it, or a sub-version the table lacks
// ends the read with the warning "Inventor: UFRxDoc read stopped at byte <n>
// of <m> (<what>); <k> references kept"; the document keeps the references,
// node paths and directory read until then.
class INVRM_UFRxDocReader {
public:
  explicit INVRM_UFRxDocReader(INVBase_INVVersion release = 0) : myRelease(release) {}

  // The entry's references; an empty document when the status is cancelled.
  std::shared_ptr<INVRM_UFRxDoc> Read(const INVRM_DataExtractor& extractor, const Base_ProgressStatus& status) const;
  // Reads from the view's cursor; the cursor ends after the last field read.
  std::shared_ptr<INVRM_UFRxDoc> DoRead(Base_ByteView& view) const;

  INVBase_INVVersion Release() const noexcept { return myRelease; }

private:
  INVBase_INVVersion myRelease;
};

}  // namespace ferrox::internal
