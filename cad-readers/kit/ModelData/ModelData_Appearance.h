#pragma once

#include <cstddef>
#include <optional>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_Handle.h"
#include "kit/ModelData/ModelData_Color.h"
#include "kit/ModelData/ModelData_ColorObject.h"
#include "kit/ModelData/ModelData_Material.h"

namespace ferrox {

// How a scene-graph element, a shape or a triangle set looks: a colour, a
// material, or nothing (IsNull). A handle: copies share one immutable value.
// == and ModelData_AppearanceHash compare the values (colours as
// ModelData_Color compares them), not the identity.
class FERROX_EXPORT ModelData_Appearance : public Base_Handle {
public:
  ModelData_Appearance() noexcept = default;
  explicit ModelData_Appearance(const ModelData_Color& color);
  explicit ModelData_Appearance(const ModelData_ColorObject& color);
  explicit ModelData_Appearance(const ModelData_Material& material);

  bool HasColor() const noexcept;
  bool HasMaterial() const noexcept;
  // The colour, or the material's diffuse colour; black for an empty one.
  ModelData_Color Color() const noexcept;
  ModelData_Material Material() const noexcept;

  friend FERROX_EXPORT bool operator==(const ModelData_Appearance& a, const ModelData_Appearance& b) noexcept;
  std::size_t Hash() const noexcept;
};

FERROX_EXPORT bool operator==(const ModelData_Appearance& a, const ModelData_Appearance& b) noexcept;

struct ModelData_AppearanceHash {
  std::size_t operator()(const ModelData_Appearance& appearance) const noexcept { return appearance.Hash(); }
};

}  // namespace ferrox
