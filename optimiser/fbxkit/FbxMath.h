#pragma once
// Vectors, colours and the two matrix classes of the FBX layer. Matrices are
// kept as Eigen 4x4 matrices that transform column vectors, translation in
// the fourth column; their column-major storage is the FBX row-vector
// storage (translation in row 3), so fbxkit's element order is the file's.
#include <Eigen/Core>
#include <Eigen/Geometry>

#include <cmath>

namespace fbxkit {

struct FbxVector2 {
    double data[2] = {0, 0};
    FbxVector2() = default;
    FbxVector2(double x, double y) : data{x, y} {}
    double operator[](int i) const { return data[i]; }
    double& operator[](int i) { return data[i]; }
};

// The four-component vector of control points, normals and MultNormalize.
struct FbxVector4 {
    double data[4] = {0, 0, 0, 0};
    FbxVector4() = default;
    FbxVector4(double x, double y, double z, double w = 0) : data{x, y, z, w} {}
    double operator[](int i) const { return data[i]; }
    double& operator[](int i) { return data[i]; }
};

struct FbxDouble3 {
    double data[3] = {0, 0, 0};
    FbxDouble3() = default;
    FbxDouble3(double x, double y, double z) : data{x, y, z} {}
    double operator[](int i) const { return data[i]; }
    double& operator[](int i) { return data[i]; }
};

struct FbxDouble4 {
    double data[4] = {0, 0, 0, 0};
    FbxDouble4() = default;
    FbxDouble4(double x, double y, double z, double w) : data{x, y, z, w} {}
    double operator[](int i) const { return data[i]; }
    double& operator[](int i) { return data[i]; }
};

struct FbxColor {
    double mRed = 0, mGreen = 0, mBlue = 0, mAlpha = 1;
    FbxColor() = default;
    FbxColor(double r, double g, double b, double a = 1) : mRed(r), mGreen(g), mBlue(b), mAlpha(a) {}
    // Every component finite and within [0, 1].
    bool IsValid() const;
};

// Quaternion x, y, z, w (components 0 to 3).
struct FbxQuaternion {
    double data[4] = {0, 0, 0, 1};
    double operator[](int i) const { return data[i]; }
};

// Euler rotation orders of "RotationOrder".
enum EFbxRotationOrder { eEulerXYZ = 0, eEulerXZY, eEulerYZX, eEulerYXZ, eEulerZXY, eEulerZYX };

// A rotation matrix of Euler angles in degrees applied in the order named
// (XYZ: X first, then Y, then Z).
Eigen::Matrix3d eulerToMatrix(const FbxVector4& degrees, int order);

class FbxMatrix;

// An affine transform.
class FbxAMatrix {
public:
    FbxAMatrix() : m(Eigen::Matrix4d::Identity()) {}
    explicit FbxAMatrix(const Eigen::Matrix4d& matrix) : m(matrix) {}
    // T x R x S, R from XYZ Euler degrees.
    FbxAMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s);
    // T x Q x S.
    FbxAMatrix(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s);

    FbxVector4 GetT() const;
    // The rotation part; a mirror's rotation is taken with x negated (GetS).
    FbxQuaternion GetQ() const;
    // The column lengths; x is negative when the matrix mirrors.
    FbxVector4 GetS() const;
    FbxAMatrix Inverse() const;
    FbxAMatrix operator*(const FbxAMatrix& other) const { return FbxAMatrix(m * other.m); }
    // Element (row, column) in FBX's row-vector convention.
    double Get(int row, int column) const { return m(column, row); }

    Eigen::Matrix4d m;
};

// A general 4x4 transform.
class FbxMatrix {
public:
    FbxMatrix() : m(Eigen::Matrix4d::Identity()) {}
    explicit FbxMatrix(const FbxAMatrix& a) : m(a.m) {}
    explicit FbxMatrix(const Eigen::Matrix4d& matrix) : m(matrix) {}
    FbxMatrix Inverse() const;
    FbxMatrix Transpose() const { return FbxMatrix(Eigen::Matrix4d(m.transpose())); }
    // The point (x, y, z, 1) transformed and divided by its w.
    FbxVector4 MultNormalize(const FbxVector4& v) const;
    FbxMatrix operator*(const FbxMatrix& other) const { return FbxMatrix(Eigen::Matrix4d(m * other.m)); }
    double Get(int row, int column) const { return m(column, row); }

    Eigen::Matrix4d m;
};

} // namespace fbxkit
