#pragma once

#include "kit/Base/Base_UTF16String.h"
#include "kit/ModelData/ModelData_Part.h"
#include "model/CATBase_Models.h"

namespace ferrox::internal {

// Makes the kit part of a parsed part or CGR file, named as given. A part
// with a tessellation gets a polygonal representation fed from it; a CGR
// file's root likewise. The representations are filled lazily by their
// providers, which share the parsed tree, not the model. With readPMI a part
// whose PMI holds a view gets its PMI table as well.
class CATModelG_PartConverter
{
public:
    static ModelData_Part Convert(const std::shared_ptr<CATBase_PartModel>& part, const Base_UTF16String& name,
                                  bool readPMI = false);
    static ModelData_Part Convert(const std::shared_ptr<CATBase_CGRModel>& cgr, const Base_UTF16String& name);
};

} // namespace ferrox::internal
