#include "INVRM_AssemblyParser.h"

#include "INVRM_DataExtractor.h"
#include "INVRM_DesignTrackingPropertiesReader.h"
#include "INVRM_INVVersionChecker.h"
#include "INVRM_InvalidSource.h"
#include "kit/Base/Base_ProgressScope.h"

namespace ferrox::internal {

std::unique_ptr<INVBase_BaseModel> INVRM_AssemblyParser::Parse(const Base_UTF16String& path,
                                                               const Base_ProgressStatus& status) {
  Base_ProgressScope scope(status, -1);
  Base_ProgressScope body(scope, 100);
  const INVRM_DataExtractor extractor(path, status);
  const auto properties = INVRM_DesignTrackingPropertiesReader::Read(extractor, status);
  INVRM_INVVersionChecker::Check(properties->Release);
  throw INVRM_InvalidSource(Base_UTF16String("Inventor assemblies are not read by this build"));
}

}  // namespace ferrox::internal
