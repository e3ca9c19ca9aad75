/*
 * Declares a data object that holds a similarity transform by value and forwards its accessors to
 * it. Attributes, XML, binary and text forms all go through these accessors, so a change made in
 * one way is seen by the others. Copying carries over the transform but binds a fresh set of
 * attributes to the new object.
 */
#pragma once

// The data object of one similarity transform p ↦ s·R·p + t (registered as
// "SimilarityTransform"), with the attributes "R", "t", "s", "sRt" (read only)
// and "isValid". The model tracker, the frame history and the marker adapters
// pass it on; the C interface exposes its parts.

#include <iosfwd>

#include "DataBases/KRVDataBase.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV {

// A forward declaration is enough for the signatures below; code that calls getExtrinsicData needs
// the full type.
class ExtrinsicData;

class KW_EXPORT SimilarityTransformDatabaseWrapper : public DataBase {
 public:
  using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;
  using Matrix4 = OXM::Math::MatrixF<double, 4, 4>;
  using Vector3 = OXM::Math::VectorF<double, 3>;
  using Quaternion = OXM::Math::QuaternionT<double>;

  SimilarityTransformDatabaseWrapper();
  explicit SimilarityTransformDatabaseWrapper(const SimilarityTransform& transform);
  SimilarityTransformDatabaseWrapper(const Matrix3& rotation, const Vector3& translation, double scale, bool valid);
  SimilarityTransformDatabaseWrapper(const Quaternion& rotation, const Vector3& translation, double scale,
                                     bool valid);
  SimilarityTransformDatabaseWrapper(const EuclideanTransform& transform, double scale);
  SimilarityTransformDatabaseWrapper(const ExtrinsicData& pose, double scale);
  // Declaring the copy operations suppresses the implicit moves, so moving also copies. That is
  // needed, as the attribute accessors are tied to the address of their object.
  SimilarityTransformDatabaseWrapper(const SimilarityTransformDatabaseWrapper& other);
  /// Copies only the transform.
  SimilarityTransformDatabaseWrapper& operator=(const SimilarityTransformDatabaseWrapper& other);
  ~SimilarityTransformDatabaseWrapper() override;

  const SimilarityTransform& getSimilarityTransform() const { return similarityTransform; }
  // Changes made through this reference show up in the attributes at once, since those read the
  // transform on each access.
  SimilarityTransform& getSimilarityTransform() { return similarityTransform; }
  // Replaces the whole transform, validity included.
  void setSimilarityTransform(const SimilarityTransform& value) { similarityTransform = value; }
  // The reference points into this object: it must not outlive it and shows later changes. The
  // same holds for getT and getScale.
  const Quaternion& getR() const { return similarityTransform.getRotation(); }
  void setR(const Quaternion& rotation) { similarityTransform.setRotation(rotation); }
  Matrix3 getRotationMatrix() const { return similarityTransform.getRotationMatrix(); }
  void setRotationMatrix(Matrix3 rotation) { similarityTransform.setRotationMatrix(rotation); }
  void setRotationVector(const Vector3& v) { similarityTransform.setRotationVector(v); }
  const Vector3& getT() const { return similarityTransform.getTranslation(); }
  void setT(const Vector3& t) { similarityTransform.setTranslation(t); }
  const double& getScale() const { return similarityTransform.getScale(); }
  void setS(const double& s) { similarityTransform.setScale(s); }
  bool getValid() const { return similarityTransform.isValid(); }
  void setValid(bool valid) { similarityTransform.setValid(valid); }
  /// "<s>,<w x y z>,[<tx> <ty> <tz> ]" with 17 significant digits for q and t.
  std::string getSRt() const;
  ExtrinsicData getExtrinsicData() const;
  Matrix4 toHomogeneousMatrix() const { return similarityTransform.toHomogeneousMatrix(); }
  bool operator==(const SimilarityTransformDatabaseWrapper& other) const;

  int getMemUsage() const override;
  SimilarityTransformDatabaseWrapper* clone() const override;
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;
  bool save(const std::string& fileName) const;
  bool load(const std::string& fileName);

 private:
  // To be called once by each constructor, including the copy constructor.
  void registerAttributes();

  // The only state this class adds to its base.
  SimilarityTransform similarityTransform;
};

KW_EXPORT std::ostream& operator<<(std::ostream& out, const SimilarityTransformDatabaseWrapper& s);
KW_EXPORT std::istream& operator>>(std::istream& in, SimilarityTransformDatabaseWrapper& s);

}  // namespace KRV
