/*
 * Turns a named segment's two inflated sections into a segment object holding decoded entities.
 * ReadSegment gets the sections from the extractor, reads the M section for record sizes and type
 * codes, then walks the B section with them, so the order of the two cannot change. While records
 * are decoded, drivers record links in a resolver shared through the context, and the links are
 * resolved once the last record has been read. Malformed structure throws, while a record too
 * short for its driver is dropped.
 */
#include "INVRM_SegmentReader.h"

#include "INVRM_ByteReader.h"
#include "INVRM_DriverFactory.h"
#include "INVRM_EntityDriverContext.h"
#include "INVRM_EntityLinkResolver.h"
#include "INVRM_EntitySkipper.h"
#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_ProgressScope.h"

namespace ferrox::internal {

namespace {

constexpr const char* kLocation = "INV/src/INVRM/INVRM_SegmentReader";

[[noreturn]] void Fail(const std::string& text) { throw BaseError_UnexpectedFormat(Base_UTF16String(text)); }

// Reads a count of items of itemSize bytes each and checks that they fit in
// what is left.
std::uint32_t Count(Base_ByteView& view, std::size_t itemSize, const INVRM_BaseSegment& segment, const char* what) {
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  // Dividing the bytes left avoids multiplying a count from the data, which could overflow: with
  // 100 bytes left and 28-byte items, 3 fit and a count of 4 fails.
  if (view.Remaining() / itemSize < count) {
    Fail(std::string("Inventor: ") + segment.SegmentName() + " M section claims " + std::to_string(count) + " " +
         what + " of " + std::to_string(itemSize) + " bytes, " + std::to_string(view.Remaining()) +
         " bytes left");
  }
  return count;
}

void Warn(const std::string& text, int line) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(Base_Logger::Warning)) {
    logger.ForcedLog(Base_Logger::Warning, Base_UTF16String(text), {kLocation, "ReadBSection", line});
  }
}

}  // namespace

std::shared_ptr<INVRM_PmBRepSegment> INVRM_SegmentReader::ReadPmBRepSegment(const Base_ProgressStatus& status) const {
  auto segment = std::make_shared<INVRM_PmBRepSegment>();
  ReadSegment("PmBRepSegment", *segment, status);
  return segment;
}

std::shared_ptr<INVRM_PmGraphicsSegment> INVRM_SegmentReader::ReadPmGraphicsSegment(
    const Base_ProgressStatus& status) const {
  auto segment = std::make_shared<INVRM_PmGraphicsSegment>();
  ReadSegment("PmGraphicsSegment", *segment, status);
  return segment;
}

std::shared_ptr<INVRM_PmResultSegment> INVRM_SegmentReader::ReadPmResultSegment(const Base_ProgressStatus& status) const {
  auto segment = std::make_shared<INVRM_PmResultSegment>();
  ReadSegment("PmResultSegment", *segment, status);
  return segment;
}

std::shared_ptr<INVRM_AmRxSegment> INVRM_SegmentReader::ReadAmRxSegment(const Base_ProgressStatus& status) const {
  auto segment = std::make_shared<INVRM_AmRxSegment>();
  ReadSegment("AmRxSegment", *segment, status);
  return segment;
}

void INVRM_SegmentReader::ReadSegment(const std::string& name, INVRM_BaseSegment& segment,
                                      const Base_ProgressStatus& status) const {
  std::unique_ptr<INVRM_SegmentSections> sections = myExtractor->ExtractSegment(name);
  // A cancel is noticed only between the steps, and the method then returns normally: one after
  // the M section leaves sizes and type codes but no entities.
  if (!status.WasCanceled()) {
    Base_ProgressScope scope(status, 40);
    ReadMSection(*sections->MSection->GetByteView(), segment);
  }
  if (!status.WasCanceled()) {
    Base_ProgressScope scope(status, 60);
    ReadBSection(*sections->BSection->GetByteView(), segment);
  }
}

void INVRM_SegmentReader::ReadMSection(Base_ByteView& view, INVRM_BaseSegment& segment) {
  try {
    INVRM_ByteReader::Skip(view, 14);
    const std::uint32_t records = Count(view, 4, segment, "record sizes");
    segment.RecordSizes.reserve(records);
    for (std::uint32_t i = 0; i < records; ++i) {
      // The top bit is not part of the size: 0x80000010 is kept as 16.
      segment.RecordSizes.push_back(INVRM_ByteReader::ReadU32(view) & 0x7FFFFFFFu);
    }
    INVRM_ByteReader::Skip(view, 4);
    INVRM_ByteReader::Skip(view, 10 * std::size_t(Count(view, 10, segment, "A entries")));
    INVRM_ByteReader::Skip(view, 4);
    INVRM_ByteReader::Skip(view, 28 * std::size_t(Count(view, 28, segment, "B entries")));
    INVRM_ByteReader::Skip(view, 4);
    const std::uint32_t types = Count(view, 28, segment, "type entries");
    segment.TypeCodes.reserve(types);
    for (std::uint32_t i = 0; i < types; ++i) {
      segment.TypeCodes.push_back(INVRM_ByteReader::ReadU32(view));
      INVRM_ByteReader::Skip(view, 24);
    }
    INVRM_ByteReader::Skip(view, 4);
  } catch (const INVRM_ShortRead&) {
    Fail(std::string("Inventor: ") + segment.SegmentName() + " M section ends early");
  }
}

void INVRM_SegmentReader::ReadBSection(Base_ByteView& view, INVRM_BaseSegment& segment) const {
  INVRM_EntityLinkResolver resolver;
  INVRM_EntityDriverContext context{&resolver, myRelease};
  // Records dropped for being short stay alive as long as the segment: their
  // drivers may have recorded slots inside them.
  std::vector<INVSchema_EntityPtr> dropped;
  const std::string prefix = std::string("Inventor: ") + segment.SegmentName() + " record ";
  const std::size_t count = segment.RecordSizes.size();
  // Record numbers start at 1, both in messages and as the key given to the resolver, so record i
  // has its size at i - 1.
  for (std::size_t i = 1; i <= count; ++i) {
    const std::uint32_t size = segment.RecordSizes[i - 1];
    if (view.Remaining() < 4) {
      Fail(prefix + std::to_string(i) + " reaches past its section: its head needs 4 bytes, " +
           std::to_string(view.Remaining()) + " left");
    }
    // The index is one byte, so a record can name only the first 256 type codes; the other 3 bytes
    // of the head are passed over.
    const std::uint8_t typeIndex = view.cursor[0];
    view.cursor += 4;
    if (typeIndex >= segment.TypeCodes.size()) {
      Fail(prefix + std::to_string(i) + " names type " + std::to_string(typeIndex) + " of a table of " +
           std::to_string(segment.TypeCodes.size()));
    }
    // Filled for each record, decoded or not, whereas Entities leaves out the undecoded ones, so
    // positions in the two lists can differ.
    segment.RecordTypeIndices.push_back(typeIndex);
    // The 5 bytes are the 4 after the body and the flag, so a 20-byte record needs 25 here. The
    // unchecked cursor moves further down rely on this.
    if (view.Remaining() < std::size_t(size) + 5) {
      Fail(prefix + std::to_string(i) + " of " + std::to_string(size) + " bytes reaches past its section (" +
           std::to_string(view.Remaining()) + " bytes left)");
    }
    if (std::unique_ptr<INVRM_BaseDriver> driver = INVRM_DriverFactory::CreateDriver(segment.TypeCodes[typeIndex])) {
      // The driver gets its own view of exactly this record, which bounds its reads and leaves the
      // main cursor at the body's start.
      Base_ByteView record(view.cursor, view.cursor + size);
      INVSchema_EntityPtr entity = driver->CreateEntity();
      try {
        driver->Paste(record, entity, context);
        resolver.AddEntity(static_cast<std::uint32_t>(i), entity);
        segment.Entities.push_back(entity);
        segment.AddRootEntity(entity);
      } catch (const INVRM_ShortRead& error) {
        // Bytes up to the failed read plus what it asked for: a driver stopped at offset 20 of 24
        // while asking for 8 needs 28.
        const std::size_t needs = static_cast<std::size_t>(error.Cursor() - view.cursor) + error.Count();
        Warn(prefix + std::to_string(i) + " (" + driver->ClassName() + ") needs " + std::to_string(needs) +
                 " bytes, has " + std::to_string(size) + "; dropped",
             __LINE__);
        dropped.push_back(std::move(entity));
      }
    }
    // Moves by the stored size, not by what the driver read, so a dropped, unknown or partly read
    // record does not shift the next.
    view.cursor += size;
    view.cursor += 4;
    const std::uint8_t flag = *view.cursor++;
    if (flag != 0) {
      try {
        INVRM_EntitySkipper::SkipAuxData(view);
      } catch (const INVRM_ShortRead&) {
        Fail(prefix + std::to_string(i) + ": its auxiliary data reaches past its section");
      }
    }
  }
  // Waits for all records, since a link may name a record that comes later in the section.
  resolver.Resolve();
  segment.KeepLinks(std::move(dropped), resolver.LinkSlots());
}

}  // namespace ferrox::internal
