#pragma once
// Archive records of Eigen values: each an object of its own whose body is
// its doubles in Eigen's storage order (a quaternion: x, y, z, w).
#include <Eigen/Core>
#include <Eigen/Geometry>

#include <boost/serialization/array_wrapper.hpp>

namespace boost::serialization {

template <class Archive, int Rows, int Cols, int Options, int MaxRows, int MaxCols>
void serialize(Archive& ar, Eigen::Matrix<double, Rows, Cols, Options, MaxRows, MaxCols>& m, const unsigned int) {
    static_assert(Rows > 0 && Cols > 0, "only fixed-size matrices are archived");
    ar & make_array(m.data(), std::size_t(Rows * Cols));
}

template <class Archive>
void serialize(Archive& ar, Eigen::Quaterniond& q, const unsigned int) {
    ar & make_array(q.coeffs().data(), std::size_t(4));
}

} // namespace boost::serialization
