#pragma once

#include <memory>
#include <string>

#include "kit/Exchange/Base_Reader_Private.h"

namespace tsnx {
class Asset;
}

namespace ferrox {

// The implementation behind the readers of mesh formats that the optimiser's
// format registry imports (glTF/GLB, OBJ, STL, PLY, FBX). ReadFile imports
// the file under the process-wide format lock; Transfer bridges the asset
// into the model. millimetresPerUnit is the length of one file unit in
// millimetres (1000 for formats in metres, 1 for unitless ones, which keep
// their numbers). extensions lists the format's extensions, separated by
// spaces: a file with one of them is imported as that one (GLB or glTF),
// any other as the first. yUp marks formats whose scenes are Y up (glTF,
// FBX): their points are turned into the model's Z up, as the glTF writer
// turns them back.
class Exchange_AssetReader : public Base_Reader_Private {
public:
  Exchange_AssetReader(const char* className, const char* extensions, double millimetresPerUnit, bool yUp);
  ~Exchange_AssetReader() override;

  bool ReadFile(const Base_UTF16String& path) override;
  bool Transfer(ModelData_Model& model) override;
  unsigned GetRepresentations() const override;

private:
  std::string myClassName;
  std::string FormatExtension(const Base_UTF16String& path) const;

  std::string myExtensions;
  double myMillimetresPerUnit;
  bool myYUp;
  std::unique_ptr<tsnx::Asset> myAsset;
};

}  // namespace ferrox
