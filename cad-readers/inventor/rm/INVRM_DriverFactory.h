#pragma once

#include <cstdint>
#include <memory>

#include "INVRM_BaseDriver.h"

namespace ferrox::internal {

// Chooses the driver of a stored record by its type code.
class INVRM_DriverFactory {
public:
  static constexpr std::uint32_t kAmRxComponentInstance = 0x232792BCu;
  static constexpr std::uint32_t kSMxPrimAttrStack = 0x48EB8607u;
  static constexpr std::uint32_t kSMxColorMaterialPrimAttr = 0x48EB8608u;
  static constexpr std::uint32_t kSMxBodyDLEntity = 0x5194E9A3u;
  static constexpr std::uint32_t kSMxDisplayList = 0xA79EACCFu;
  static constexpr std::uint32_t kPMxBodyNode = 0x9A676A50u;
  static constexpr std::uint32_t kPMxColorStylePrimAttr = 0xAF48560Fu;
  static constexpr std::uint32_t kPMxPartNode = 0xCA7163A3u;
  static constexpr std::uint32_t kNMxBodyManager = 0x128AAF24u;
  static constexpr std::uint32_t kMIxBrepComponent = 0xCADD6468u;
  static constexpr std::uint32_t kRSeAcisEntityWrapper = 0xCC0F7521u;
  static constexpr std::uint32_t kRSeAcisEntityContainer = 0xEA7DA988u;

  // A new driver for a code the reader decodes; null for any other, whose
  // records are skipped by their size.
  static std::unique_ptr<INVRM_BaseDriver> CreateDriver(std::uint32_t typeCode);
};

}  // namespace ferrox::internal
