#pragma once

// Workspace definitions: where a learning camera may stand relative to a
// tracked object and where it looks. A "KorvelleWorkSpacesConfig" document
// (version 1) holds Simple, Advanced ("WorkSpaceDef") and Path definitions;
// a definition owns an origin geometry (camera positions) and a destination
// geometry (points looked at), each a plane grid or a spherical Fibonacci
// lattice, and gives the camera poses learning renders.
//
// Lengths are in model units; angles are degrees in documents and radians
// in memory. A definition gives at most kMaxPoses poses and a sphere at most
// kMaxSphereSamples samples; larger requests fail with CommandInvalidParameter
// naming the key that makes the count too large.

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV::WorkSpace {

inline constexpr int64_t kMaxPoses = 1000000;
inline constexpr int64_t kMaxSphereSamples = 1000000;

using Position = std::array<double, 3>;

class KW_EXPORT Geometry {
 public:
  Geometry();
  Geometry(const Geometry&) = default;
  Geometry& operator=(const Geometry&) = default;
  virtual ~Geometry();
  virtual std::unique_ptr<Geometry> clone() const = 0;
  /// The samples in the geometry's own frame.
  virtual std::vector<Position> sampleLocalPositions() const = 0;
  /// The samples moved by `transformation`.
  std::vector<Position> getPositions() const;
  /// The number of samples, without sampling.
  virtual int64_t sampleCount() const = 0;
  /// The key whose value sets the sample count.
  virtual const char* countKey() const = 0;

  /// {geometry, issues}; "type" "sphere" or "plane".
  static std::pair<std::unique_ptr<Geometry>, InitIssueList> fromJson(const Json::Value& value);

  EuclideanTransform transformation;
};

template <typename T>
class GeometryClonable : public Geometry {
 public:
  std::unique_ptr<Geometry> clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
};

class KW_EXPORT Plane : public GeometryClonable<Plane> {
 public:
  Plane() = default;
  /// "planeSteps", "planeWidth", "planeLength" (null: all defaults).
  explicit Plane(const Json::Value& parameters);
  std::vector<Position> sampleLocalPositions() const override;
  int64_t sampleCount() const override;
  const char* countKey() const override { return "planeSteps"; }

  int32_t planeSteps = 1;
  double planeWidth = 1.0;
  double planeLength = 1.0;
};

class KW_EXPORT Sphere : public GeometryClonable<Sphere> {
 public:
  /// The sphere parameters with their defaults (null: all defaults).
  explicit Sphere(const Json::Value& parameters);
  std::vector<Position> sampleLocalPositions() const override;
  int64_t sampleCount() const override;
  const char* countKey() const override { return "sphereSamples"; }
  bool isInRange(double theta, double phi) const;

  double sphereRadius = 1000.0;
  int32_t sphereSamples = 100;
  double sphereThetaStart = 0.0;
  double sphereThetaLength = 0.0;
  double spherePhiStart = 0.0;
  double spherePhiLength = 0.0;
};

struct ParsedDefinition;

class KW_EXPORT Definition {
 public:
  Definition();
  Definition(Definition&&) noexcept;
  Definition& operator=(Definition&&) noexcept;
  Definition(const Definition&) = delete;
  Definition& operator=(const Definition&) = delete;
  ~Definition();

  static ParsedDefinition parse(const Json::Value& value);
  static ParsedDefinition parseSimpleDefinition(const Json::Value& value);
  static ParsedDefinition parseAdvancedDefinition(const Json::Value& value);
  static ParsedDefinition parsePathDefinition(const Json::Value& value);
  static ParsedDefinition parseCommonParameters(const Json::Value& value);

  /// The stored poses, or the generated ones.
  std::vector<EuclideanTransform> getPoses() const;
  /// Destination-major, then origin, then roll.
  std::vector<EuclideanTransform> generatePoses() const;
  /// The square learning camera of `size` pixels.
  IntrinsicData getIntrinsics(uint32_t size) const;
  /// The roll transforms about the camera axis, -kmax ... kmax.
  std::vector<EuclideanTransform> rollTransforms() const;

  std::vector<EuclideanTransform> poses;
  EuclideanTransform transformation;
  std::unique_ptr<Geometry> destination;
  std::unique_ptr<Geometry> origin;
  double rollAngleRange = 0.0;
  double rollAngleStep = 0.0;
  std::array<double, 3> upVector{0.0, 1.0, 0.0};
  double fieldOfView = 0.0;
};

struct ParsedDefinition {
  Definition definition;
  InitIssueList issues;
};

/// The definitions of a document, in order; the first failure aborts.
KW_EXPORT std::vector<Definition> parseWorkSpacesConfig(const Json::Value& document);
/// Reads a document through the VFS: file errors become IssueException 98,
/// JSON errors 99 "Malformed Json: ...", parameter errors 90.
KW_EXPORT std::vector<Definition> loadWorkSpacesConfig(const std::string& uri);
/// Null gives the identity; an object needs "r" (or "q", issue 20 "q-r") and
/// "t"; other kinds log a WARNING and give the identity. Marked valid.
KW_EXPORT EuclideanTransform parseTransformation(const Json::Value& value, InitIssueList& issues);
KW_EXPORT std::vector<EuclideanTransform> getAllPoses(const std::vector<Definition>& definitions);

}  // namespace KRV::WorkSpace
