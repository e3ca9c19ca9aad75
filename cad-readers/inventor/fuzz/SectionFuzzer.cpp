// Bytes as a segment's two sections and as a design-tracking property set.
// The first byte picks the release and the segment (B-rep, graphics or
// result); the next four give the M section's length, the rest after it is
// the B section. The segment's root is then walked through the bounded
// walk. Damage must end in the
// reader's unexpected-format error, never in a crash, a hang or an
// allocation the bytes cannot back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "rm/INVRM_DesignTrackingPropertiesReader.h"
#include "base/INVBase_WalkGuard.h"
#include "rm/INVRM_SegmentReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferrox;
  using namespace ferrox::internal;
  static const bool quiet = [] {
    Base_Logger::GlobalInstance().SetThreshold(Base_Logger::Fatal + 1);
    return true;
  }();
  (void)quiet;
  {
    Base_ByteView whole(data, size);
    INVRM_DesignTrackingPropertiesReader::DoRead(whole);
  }
  if (size < 5) {
    return 0;
  }
  static const std::int64_t releases[] = {2016, 2019, 2020, 2023};
  const std::int64_t release = releases[data[0] % 4];
  std::uint32_t mLength;
  std::memcpy(&mLength, data + 1, 4);
  const std::size_t rest = size - 5;
  const std::size_t m = mLength % (rest + 1);
  Base_ByteView mView(data + 5, m);
  Base_ByteView bView(data + 5 + m, rest - m);
  INVRM_PmBRepSegment brep;
  INVRM_PmGraphicsSegment graphics;
  INVRM_PmResultSegment result;
  INVRM_BaseSegment* const segments[] = {&brep, &graphics, &result};
  INVRM_BaseSegment& segment = *segments[(data[0] / 4) % 3];
  try {
    INVRM_SegmentReader::ReadMSection(mView, segment);
    INVRM_SegmentReader(nullptr, release).ReadBSection(bView, segment);
  } catch (const Base_Exception&) {
    return 0;
  }
  const INVSchema_Entity* root = brep.Root.get();
  if (&segment == &graphics) root = graphics.Root.get();
  if (&segment == &result) root = result.Root.get();
  if (root) {
    INVBase_VoidEntityVisitor<true> visitor;
    INVBase_WalkGuard guard(visitor, segment.SegmentName(), INVBase_WalkGuard::ObjectsOf(segment));
    root->Accept(guard);
  }
  return 0;
}
