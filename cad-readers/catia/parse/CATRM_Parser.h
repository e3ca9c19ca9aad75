#pragma once

#include <memory>

#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

class CATBase_BaseModel;
class CATBase_PartModel;
class CATBase_ProductModel;
class CATRM_CallBack;

// The parse entry: picks the parser by the file name's extension.
class CATRM_Parser
{
public:
    // The parsed model; null when the parse was cancelled. Raises
    // CATRM_InvalidSource for a file it cannot read and the kit's
    // BaseError_UnsupportedVersion for a release outside 16 to 33.
    static std::unique_ptr<CATBase_BaseModel> Parse(const ferrox::Base_UTF16String& path,
                                                    const ferrox::Base_ProgressStatus& status,
                                                    CATRM_CallBack* observer = nullptr);
};

class CATRM_PartParser
{
public:
    static std::unique_ptr<CATBase_PartModel> Parse(const ferrox::Base_UTF16String& path,
                                                    const ferrox::Base_ProgressStatus& status,
                                                    CATRM_CallBack* observer = nullptr);
};

class CATRM_ProductParser
{
public:
    static std::unique_ptr<CATBase_ProductModel> Parse(const ferrox::Base_UTF16String& path,
                                                       CATRM_CallBack* observer = nullptr);
};

} // namespace ferrox::internal
