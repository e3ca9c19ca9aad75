/*
 * Builds transforms from translation, rotation and scale, and takes them apart again. Euler angles
 * go through eulerToMatrix, and GetQ relies on GetS to remove the scale first, so the two must
 * agree on how a mirror is expressed. Matrices that cannot be inverted yield identity instead of
 * an error.
 */
#include "fbxkit/FbxMath.h"

namespace fbxkit {
namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

bool unitComponent(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }

} // namespace

bool FbxColor::IsValid() const {
    return unitComponent(mRed) && unitComponent(mGreen) && unitComponent(mBlue) && unitComponent(mAlpha);
}

// With column vectors the rightmost factor acts first, so the products read backwards from the
// order's name: XZY is y * z * x. XYZ and unknown order values share the default case.
Eigen::Matrix3d eulerToMatrix(const FbxVector4& degrees, int order) {
    const Eigen::Matrix3d x(Eigen::AngleAxisd(degrees[0] * kDegrees, Eigen::Vector3d::UnitX()));
    const Eigen::Matrix3d y(Eigen::AngleAxisd(degrees[1] * kDegrees, Eigen::Vector3d::UnitY()));
    const Eigen::Matrix3d z(Eigen::AngleAxisd(degrees[2] * kDegrees, Eigen::Vector3d::UnitZ()));
    switch (order) {
    case eEulerXZY: return y * z * x;
    case eEulerYZX: return x * z * y;
    case eEulerYXZ: return z * x * y;
    case eEulerZXY: return y * x * z;
    case eEulerZYX: return x * y * z;
    default: return z * y * x;
    }
}

FbxAMatrix::FbxAMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) : m(Eigen::Matrix4d::Identity()) {
    m.block<3, 3>(0, 0) = eulerToMatrix(r, eEulerXYZ) * Eigen::Vector3d(s[0], s[1], s[2]).asDiagonal();
    m.block<3, 1>(0, 3) = Eigen::Vector3d(t[0], t[1], t[2]);
}

FbxAMatrix::FbxAMatrix(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s) : m(Eigen::Matrix4d::Identity()) {
    // Eigen's constructor takes w first, while the FBX quaternion stores it last.
    const Eigen::Quaterniond rotation(q[3], q[0], q[1], q[2]);
    m.block<3, 3>(0, 0) = rotation.normalized().toRotationMatrix() * Eigen::Vector3d(s[0], s[1], s[2]).asDiagonal();
    m.block<3, 1>(0, 3) = Eigen::Vector3d(t[0], t[1], t[2]);
}

FbxVector4 FbxAMatrix::GetT() const { return FbxVector4(m(0, 3), m(1, 3), m(2, 3), 1); }

FbxVector4 FbxAMatrix::GetS() const {
    const Eigen::Matrix3d linear = m.block<3, 3>(0, 0);
    FbxVector4 s(linear.col(0).norm(), linear.col(1).norm(), linear.col(2).norm(), 0);
    // Lengths lose the sign, so a mirror is put on x by convention: a diagonal of 2, 3, -4 has
    // determinant -24 and gives the scale -2, 3, 4.
    if (linear.determinant() < 0) s[0] = -s[0];
    return s;
}

FbxQuaternion FbxAMatrix::GetQ() const {
    Eigen::Matrix3d linear = m.block<3, 3>(0, 0);
    const FbxVector4 s = GetS();
    for (int c = 0; c < 3; ++c)
        if (s[c] != 0) linear.col(c) /= s[c];
    FbxQuaternion q;
    // An infinite or NaN matrix gives the identity quaternion.
    if (!linear.allFinite()) return q;
    Eigen::Quaterniond rotation(linear);
    rotation.normalize();
    q.data[0] = rotation.x();
    q.data[1] = rotation.y();
    q.data[2] = rotation.z();
    q.data[3] = rotation.w();
    return q;
}

FbxAMatrix FbxAMatrix::Inverse() const {
    Eigen::Matrix4d inverse = Eigen::Matrix4d::Identity();
    const Eigen::Matrix3d linear = m.block<3, 3>(0, 0);
    const double det = linear.determinant();
    // The caller gets identity for a singular or non-finite matrix and has no other sign of the
    // failure.
    if (det == 0 || !std::isfinite(det)) return FbxAMatrix();
    const Eigen::Matrix3d li = linear.inverse();
    inverse.block<3, 3>(0, 0) = li;
    // Undoing p' = L p + t gives p = L^-1 p' - L^-1 t, hence the negated product as translation.
    inverse.block<3, 1>(0, 3) = -li * m.block<3, 1>(0, 3);
    return FbxAMatrix(inverse);
}

FbxMatrix FbxMatrix::Inverse() const {
    const double det = m.determinant();
    if (det == 0 || !std::isfinite(det)) return FbxMatrix();
    return FbxMatrix(Eigen::Matrix4d(m.inverse()));
}

FbxVector4 FbxMatrix::MultNormalize(const FbxVector4& v) const {
    const Eigen::Vector4d r = m * Eigen::Vector4d(v[0], v[1], v[2], 1);
    // A w of zero has no finite point, so the coordinates are then returned undivided.
    const double w = r[3] != 0 ? r[3] : 1;
    return FbxVector4(r[0] / w, r[1] / w, r[2] / w, 1);
}

} // namespace fbxkit
