/*
 * Converts pose lists to text and back, with the two file functions as thin wrappers around the
 * text ones. Parsing walks the text line by line, and nextNumber takes one field at a time from
 * the position it shares with its caller. Units and component order change at this boundary: poses
 * hold metres and build quaternions w first, while the text has millimetres and w last. Callers
 * must pass poses in strictly increasing frame order, which formatting does not check but parsing
 * demands.
 */
#include "TestSupport/KRVTestGroundTruth.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace KRV::Testing {

namespace {

/// The next whitespace-separated number of the line, or false at its end
/// or for a field that is not entirely a finite number.
bool nextNumber(const std::string& line, size_t& pos, double& value) {
  while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
  if (pos == line.size()) return false;
  size_t end = pos;
  while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
  const std::string field = line.substr(pos, end - pos);
  pos = end;
  // strtod without the locale's or the stream's leniency: the whole field
  // must be the number.
  char* stop = nullptr;
  value = std::strtod(field.c_str(), &stop);
  // strtod also accepts "nan" and "inf" and turns 1e999 into infinity, each time consuming the
  // whole field, so the finiteness test is needed too.
  return stop == field.c_str() + field.size() && std::isfinite(value);
}

[[noreturn]] void fail(size_t lineNumber, const std::string& reason) {
  throw std::runtime_error("line " + std::to_string(lineNumber) + ": " + reason);
}

}  // namespace

std::string sequenceFrameStem(unsigned frame) {
  std::string number = std::to_string(frame);
  // 42 becomes frame00042, while 123456 keeps its six digits; the guard stops the unsigned 5 -
  // size from wrapping.
  if (number.size() < 5) number.insert(0, 5 - number.size(), '0');
  return "frame" + number;
}

std::string formatGroundTruth(const std::vector<GroundTruthPose>& poses) {
  std::string text = "# frame qx qy qz qw tx ty tz (camera from model, mm)\n";
  for (const GroundTruthPose& pose : poses) {
    OXM::Math::QuaternionT<double> q = pose.cameraFromModel.getRotation();
    const double n = q.norm();
    const auto t = pose.cameraFromModel.getTranslation();
    const auto format = [&](char* out, size_t size) {
      return std::snprintf(out, size, "%u %.9f %.9f %.9f %.9f %.6f %.6f %.6f\n", pose.frame, q.x / n, q.y / n,
                           q.z / n, q.w / n, t[0] * 1000.0, t[1] * 1000.0, t[2] * 1000.0);
    };
    // Sized first: a far translation takes hundreds of digits.
    std::string line(size_t(format(nullptr, 0)) + 1, '\0');
    // Drops the extra character that gave snprintf room for its terminating zero.
    line.resize(size_t(format(line.data(), line.size())));
    text += line;
  }
  return text;
}

std::vector<GroundTruthPose> parseGroundTruth(const std::string& text) {
  std::vector<GroundTruthPose> poses;
  std::istringstream in(text);
  std::string line;
  for (size_t lineNumber = 1; std::getline(in, line); ++lineNumber) {
    // Without this, a blank line of a CRLF file would hold a lone '\r' and be parsed as a pose.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    double values[8];
    size_t pos = 0;
    for (double& value : values)
      if (!nextNumber(line, pos, value)) fail(lineNumber, "expected 8 numbers: frame qx qy qz qw tx ty tz");
    double extra = 0;
    if (nextNumber(line, pos, extra) || line.find_first_not_of(" \t", pos) != std::string::npos)
      fail(lineNumber, "expected 8 numbers: frame qx qy qz qw tx ty tz");
    // The range is checked before the cast because converting an out-of-range double to unsigned
    // is undefined.
    if (values[0] < 0 || values[0] != std::floor(values[0]) ||
        values[0] > double(std::numeric_limits<unsigned>::max()))
      fail(lineNumber, "the frame index must be a non-negative integer");
    const unsigned frame = unsigned(values[0]);
    if (!poses.empty() && frame <= poses.back().frame)
      fail(lineNumber, "frame " + std::to_string(frame) + " does not follow frame " + std::to_string(poses.back().frame));
    const double norm = std::sqrt(values[1] * values[1] + values[2] * values[2] + values[3] * values[3] +
                                  values[4] * values[4]);
    if (std::abs(norm - 1.0) > 1e-3) fail(lineNumber, "the quaternion is not a unit quaternion");
    const OXM::Math::QuaternionT<double> q(values[4] / norm, values[1] / norm, values[2] / norm, values[3] / norm);
    const OXM::Math::VectorF<double, 3> t(values[5] / 1000.0, values[6] / 1000.0, values[7] / 1000.0);
    poses.push_back({frame, EuclideanTransform(t, q, true)});
  }
  return poses;
}

void writeGroundTruth(const std::filesystem::path& file, const std::vector<GroundTruthPose>& poses) {
  std::ofstream out(file, std::ios::binary);
  out << formatGroundTruth(poses);
  // Flushing brings out buffered write errors; a failed open also ends here, as the stream is then
  // already in a failed state.
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::vector<GroundTruthPose> readGroundTruth(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream text;
  // An empty file only sets the failbit of text, so the result is an empty list.
  text << in.rdbuf();
  // Puts the file name before the parser's line number and reason.
  try {
    return parseGroundTruth(text.str());
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
}

}  // namespace KRV::Testing
