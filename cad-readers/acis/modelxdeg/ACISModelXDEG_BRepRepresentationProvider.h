#pragma once

#include <memory>

#include <TopoDS_Shape.hxx>
#include <boost/shared_ptr.hpp>

#include "ACISModelXDEG_SubshapePreprocessor.h"
#include "base/ACISBase_Model.h"
#include "base/ACIS_ReaderParameters.h"
#include "kit/Base/Base_ProgressStatus.h"

namespace ferrox::internal {

// The conversion of ACIS bodies to OpenCASCADE topology.
class ACISModelXDEG_BRepRepresentationProvider {
public:
  // Converts one body of the (completed, or completed here) model through a
  // generator of its own, in the data's own units: its solid (a lump whose
  // shells are closed), shell, or a compound of its lumps, placed by its
  // transform. Then calls the preprocessor's ProcessSubshapes exactly once
  // with the body, the record of the repair's replacements and the
  // generator. What cannot be converted is left out with a warning naming
  // its identifier; a body left out gives a null shape. No OpenCASCADE
  // exception leaves the call.
  static TopoDS_Shape ConvertBody(const opencascade::handle<ACISBase_Entity>& body,
                                  const std::shared_ptr<ACISBase_Model>& model, const Base_ProgressStatus& status,
                                  const ACIS_ReaderParameters& parameters,
                                  const std::shared_ptr<ACISModelXDEG_SubshapePreprocessor>& preprocessor);
};

}  // namespace ferrox::internal
