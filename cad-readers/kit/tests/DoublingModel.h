#pragma once

#include <string>

#include "kit/Base/Base_UTF16String.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"

namespace ferrox_kit_test {

// Level 0 holds two instances of level 1, …, the last level two of the
// part; each level's assembly is one shared element, so the model has
// 2^levels paths to the part through 2 * levels + 1 elements.
inline ferrox::ModelData_Model Doubling(int levels, ferrox::ModelData_Part part) {
  ferrox::ModelData_SceneGraphElement below = part;
  for (int level = levels - 1; level >= 0; --level) {
    ferrox::ModelData_Assembly assembly =
        ferrox::ModelData_Assembly::Create(ferrox::Base_UTF16String("level " + std::to_string(level)));
    assembly.AddInstance(below, ferrox::ModelData_Transformation(), "a");
    assembly.AddInstance(below, ferrox::ModelData_Transformation(), "b");
    below = assembly;
  }
  ferrox::ModelData_Model model;
  model.AddRoot(below);
  return model;
}

}  // namespace ferrox_kit_test
