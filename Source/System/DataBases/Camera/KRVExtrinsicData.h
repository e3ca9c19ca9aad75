#pragma once

// The data object of one camera pose (extrinsic parameters): a rigid
// transform x = R·X + t from object coordinates into camera coordinates, with
// a lazily refreshed cache of R and Rᵀ. Device nodes deliver it beside each
// image, trackers publish the tracked pose in it, the C interface hands its
// parts to hosts.

#include <iosfwd>
#include <utility>
#include <vector>

#include "DataBases/KRVDataBase.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/OXMMatrixF.h"

namespace KRV {

class SimilarityTransformDatabaseWrapper;

class KW_EXPORT ExtrinsicData : public DataBase {
 public:
  using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;
  using Matrix4 = OXM::Math::MatrixF<double, 4, 4>;
  using Vector3 = OXM::Math::VectorF<double, 3>;
  using Quaternion = OXM::Math::QuaternionT<double>;

  ExtrinsicData();
  /// Both taken unchanged; valid.
  ExtrinsicData(const Vector3& translation, const Quaternion& rotation);
  explicit ExtrinsicData(const EuclideanTransform& transform);
  /// From a row-major [R t; . . . .] matrix; valid.
  explicit ExtrinsicData(const Matrix4& matrix);
  ExtrinsicData(const ExtrinsicData& other);
  /// Copies the temporary flag, the time stamp, the transform and the cache;
  /// the target keeps its name, update count and attributes.
  ExtrinsicData& operator=(const ExtrinsicData& other);
  ~ExtrinsicData() override;

  /// A default object whose valid flag is true.
  static ExtrinsicData identity();

  bool isValid() const { return transform.isValid(); }
  void setValid(bool valid) { transform.setValid(valid); }
  Vector3 getT() const { return transform.getTranslation(); }
  void setT(const Vector3& translation) { transform.setTranslation(translation); }
  const Quaternion& getR() const { return transform.getRotation(); }
  void setR(const Quaternion& rotation);
  const EuclideanTransform& getTransform() const { return transform; }
  void setTransform(const EuclideanTransform& value);
  const Matrix3& getRotationMatrix() const;
  const Matrix3& getInverseRotationMatrix() const;
  void setRotationMatrix(const Matrix3& rotation);
  void setRotationVector(const Vector3& rotationVector);
  Vector3 getCamPosWorld() const;
  void setCamPosWorld(const Vector3& position);
  std::pair<Matrix3, Vector3> getRotationAndTranslation() const;
  Matrix4 toHomogeneousMatrix() const;
  Matrix4 toColumnMajorMatrix() const;
  /// The OpenGL model-view matrix of the pose (CV-to-GL frame flip), row-major.
  void getModelViewMatrix(double* destination) const;

  ExtrinsicData inverse() const;
  ExtrinsicData& operator*=(const ExtrinsicData& other);
  ExtrinsicData& operator*=(const SimilarityTransformDatabaseWrapper& other);
  bool operator==(const ExtrinsicData& other) const { return transform == other.transform; }
  void setToMean(const std::vector<ExtrinsicData>& poses);

  int getMemUsage() const override;
  bool canSerialize() const override { return true; }
  ExtrinsicData* clone() const override;
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;
  bool save(const std::string& fileName) const;
  bool load(const std::string& fileName);

 private:
  void refresh() const;

  mutable Matrix3 cachedRotation;
  mutable Matrix3 cachedInverseRotation;
  mutable bool rotationStale = true;
  EuclideanTransform transform;
};

KW_EXPORT ExtrinsicData operator*(const ExtrinsicData& a, const ExtrinsicData& b);
KW_EXPORT OXM::Math::VectorF<double, 3> operator*(const ExtrinsicData& e, const OXM::Math::VectorF<double, 3>& p);
KW_EXPORT SimilarityTransformDatabaseWrapper operator*(const ExtrinsicData& e,
                                                        const SimilarityTransformDatabaseWrapper& s);
KW_EXPORT std::ostream& operator<<(std::ostream& out, const ExtrinsicData& pose);
KW_EXPORT std::istream& operator>>(std::istream& in, ExtrinsicData& pose);

/// diag(1, −1, −1, 1) and diag(1, −1, −1): between the computer-vision camera
/// frame (y down, z forward) and the OpenGL frame (y up, z backward).
KW_EXPORT const OXM::Math::MatrixF<double, 4, 4>& cvToGLTransform4x4();
KW_EXPORT const OXM::Math::MatrixF<double, 3, 3>& cvToGLTransform3x3();
/// Camera pose of a camera at `eye` looking at `target` with `up` (three
/// doubles each), computed in single precision.
KW_EXPORT EuclideanTransform lookAt(const double* target, const double* eye, const double* up);

}  // namespace KRV
