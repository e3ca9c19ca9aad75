/*
 * Dispatches a path to the part, product or CGR parser by its file type and raises for any other
 * type.
 */
#include "parse/CATRM_Parser.h"

#include "base/CATBase_Helper.h"
#include "base/CATRM_InvalidSource.h"
#include "model/CATBase_Models.h"
#include "parse/CATRM_CGRReaders.h"

namespace ferrox::internal {

std::unique_ptr<CATBase_BaseModel> CATRM_Parser::Parse(const ferrox::Base_UTF16String& path,
                                                       const ferrox::Base_ProgressStatus& status,
                                                       CATRM_CallBack* observer)
{
    switch (CATBase_Helper::GetFileTypeFromPath(path)) {
    case CATBase_Helper::Part:
        return CATRM_PartParser::Parse(path, status, observer);
    case CATBase_Helper::Product:
        // The product parser takes no progress status, so a cancel request does not reach it from
        // here.
        return CATRM_ProductParser::Parse(path, observer);
    case CATBase_Helper::CGR:
        return CATRM_CGRParser::Parse(path, status);
    default:
        RaiseInvalidSource("Not a CATIA V5 part, product or CGR file: " + path.ToUTF8().String());
    }
}

} // namespace ferrox::internal
