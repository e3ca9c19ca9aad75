#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "INVRM_SectionInflater.h"
#include "INVRM_SegmentSections.h"
#include "base/INVBase_ACISSource.h"
#include "base/INVBase_SectionDataSource.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Base/Base_UTF16String.h"
#include "tools/NativeTools_CFBFReader.h"

namespace ferrox::internal {

// Hands out an Inventor document's contents: plain entries as stored, and
// segments. A segment is two streams in the storage "RSeStorage", its M
// section (38-character name containing "RSeStorage/M", with a head naming
// the segment) and its B section (the same name with "B" at index 11), each
// holding a zlib stream after whatever precedes it.
class INVRM_DataExtractor {
public:
  // Opens the compound file; one that does not open throws
  // INVRM_InvalidSource "Cannot open the document's compound file: <why>".
  INVRM_DataExtractor(const Base_UTF16String& path, const Base_ProgressStatus& status);

  // The segment name in the head of an M entry; a head reaching past the
  // entry throws BaseError_UnexpectedFormat.
  std::string GetSegmentName(const std::string& entryName) const;
  bool IsMSectionName(const std::string& entryName) const;
  // The M and B entry names of a segment, from the first M entry (in the
  // reader's name order) that names it; both unchanged when none does.
  void GetSectionNames(const std::string& segment, std::string& mName, std::string& bName) const;

  // Both sections inflated. A segment the document lacks is logged and
  // fails as its empty M section does, with a zlib error.
  std::unique_ptr<INVRM_SegmentSections> ExtractSegment(const std::string& segment) const;
  // An entry as stored, or empty when there is no such entry.
  void Extract(const std::string& entryName, std::unique_ptr<INVBase_SectionDataSource>& slot) const;
  // The inflated B section of "PmBRepSegment".
  std::unique_ptr<INVBase_ACISSource> ExtractACIS() const;

  // Inflates at once, on the kit's threads, the sections the calls named
  // will want: the M and B sections of each segment for ExtractSegment, and
  // for ExtractACIS the B section of "PmBRepSegment" when acis is set. Those
  // calls then take what was inflated (or its failure, thrown as they would
  // have thrown it), each section once per call named, in the order they
  // are made; the document's bytes and what they give are unchanged.
  void InflateAhead(const std::vector<std::string>& segments, bool acis);

  // The most bytes one section may inflate to (tests lower it).
  void SetInflationLimit(std::size_t limit) { myInflationLimit = limit; }

private:
  // A section inflated ahead, for this many more calls.
  struct Inflated {
    int uses = 0;
    std::vector<std::uint8_t> bytes;
    std::exception_ptr failure;
  };

  // The M entries' names and segment names, read once from their heads.
  const std::vector<std::pair<std::string, std::string>>& Heads() const;
  std::vector<std::uint8_t> Inflate(const std::string& entryName) const;
  void LogMissing(const std::string& segment) const;

  std::unique_ptr<NativeTools_CFBFReader> myReader;
  Base_ProgressStatus myStatus;
  std::size_t myInflationLimit = INVRM_SectionInflater::kDefaultLimit;
  mutable bool myHeadsRead = false;
  mutable std::vector<std::pair<std::string, std::string>> myHeads;
  mutable std::map<std::string, Inflated> myAhead;
};

}  // namespace ferrox::internal
