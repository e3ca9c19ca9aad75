// Bytes as an Inventor part document: written to a file and parsed as the
// reader parses it, then the graphics and result records are walked from
// their roots through the bounded walk. A damaged document must end in an
// exception of the reader or of the container and compression layers below
// it, never in a crash, a hang or an allocation the bytes cannot back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "base/INVBase_PartModel.h"
#include "base/INVBase_WalkGuard.h"
#include "kit/Base/Base_Logger.h"
#include "rm/INVRM_Parser.h"
#include "rm/INVRM_PmGraphicsSegment.h"
#include "rm/INVRM_PmResultSegment.h"

namespace {

using namespace ferrox;
using namespace ferrox::internal;

template <typename Segment>
void Walk(const std::shared_ptr<Segment>& segment) {
  if (segment && segment->Root) {
    INVBase_VoidEntityVisitor<true> visitor;
    INVBase_WalkGuard guard(visitor, segment->SegmentName(), segment->Entities.size());
    segment->Root->Accept(guard);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    Base_Logger::GlobalInstance().SetThreshold(Base_Logger::Fatal + 1);
    return true;
  }();
  (void)quiet;
  static const std::string path = "/tmp/invPartFuzzer-" + std::to_string(::getpid()) + ".ipt";
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
  try {
    const auto model = INVRM_Parser::Parse(Base_UTF16String(path), Base_ProgressStatus());
    if (const auto* part = dynamic_cast<const INVBase_PartModel*>(model.get())) {
      Walk(part->GraphicsSegment);
      Walk(part->ResultSegment);
      if (part->ACISSource) {
        part->ACISSource->GetStream();
      }
    }
  } catch (const std::bad_alloc&) {
    throw;  // an allocation the bytes could not back is a finding
  } catch (const std::exception&) {
    // The reader's, the container's and the inflation's errors.
  }
  return 0;
}
