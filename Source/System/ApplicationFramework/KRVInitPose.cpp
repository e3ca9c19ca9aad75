#include "ApplicationFramework/KRVInitPose.h"

#include <stdexcept>

#include "Base/KRVException.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "DataBases/KRVJsonUtils.h"

namespace KRV {

namespace {

EuclideanTransform poseFromMatrix(const Json::Value& array) {
  // Column-major OpenGL model-view matrix; y and z are flipped into the
  // computer-vision camera axes (diag(1, -1, -1, 1) from the left).
  OXM::Math::MatrixF<double, 4, 4> m;
  for (int k = 0; k < 16; ++k) {
    const Json::Value& element = k < static_cast<int>(array.size()) ? array[k] : Json::Value::nullSingleton();
    const double value = static_cast<double>(element.isNull() ? 0.0f : element.asFloat());
    const int row = k % 4, column = k / 4;
    m(row, column) = (row == 1 || row == 2) ? -value : value;
  }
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
