#pragma once

namespace ferrox {

// How finely the mesher meshes: granularity 0 coarse, 1 medium, 2 fine (a
// linear deflection of 1/250, 1/1,000 and 1/4,000 of the part's bounding-box
// diagonal, angular deflections 0.5, 0.3 and 0.15 rad); other values mean
// medium. With computeNormals the triangle sets carry the surfaces' normals.
class ModelAlgo_BRepMesherParameters {
public:
  explicit ModelAlgo_BRepMesherParameters(int granularity = 1, bool computeNormals = true) noexcept
      : myGranularity(granularity >= 0 && granularity <= 2 ? granularity : 1), myComputeNormals(computeNormals) {}

  int Granularity() const noexcept { return myGranularity; }
  bool ComputeNormals() const noexcept { return myComputeNormals; }

  double RelativeLinearDeflection() const noexcept {
    static constexpr double kFactors[] = {1.0 / 250, 1.0 / 1000, 1.0 / 4000};
    return kFactors[myGranularity];
  }
  double AngularDeflection() const noexcept {
    static constexpr double kAngles[] = {0.5, 0.3, 0.15};
    return kAngles[myGranularity];
  }
  // The level of the polygonal representation made (ModelData_RM_...Poly).
  unsigned Level() const noexcept {
    static constexpr unsigned kLevels[] = {0x10, 0x20, 0x40};
    return kLevels[myGranularity];
  }

private:
  int myGranularity;
  bool myComputeNormals;
};

}  // namespace ferrox
