// Conversion of a node between its two transform forms, scaling of an asset
// through its root, and the small whole-asset helpers.
#include "asset/Asset.h"

#include <Eigen/SVD>

namespace tsnx {

// The matrix form is split by a polar decomposition: with A = U S V^T, the rotation is U V^T and
// the scaling part V S V^T. Form values other than the two known ones change nothing.
void Node::setTransformForm(std::int32_t form) {
    if (form == transformMode) return;
    if (transformMode == MatrixForm && form == TrsForm) {
        translation = matrix.block<3, 1>(0, 3);
        const Eigen::Matrix3d a = matrix.block<3, 3>(0, 0);
        Eigen::JacobiSVD<Eigen::Matrix3d> svd(a, Eigen::ComputeFullU | Eigen::ComputeFullV);
        Eigen::Matrix3d r = svd.matrixU() * svd.matrixV().transpose();
        Eigen::Matrix3d s = svd.matrixV() * svd.singularValues().asDiagonal() * svd.matrixV().transpose();
        // Negating both factors keeps their product and, in three dimensions, flips the
        // determinant. For diag(-1, 1, 1) this gives a half turn about X and the scale (-1, -1,
        // -1).
        if (r.determinant() < 0) {
            r = -r;
            s = -s;
        }
        rotation = Eigen::Quaterniond(r);
        scale = s.diagonal(); // a shear is dropped
        transformMode = TrsForm;
    } else if (transformMode == TrsForm && form == MatrixForm) {
        const Eigen::Matrix3d r = rotation.toRotationMatrix();
        matrix = Eigen::Matrix4d::Identity();
        for (int j = 0; j < 3; ++j) matrix.block<3, 1>(0, j) = scale[j] * r.col(j);
        matrix.block<3, 1>(0, 3) = translation;
        transformMode = MatrixForm;
    }
}

void Asset::scale(double factor) {
    // The scale field has no effect in matrix form, so the root is converted first; its
    // descendants follow through their parent's matrix.
    root.setTransformForm(Instance::TrsForm);
    root.scale *= factor;
}

bool Asset::hasAnimations() const {
    for (const Animation& animation : animations) {
        if (!animation.empty()) return true;
    }
    return false;
}

void copyAsset(const Asset& source, Asset& target) { target.deepCopy(source); }

} // namespace tsnx
