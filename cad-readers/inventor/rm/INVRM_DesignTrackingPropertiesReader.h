#pragma once

#include <memory>
#include <string_view>

#include "INVRM_DataExtractor.h"
#include "INVRM_DesignTrackingProperties.h"
#include "kit/Base/Base_ByteView.h"
#include "kit/Base/Base_ProgressStatus.h"

namespace ferrox::internal {

// Reads the release number from the document's design-tracking property set
// (a property-set stream whose first section starts at byte 48): the text
// property 67, such as "2015 (Build 190159000, 159)", counts when its part
// before the first "(" is four decimal digits between white space.
class INVRM_DesignTrackingPropertiesReader {
public:
  // The property set's entry at the root of the compound file.
  static constexpr std::string_view kEntryName = "\005PypkizqiUjudbposAayal4qdGf";

  static std::shared_ptr<INVRM_DesignTrackingProperties> Read(const INVRM_DataExtractor& extractor,
                                                              const Base_ProgressStatus& status);
  // Anything reaching past the entry gives release 0.
  static std::shared_ptr<INVRM_DesignTrackingProperties> DoRead(Base_ByteView& view);
  // The year of a release text cut before its "(", or 0 when the text does
  // not start (after white space) with four digits that end the text or are
  // followed by white space or a ".": "2015", "2014 SP2", "2019.1".
  static std::int32_t ParseRelease(std::string_view text);
};

}  // namespace ferrox::internal
