/*
 * Finds a segment's sections in the document's compound file and hands out their bytes. Heads maps
 * M section entries to segment names, GetSectionNames derives the B entry from the M entry, and
 * Inflate supplies the inflated bytes to ExtractSegment and ExtractACIS. InflateAhead may be
 * called first to fill myAhead, which Inflate then uses up; without it, each section is inflated
 * on demand.
 */
#include "INVRM_DataExtractor.h"

#include "INVRM_ByteReader.h"
#include "INVRM_SectionError.h"
#include "INVRM_InvalidSource.h"
#include "INVRM_ParserHelper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_ProgressScope.h"
#include "kit/Base/Base_Threads.h"

namespace ferrox::internal {

namespace {

constexpr std::size_t kSectionNameLength = 38;
// Index of the letter M in a name that starts with "RSeStorage/".
constexpr std::size_t kSectionLetter = 11;
// Stored sections of fewer bytes than this in all inflate on the calling
// thread.
constexpr std::size_t kSideBySide = std::size_t(64) << 10;

}  // namespace

INVRM_DataExtractor::INVRM_DataExtractor(const Base_UTF16String& path, const Base_ProgressStatus& status)
    : myStatus(status) {
  try {
    myReader = NativeTools_CFBFReader::Create(path);
  } catch (const NativeTools_CFBFReadingError& error) {
    throw INVRM_InvalidSource(Base_UTF16String("Cannot open the document's compound file: ") + error.What());
  }
}

// The segment's name is stored inside the M entry, after a string and 18 bytes, and is read from
// the entry's bytes without inflating them.
std::string INVRM_DataExtractor::GetSegmentName(const std::string& entryName) const {
  const std::vector<std::uint8_t> bytes = myReader->GetEntry(entryName);
  Base_ByteView head(bytes.data(), bytes.size());
  INVRM_ParserHelper::SkipString(head);
  INVRM_ByteReader::Skip(head, 18);
  return INVRM_ParserHelper::ParseWideString(head);
}

bool INVRM_DataExtractor::IsMSectionName(const std::string& entryName) const {
  return entryName.size() == kSectionNameLength && entryName.find("RSeStorage/M") != std::string::npos;
}

const std::vector<std::pair<std::string, std::string>>& INVRM_DataExtractor::Heads() const {
  // Naming the segments means reading every M entry, so it is done once, on first use. The
  // separate flag lets an empty result count as read.
  if (!myHeadsRead) {
    for (const std::string& name : myReader->GetEntryNames()) {
      if (IsMSectionName(name)) {
        myHeads.emplace_back(name, GetSegmentName(name));
      }
    }
    myHeadsRead = true;
  }
  return myHeads;
}

// The first entry with the segment's name wins, and "RSeStorage/M..." gives "RSeStorage/B...".
// Without a match both outputs keep their values, so callers pass empty strings and test for
// empty.
void INVRM_DataExtractor::GetSectionNames(const std::string& segment, std::string& mName, std::string& bName) const {
  for (const auto& [entry, name] : Heads()) {
    if (name == segment) {
      mName = entry;
      bName = entry;
      bName[kSectionLetter] = 'B';
      return;
    }
  }
}

std::vector<std::uint8_t> INVRM_DataExtractor::Inflate(const std::string& entryName) const {
  try {
    const auto ahead = myAhead.find(entryName);
    if (ahead != myAhead.end()) {
      Inflated& inflated = ahead->second;
      // A failure from InflateAhead surfaces here, when the section is asked for. The entry stays
      // in the map, so asking again throws again.
      if (inflated.failure) std::rethrow_exception(inflated.failure);
      // Each request counted by InflateAhead takes one use. With two uses the first call gets a
      // copy and leaves one; the second moves the bytes out and erases the entry, which frees the
      // memory.
      if (--inflated.uses > 0) return inflated.bytes;
      std::vector<std::uint8_t> bytes = std::move(inflated.bytes);
      myAhead.erase(ahead);
      return bytes;
    }
    return INVRM_SectionInflater::InflateSection(myReader->GetEntry(entryName), myInflationLimit);
  } catch (const boost::iostreams::zlib_error& error) {
    // Adds the entry name to a zlib error, whether it was just raised or held since InflateAhead.
    throw INVRM_SectionError(entryName, error);
  }
}

void INVRM_DataExtractor::LogMissing(const std::string& segment) const {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(Base_Logger::Error)) {
    logger.ForcedLog(Base_Logger::Error,
                     Base_UTF16String("Inventor document has no segment '" + segment + "'"),
                     {"INV/src/INVRM/INVRM_DataExtractor", __PRETTY_FUNCTION__, __LINE__});
  }
}

std::unique_ptr<INVRM_SegmentSections> INVRM_DataExtractor::ExtractSegment(const std::string& segment) const {
  std::string mName, bName;
  GetSectionNames(segment, mName, bName);
  if (mName.empty()) {
    LogMissing(segment);
  }
  auto sections = std::make_unique<INVRM_SegmentSections>();
  sections->Name = Base_UTF16String(segment);
  {
    Base_ProgressScope scope(myStatus, 40);
    sections->MSection = std::make_unique<INVBase_SectionDataSource>(Inflate(mName));
  }
  {
    Base_ProgressScope scope(myStatus, 60);
    sections->BSection = std::make_unique<INVBase_SectionDataSource>(Inflate(bName));
  }
  return sections;
}

void INVRM_DataExtractor::Extract(const std::string& entryName, std::unique_ptr<INVBase_SectionDataSource>& slot) const {
  // The entry's bytes are passed on as stored, without inflating.
  slot = std::make_unique<INVBase_SectionDataSource>(myReader->GetEntry(entryName));
}

std::unique_ptr<INVBase_ACISSource> INVRM_DataExtractor::ExtractACIS() const {
  const std::string segment = "PmBRepSegment";
  std::string mName, bName;
  GetSectionNames(segment, mName, bName);
  if (bName.empty()) {
    LogMissing(segment);
  }
  return std::make_unique<INVBase_ACISSource>(Inflate(bName));
}

// The names gathered here must match the requests that follow, one use per later Inflate call: M
// and B for each segment, B alone for ACIS.
void INVRM_DataExtractor::InflateAhead(const std::vector<std::string>& segments, bool acis) {
  std::vector<std::string> names;
  for (const std::string& segment : segments) {
    std::string mName, bName;
    GetSectionNames(segment, mName, bName);
    names.push_back(mName);
    names.push_back(bName);
  }
  if (acis) {
    std::string mName, bName;
    GetSectionNames("PmBRepSegment", mName, bName);
    names.push_back(bName);
  }
  // The entries are read here, one after another (the compound file is
  // read by one thread); only the inflating runs side by side.
  std::vector<std::pair<Inflated*, std::vector<std::uint8_t>>> work;
  for (const std::string& name : names) {
    // The work list keeps pointers to these elements, so myAhead must be a map whose elements stay
    // in place as it grows.
    Inflated& inflated = myAhead[name];
    // A section asked for twice is counted twice but inflated once, for instance the B section of
    // "PmBRepSegment" when that segment and ACIS are both wanted.
    if (inflated.uses++ > 0) continue;
    try {
      work.emplace_back(&inflated, myReader->GetEntry(name));
    } catch (...) {
      // Held rather than thrown, so one unreadable entry does not stop the others.
      inflated.failure = std::current_exception();
    }
  }
  const std::size_t limit = myInflationLimit;
  // Each call touches only work[i] and the element it points to, so the calls need no lock between
  // them. The catch keeps a failure with its own section.
  const auto inflate = [&work, limit](std::size_t i) {
    auto& [inflated, entry] = work[i];
    try {
      inflated->bytes = INVRM_SectionInflater::InflateSection(entry, limit);
    } catch (...) {
      inflated->failure = std::current_exception();
    }
    // Swapping with an empty vector releases the stored bytes at once; clear() would keep the
    // capacity until all the work is done.
    std::vector<std::uint8_t>().swap(entry);
  };
  // Small sections inflate faster than tasks start.
  std::size_t stored = 0;
  // The sum is of stored, not inflated, sizes. A total of 65535 bytes stays on this thread, while
  // 65536 goes to ForEach.
  for (const auto& item : work) stored += item.second.size();
  if (stored < kSideBySide) {
    for (std::size_t i = 0; i < work.size(); ++i) inflate(i);
  } else {
    Base_Threads::ForEach(work.size(), inflate);
  }
}

}  // namespace ferrox::internal
