#include "INVRM_BaseSegment.h"

namespace ferrox::internal {

INVRM_BaseSegment::~INVRM_BaseSegment() {
  // The entities go from the last to the first.
  while (!Entities.empty()) {
    Entities.pop_back();
  }
}

}  // namespace ferrox::internal
