#pragma once

#include <TDocStd_Document.hxx>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Model.h"

namespace ferrox {

// Fills a kit model from an XCAF document that OpenCASCADE's readers made:
// assemblies and their components become assemblies and instances (names,
// placements, colours), simple shapes parts with a B-rep representation
// (the shape as its root, its name, the colours of the shape and of its
// faces and bodies). A shape used several times becomes one shared part.
// Coordinates are divided by unitFactor (the model unit's length in the
// document's unit, millimetres): shapes become scaled copies, placements
// move.
class FERROX_EXPORT Exchange_XCAFReaderBridge {
public:
  // Throws Base_Exception for a structure deeper than 1024 levels.
  static void Fill(const Handle(TDocStd_Document)& document, ModelData_Model& model, double unitFactor = 1.0);

  // Fill, run outside the translation lock once a reader's translator is
  // done, then closes the document under that lock (closing touches
  // OpenCASCADE's shared application state), also when Fill throws.
  static void FillAndClose(const Handle(TDocStd_Document)& document, ModelData_Model& model, double unitFactor);
};

}  // namespace ferrox
