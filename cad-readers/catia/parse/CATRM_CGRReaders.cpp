#include "parse/CATRM_CGRReaders.h"

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "model/CATBase_Models.h"

namespace ferrox::internal {

void CATRM_CGRStreamReader::Read(std::span<const unsigned char>, CATBase_PartModel& model)
{
    model.tessellationRoot.reset();
    CATBase_Warn("Tessellation is not read by this build");
}

std::unique_ptr<CATBase_BaseModel> CATRM_CGRParser::Parse(const ferrox::Base_UTF16String&,
                                                          const ferrox::Base_ProgressStatus&)
{
    RaiseInvalidSource("CGR files are not read by this build");
}

} // namespace ferrox::internal
