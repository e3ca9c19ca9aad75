// The viewer files of a build made without their npm packages: nothing to
// write, so the web export fails with a message saying why.
#include "settings/Logging.h"
#include "web/WebViewer.h"

namespace tsnx {

bool writeWebViewerFiles(const std::string&) {
    logError(1) << "This build holds no web viewer files (their npm packages were not installed when it was built)."
                << std::endl;
    return false;
}

} // namespace tsnx
