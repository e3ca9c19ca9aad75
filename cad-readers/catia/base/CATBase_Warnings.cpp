/*
 * Hands each text to the calling thread's innermost open collector, then to the kit logger, whose
 * threshold has no effect on what is collected.
 */
#include "base/CATBase_Warnings.h"

#include "kit/Base/Base_Logger.h"

namespace ferrox::internal {

namespace {
thread_local CATBase_WarningCollector* theCollector = nullptr;
constexpr int theWarningLevel = 3;
constexpr int theDebugLevel = 1;
} // namespace

CATBase_WarningCollector::CATBase_WarningCollector() : myOuter(theCollector)
{
    theCollector = this;
}

CATBase_WarningCollector::~CATBase_WarningCollector()
{
    // Collectors nest, so they must be destroyed in reverse order of construction, on the thread
    // that made them.
    theCollector = myOuter;
}

namespace {

void Log(std::string_view text, int level, const char* function)
{
    auto& logger = ferrox::Base_Logger::GlobalInstance();
    if (logger.CanAccept(level)) {
        // The function name is the caller's, but the file and line are those of this call.
        logger.ForcedLog(level, ferrox::Base_UTF16String(std::string(text)), {__FILE__, function, __LINE__});
    }
}

} // namespace

void CATBase_Warn(std::string_view text)
{
    if (theCollector != nullptr) {
        theCollector->myWarnings.emplace_back(text);
    }
    Log(text, theWarningLevel, __func__);
}

void CATBase_Note(std::string_view text)
{
    if (theCollector != nullptr) {
        theCollector->myWarnings.emplace_back(text);
    }
    Log(text, theDebugLevel, __func__);
}

} // namespace ferrox::internal
