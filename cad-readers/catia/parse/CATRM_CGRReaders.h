#pragma once

#include <memory>
#include <span>

#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

class CATBase_BaseModel;
class CATBase_CGRModel;
class CATBase_PartModel;

// Reads the tessellation records of a storage container: the version from
// the "Describe" storage, the records from the "SceneGraph" storage, read
// as stream kind 2 from the root record on. A container without them (or
// with version 0) leaves the target as it was.
class CATRM_CGRStreamReader
{
public:
    // Errors of the records pass to the caller.
    static void Read(std::span<const unsigned char> data, CATBase_CGRModel& model);
    // A part's tessellation container: a malformed payload costs the part
    // its tessellation only, with the warning "Tessellation of <path>
    // dropped at byte <o>: <text>".
    static void Read(std::span<const unsigned char> data, CATBase_PartModel& model);
};

// Tessellated ".cgr" files: the records of the file's own storage container.
// A file without records is "Invalid source".
class CATRM_CGRParser
{
public:
    static std::unique_ptr<CATBase_BaseModel> Parse(const ferrox::Base_UTF16String& path,
                                                    const ferrox::Base_ProgressStatus& status);
};

} // namespace ferrox::internal
