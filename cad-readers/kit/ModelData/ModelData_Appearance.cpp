/*
 * Stores an appearance as a reference-held value with an optional colour and an optional material,
 * of which each non-empty constructor fills exactly one. The accessors test for an empty handle
 * before they read the value, and they fall back to defaults instead of failing. Equality and hash
 * work on the stored values, which lets separate objects with equal content meet in a hash
 * container.
 */
#include "kit/ModelData/ModelData_Appearance.h"

namespace ferrox {

namespace {

class AppearanceValue : public Base_HandledObject {
public:
  std::optional<ModelData_Color> color;
  std::optional<ModelData_Material> material;
};

// The cast is unchecked and relies on the constructors below storing nothing but an
// AppearanceValue. Callers rule out an empty handle before they dereference the result.
const AppearanceValue* ValueOf(const ModelData_Appearance& appearance) noexcept {
  return static_cast<const AppearanceValue*>(appearance.Object());
}

}  // namespace

ModelData_Appearance::ModelData_Appearance(const ModelData_Color& color) {
  auto* value = new AppearanceValue();
  value->color = color;
  myObject = value;
  Increment();
}

ModelData_Appearance::ModelData_Appearance(const ModelData_ColorObject& color)
    : ModelData_Appearance(color.Value()) {}

ModelData_Appearance::ModelData_Appearance(const ModelData_Material& material) {
  auto* value = new AppearanceValue();
  value->material = material;
  myObject = value;
  Increment();
}

bool ModelData_Appearance::HasColor() const noexcept { return !IsNull() && ValueOf(*this)->color.has_value(); }

bool ModelData_Appearance::HasMaterial() const noexcept {
  return !IsNull() && ValueOf(*this)->material.has_value();
}

// A material appearance answers its diffuse colour here although HasColor is false for it, so
// callers that must tell the two apart have to ask HasColor first.
ModelData_Color ModelData_Appearance::Color() const noexcept {
  if (HasColor()) {
    return *ValueOf(*this)->color;
  }
  if (HasMaterial()) {
    return ValueOf(*this)->material->DiffuseColor();
  }
  return ModelData_Color(0, 0, 0, 1);
}

ModelData_Material ModelData_Appearance::Material() const noexcept {
  return HasMaterial() ? *ValueOf(*this)->material : ModelData_Material();
}

bool operator==(const ModelData_Appearance& a, const ModelData_Appearance& b) noexcept {
  // This also settles two empty handles, whose objects are both null, as equal; past the next test
  // both values exist.
  if (a.Object() == b.Object()) {
    return true;
  }
  if (a.IsNull() || b.IsNull()) {
    return false;
  }
  const AppearanceValue* x = ValueOf(a);
  const AppearanceValue* y = ValueOf(b);
  return x->color == y->color && x->material == y->material;
}

std::size_t ModelData_Appearance::Hash() const noexcept {
  if (IsNull()) {
    return 0;
  }
  const AppearanceValue* value = ValueOf(*this);
  // 17 and 19 stand for the absent part, so the position of a hash matters: a colour hashing to 5
  // gives 5 * 31 + 19 = 174, a material hashing to 5 gives 17 * 31 + 5 = 532.
  std::size_t hash = value->color ? value->color->Hash() : 17;
  return hash * 31 + (value->material ? value->material->Hash() : 19);
}

}  // namespace ferrox
