#pragma once

#include "kit/Base/Base_UTF16String.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "model/CATBase_Models.h"

namespace ferrox::internal {

// Makes the kit part of a parsed part or CGR file, named as given. A part
// gets a B-rep representation of its valuable bodies, then, with a
// tessellation, a polygonal representation fed from it, and a property
// table when its file stores properties; a CGR file's root gets a polygonal
// representation. The content is filled lazily by providers, which share
// the parsed model. The B-rep's colours go into the target model's
// appearance repository (a private one without target) and are left out
// when the part's branch carries an appearance. Coordinates are scaled from
// the file's millimetres by `scale`.
class CATModelG_PartConverter
{
public:
    static ModelData_Part Convert(const std::shared_ptr<CATBase_PartModel>& part, const Base_UTF16String& name,
                                  ModelData_Model::Impl* target = nullptr, bool branchHasAppearance = false,
                                  double scale = 1.0);
    static ModelData_Part Convert(const std::shared_ptr<CATBase_CGRModel>& cgr, const Base_UTF16String& name,
                                  double scale = 1.0);
};

} // namespace ferrox::internal
