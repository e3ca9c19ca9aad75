/*
 * Reports an error message yet succeeds, so the pipeline carries on.
 */
#include "cli/SegmentCommand.h"

#include "settings/Logging.h"

namespace tsnx {

tsn::Status SegmentCMD::execute(tsn::Metrics&) {
  logError(1) << "Segment command is not implemented." << std::endl;
  return tsn::Status();
}

} // namespace tsnx
