#pragma once
// A triangulated torus as an OBJ file, the remesher's input in the
// command-line tests.

#include <cmath>
#include <fstream>
#include <string>

namespace tsnx::testing {

// A torus (radii 1 and 0.4) of 1,280 triangles.
inline void writeTorus(const std::string& path) {
  std::ofstream out(path);
  const int n = 40, m = 16;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) {
      const double u = 2 * M_PI * i / n, v = 2 * M_PI * j / m;
      out << "v " << (1 + 0.4 * std::cos(v)) * std::cos(u) << ' ' << (1 + 0.4 * std::cos(v)) * std::sin(u) << ' '
          << 0.4 * std::sin(v) << '\n';
    }
  }
  auto at = [&](int i, int j) { return (i % n) * m + (j % m) + 1; };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) {
      out << "f " << at(i, j) << ' ' << at(i + 1, j) << ' ' << at(i + 1, j + 1) << '\n';
      out << "f " << at(i, j) << ' ' << at(i + 1, j + 1) << ' ' << at(i, j + 1) << '\n';
    }
  }
}

} // namespace tsnx::testing
