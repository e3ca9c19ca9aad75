// The status of a reader that returned false, by whether it said why.
#include "registry/ReadFailure.h"
#include "settings/Logging.h"

namespace tsnx {

std::uint64_t errorsBeforeReading() { return shownErrorCount(); }

tsn::Status readResult(bool ok, std::uint64_t errorsBefore, const std::string& path) {
    if (ok) return tsn::Status();
    if (shownErrorCount() > errorsBefore)
        return tsn::Status(4, path.empty() ? "Could not read the model from standard input." : "Could not read \"" + path + "\".");
    return tsn::Status(4, "Reading file failed for unknown reason.");
}

} // namespace tsnx
