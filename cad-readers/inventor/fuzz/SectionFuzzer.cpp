// Bytes as a segment's two sections and as a design-tracking property set.
// The first byte picks the release; the next four give the M section's
// length, the rest after it is the B section. Damage must end in the
// reader's unexpected-format error, never in a crash, a hang or an
// allocation the bytes cannot back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "rm/INVRM_DesignTrackingPropertiesReader.h"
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
  INVRM_PmBRepSegment segment;
  try {
    INVRM_SegmentReader::ReadMSection(mView, segment);
    INVRM_SegmentReader(nullptr, release).ReadBSection(bView, segment);
  } catch (const Base_Exception&) {
  }
  return 0;
}
