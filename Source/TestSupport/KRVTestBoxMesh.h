#pragma once

// A closed box centred on its origin, half sizes hx, hy, hz, its twelve
// triangles wound counter-clockwise seen from outside: the model the tests
// of the line-model, surface and facing steps render.

#include <memory>

#include "ARE/AREModel.h"

namespace KRV::Testing {

inline std::shared_ptr<ARE::Shape> boxShape(float hx, float hy, float hz) {
  auto shape = std::make_shared<ARE::Shape>();
  shape->setVertices({-hx, -hy, -hz, hx, -hy, -hz, hx, hy, -hz, -hx, hy, -hz,
                      -hx, -hy, hz,  hx, -hy, hz,  hx, hy, hz,  -hx, hy, hz});
  shape->setTriangleIndices({0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                             3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5});
  return shape;
}

inline std::shared_ptr<ARE::Mesh> boxMesh(float hx, float hy, float hz) {
  auto mesh = std::make_shared<ARE::Mesh>();
  mesh->shape = boxShape(hx, hy, hz);
  return mesh;
}

}  // namespace KRV::Testing
