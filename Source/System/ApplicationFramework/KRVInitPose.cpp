#include "ApplicationFramework/KRVInitPose.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "Base/KRVException.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "DataBases/KRVJsonUtils.h"

namespace KRV {

namespace {

// How far the upper-left 3x3 block may be from a rotation (Frobenius norm
// of R^T R - I): the elements carry single precision only, and hosts build
// the matrix in floats.
constexpr double kRotationTolerance = 1e-3;

const char* const kMatrixFormat = "'initPose' parameter has wrong format: ";

EuclideanTransform poseFromMatrix(const Json::Value& array) {
  // A short array would leave parts of the rotation at 0: refused, as are
  // matrices whose rotation block is no rotation (scaled, sheared,
  // mirrored) and non-finite elements.
  if (array.size() < 16)
    throw LoadingException(std::string(kMatrixFormat) + "a matrix needs 16 numbers, got " +
                           std::to_string(array.size()));
  // Column-major OpenGL model-view matrix; y and z are flipped into the
  // computer-vision camera axes (diag(1, -1, -1, 1) from the left).
  OXM::Math::MatrixF<double, 4, 4> m;
  for (int k = 0; k < 16; ++k) {
    const Json::Value& element = array[k];
    const double value = static_cast<double>(element.isNull() ? 0.0f : element.asFloat());
    if (!std::isfinite(value)) throw LoadingException(std::string(kMatrixFormat) + "a matrix element is not finite");
    const int row = k % 4, column = k / 4;
    m(row, column) = (row == 1 || row == 2) ? -value : value;
  }
  double deviation = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double dot = 0.0;
      for (int k = 0; k < 3; ++k) dot += m(k, i) * m(k, j);
      const double d = dot - (i == j ? 1.0 : 0.0);
      deviation += d * d;
    }
  const double determinant = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                             m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                             m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
  if (!(std::sqrt(deviation) <= kRotationTolerance) || !(determinant > 0.0))
    throw LoadingException(std::string(kMatrixFormat) + "the upper-left 3x3 block of the matrix is not a rotation");
  return EuclideanTransform::fromHomogeneousMatrix(m);
}

}  // namespace

EuclideanTransform parseInitPose(const Json::Value& value, InitIssueList& issues) {
  if (value.isArray()) return poseFromMatrix(value);
  if (!value.isObject()) throw LoadingException("'initPose' must be an object or an array");
  const std::string type = Parameter::getOrDefault<std::string>(value, "type", "korvelle");
  if (type != "korvelle") throw LoadingException("Unknown init pose type " + type);
  const std::string uri = Parameter::getOrDefault<std::string>(value, "uri", "");
  try {
    if (uri.empty()) return JsonUtils::poseFromJson(value, issues);
    const std::string text = FileSystemUtils::readProjectFile(uri);
    return JsonUtils::poseFromJson(JsonUtils::parse(text), issues);
  } catch (const FileSystemUtils::filesystem_error&) {
    throw LoadingException("Could not get content of file " + uri);
  } catch (const LoadingException&) {
    throw;
  } catch (const ParameterException& e) {
    throw LoadingException(std::string("'initPose' parameter has wrong format: ") + e.what());
  } catch (const JsonUtils::JsonParsingException&) {
    throw LoadingException("'initPose' parameter has wrong format: value of wrong type");
  } catch (const Json::Exception& e) {
    throw LoadingException(std::string("'initPose' parameter has wrong format: ") + e.what());
  } catch (const std::runtime_error& e) {
    throw LoadingException(std::string("'initPose' parameter has wrong format: ") + e.what());
  } catch (const std::logic_error& e) {
    // A text in the pose that is no number: the standard text-to-number
    // conversions throw invalid_argument or out_of_range.
    throw LoadingException(std::string("'initPose' parameter has wrong format: ") + e.what());
  }
}

std::vector<EuclideanTransform> parseInitPoses(const Json::Value& value, InitIssueList& issues) {
  std::vector<EuclideanTransform> poses;
  if (!value.isArray() && !value.isObject()) return poses;
  poses.reserve(value.size());
  for (const Json::Value& element : value) poses.push_back(parseInitPose(element, issues));
  return poses;
}

Json::Value initPoseToJson(const EuclideanTransform& pose) { return JsonUtils::poseToJson(pose); }

}  // namespace KRV
