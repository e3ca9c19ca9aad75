#pragma once

#include <cstddef>

#include "kit/ModelData/ModelData_Color.h"

namespace ferrox {

// A material: ambient, diffuse, specular and emission colours and a
// shininess, compared like colours.
class ModelData_Material {
public:
  ModelData_Material() noexcept = default;
  ModelData_Material(const ModelData_Color& ambient, const ModelData_Color& diffuse, const ModelData_Color& specular,
                     const ModelData_Color& emission, float shininess) noexcept
      : myAmbient(ambient), myDiffuse(diffuse), mySpecular(specular), myEmission(emission), myShininess(shininess) {}

  const ModelData_Color& AmbientColor() const noexcept { return myAmbient; }
  const ModelData_Color& DiffuseColor() const noexcept { return myDiffuse; }
  const ModelData_Color& SpecularColor() const noexcept { return mySpecular; }
  const ModelData_Color& EmissionColor() const noexcept { return myEmission; }
  float Shininess() const noexcept { return myShininess; }

  friend bool operator==(const ModelData_Material& a, const ModelData_Material& b) noexcept {
    return a.myAmbient == b.myAmbient && a.myDiffuse == b.myDiffuse && a.mySpecular == b.mySpecular &&
           a.myEmission == b.myEmission &&
           ModelData_Color::KeyBits(a.myShininess) == ModelData_Color::KeyBits(b.myShininess);
  }

  std::size_t Hash() const noexcept {
    std::size_t hash = myAmbient.Hash();
    for (const ModelData_Color* color : {&myDiffuse, &mySpecular, &myEmission}) {
      hash = hash * 31 + color->Hash();
    }
    return hash * 31 + ModelData_Color::KeyBits(myShininess);
  }

private:
  ModelData_Color myAmbient;
  ModelData_Color myDiffuse;
  ModelData_Color mySpecular;
  ModelData_Color myEmission;
  float myShininess = 0.0f;
};

}  // namespace ferrox
