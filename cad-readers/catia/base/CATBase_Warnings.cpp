#include "base/CATBase_Warnings.h"

#include "kit/Base/Base_Logger.h"

namespace ferrox::internal {

namespace {
thread_local CATBase_WarningCollector* theCollector = nullptr;
constexpr int theWarningLevel = 3;
} // namespace

CATBase_WarningCollector::CATBase_WarningCollector() : myOuter(theCollector)
{
    theCollector = this;
}

CATBase_WarningCollector::~CATBase_WarningCollector()
{
    theCollector = myOuter;
}

void CATBase_Warn(std::string_view text)
{
    if (theCollector != nullptr) {
        theCollector->myWarnings.emplace_back(text);
    }
    auto& logger = ferrox::Base_Logger::GlobalInstance();
    if (logger.CanAccept(theWarningLevel)) {
        logger.ForcedLog(theWarningLevel, ferrox::Base_UTF16String(std::string(text)), {__FILE__, __func__, __LINE__});
    }
}

} // namespace ferrox::internal
