#pragma once
// The converter over the CAD kit: the kit's reader for the input's
// extension transfers into a model, B-rep-only models are meshed, the counts
// are taken and the kit's writer for the output's extension writes the model.

#include <string>

#include "KitObject.h"
#include "ModelConverter.h"
#include "kit/Exchange/Base_Writer.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesherParameters.h"
#include "kit/ModelData/ModelData_Model.h"

namespace orv {

class FerroxModelConverter : public ModelConverter {
public:
  FerroxModelConverter();

  // Fails with "No importer available for extension:<ext>", "Failed to
  // read:<path>" (after "Error: ..." on standard output) or "Failed to
  // transfer model:<path>", followed by ": " and the kit's refusal where the
  // reader logged one ("Failed to parse file <path> due to: <reason>").
  void read(const std::string& inputPath) override;
  // Meshes a model that has B-rep representations and no triangles, then
  // counts the model into stats.
  void process() override;
  // Fails with "No exporter available for extension:<ext>", "Failed to
  // transfer model data to specified format", "Failed to write the file
  // <path>" or "Failed to write the file (verify) <path>" (after "Could not
  // write file..<path>" on standard output).
  void write(const std::string& outputPath) override;

  // True when the model has B-rep representations and no triangles.
  bool needsMeshing() const;

protected:
  // The kit's writer for the extension with the preferred level of detail;
  // empty when there is none.
  virtual KitPointer<ferrox::Base_Writer> createWriter(const std::string& extension, unsigned preferredLOD);
  // Meshes the model in place, the mesh added to its parts.
  virtual void mesh(const ferrox::ModelAlgo_BRepMesherParameters& parameters);

  ferrox::ModelData_Model model;       // what the reader transfers into and the mesher works on
  ferrox::ModelData_Model outputModel; // what the writer transfers from: model's data after process
};

} // namespace orv
