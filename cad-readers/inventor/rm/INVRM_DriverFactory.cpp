/*
 * Maps a record's type code to a new driver through one switch, the caller owning the result. A
 * type becomes readable by getting a driver header, a code constant and a case here, and two cases
 * with the same code would not compile. Parts stored inside other records have no case: the body
 * manager's driver, for one, creates its static component's driver itself.
 */
#include "INVRM_DriverFactory.h"

#include "INVRM_AmRxComponentInstanceDriver.h"
#include "INVRM_MIxBrepComponentDriver.h"
#include "INVRM_NMxBodyManagerDriver.h"
#include "INVRM_PMxBodyNodeDriver.h"
#include "INVRM_PMxColorStylePrimAttrDriver.h"
#include "INVRM_PMxPartNodeDriver.h"
#include "INVRM_RSeAcisEntityContainerDriver.h"
#include "INVRM_RSeAcisEntityWrapperDriver.h"
#include "INVRM_SMxBodyDLEntityDriver.h"
#include "INVRM_SMxColorMaterialPrimAttrDriver.h"
#include "INVRM_SMxDisplayListDriver.h"
#include "INVRM_SMxPrimAttrStackDriver.h"

namespace ferrox::internal {

std::unique_ptr<INVRM_BaseDriver> INVRM_DriverFactory::CreateDriver(std::uint32_t typeCode) {
  switch (typeCode) {
    case kAmRxComponentInstance:
      return std::make_unique<INVRM_AmRxComponentInstanceDriver>();
    case kSMxPrimAttrStack:
      return std::make_unique<INVRM_SMxPrimAttrStackDriver>();
    case kSMxColorMaterialPrimAttr:
      return std::make_unique<INVRM_SMxColorMaterialPrimAttrDriver>();
    case kSMxBodyDLEntity:
      return std::make_unique<INVRM_SMxBodyDLEntityDriver>();
    case kSMxDisplayList:
      return std::make_unique<INVRM_SMxDisplayListDriver>();
    case kPMxBodyNode:
      return std::make_unique<INVRM_PMxBodyNodeDriver>();
    case kPMxColorStylePrimAttr:
      return std::make_unique<INVRM_PMxColorStylePrimAttrDriver>();
    case kPMxPartNode:
      return std::make_unique<INVRM_PMxPartNodeDriver>();
    case kNMxBodyManager:
      return std::make_unique<INVRM_NMxBodyManagerDriver>();
    case kMIxBrepComponent:
      return std::make_unique<INVRM_MIxBrepComponentDriver>();
    case kRSeAcisEntityWrapper:
      return std::make_unique<INVRM_RSeAcisEntityWrapperDriver>();
    case kRSeAcisEntityContainer:
      return std::make_unique<INVRM_RSeAcisEntityContainerDriver>();
    // An unlisted code is a normal result and not an error, so a caller tests the pointer before
    // it calls the driver.
    default:
      return nullptr;
  }
}

}  // namespace ferrox::internal
