#pragma once

#include "kit/ModelData/ModelData_Color.h"

namespace ferrox {

// A colour as an object of its own, from which an appearance is made.
class ModelData_ColorObject {
public:
  ModelData_ColorObject() noexcept = default;
  explicit ModelData_ColorObject(const ModelData_Color& color) noexcept : myValue(color) {}

  const ModelData_Color& Value() const noexcept { return myValue; }
  void SetValue(const ModelData_Color& color) noexcept { myValue = color; }

private:
  ModelData_Color myValue;
};

}  // namespace ferrox
