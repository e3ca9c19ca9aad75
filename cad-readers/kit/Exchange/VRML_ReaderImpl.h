#pragma once

#include <memory>

#include "kit/Exchange/Base_Reader_Private.h"

class VrmlData_Scene;

namespace ferrox {

// VRML_Reader's implementation over OpenCASCADE's VRML 2.0 scene
// (VrmlData_Scene): ReadFile parses the scene, Transfer gives one part named
// after the document whose polygonal representation holds one triangle set
// per shape of the scene, placed by the scene's transforms and coloured with
// its material's diffuse colour. VRML is in metres. Files that inline other
// files are refused: OpenCASCADE follows an Inline node to any path and
// recurses without a limit.
class VRML_ReaderImpl : public Base_Reader_Private {
public:
  VRML_ReaderImpl();
  ~VRML_ReaderImpl() override;

  bool ReadFile(const Base_UTF16String& path) override;
  bool ReadFile(std::istream& stream, const Base_UTF16String& name) override;
  bool Transfer(ModelData_Model& model) override;
  unsigned GetRepresentations() const override;

private:
  bool Read(const Base_UTF16String& path, std::istream& stream);

  std::unique_ptr<VrmlData_Scene> myScene;
};

}  // namespace ferrox
