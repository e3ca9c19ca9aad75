/*
 * Translates marker configurations between JSON and the text variables of a pipeline template. On
 * the way in, the top-level flags are read and each entry of "markers" is converted on its own;
 * size and code are checked strictly, while an unreadable optional vector only causes a warning
 * and falls back to a default. On the way out, a marker's geometry, constraint and cells are
 * written under the same JSON keys that the input side reads. The functions keep no state between
 * calls.
 */
#include "Trackers/KRVMultiMarkerSLAMConfig.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVJsonUtils.h"
#include "Marker/KRVMarker.h"

namespace KRV::MultiMarkerSLAMConfig {

namespace {

constexpr const char *kSource =
    "Source/Pipelines/Trackers/KRVMultiMarkerSLAM_v1";

std::string g17(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// std::to_string writes six decimals, so {1, 0.5, 0} becomes "1.000000 0.500000 0.000000" and a
// component such as 1e-7 is written as zero. An empty vector gives an empty string.
std::string joined(const std::vector<float> &values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0)
      text += ' ';
    text += std::to_string(values[i]);
  }
  return text;
}

std::string vectorText(const Json::Value &entry, const std::string &key,
                       std::size_t count, const char *fallback) {
  const std::optional<std::vector<float>> values =
      tryGetVector(entry, key, count);
  return values ? joined(*values) : std::string(fallback);
}

// Empty pieces are kept: "a;;b" gives three pieces and a trailing ';' adds an empty last one.
// markerCodeRows depends on this to refuse "1010;0101;1100;0011;", which splits into five pieces.
std::vector<std::string> splitAtSemicolons(const std::string &text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(';', start);
    pieces.push_back(text.substr(
        start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos)
      return pieces;
    start = end + 1;
  }
}

// The markers of the template have 4 x 4 inner cells (MarkerSamples 6 with
// the black border).
constexpr std::size_t kCodeSide = 4;

// Counts from 0, like MARKER_IDX, so the second entry of the array is reported as "Marker 1".
std::string markerName(std::size_t index) {
  return "Marker " + std::to_string(index) + " in \"markers\"";
}

// An absent "size" becomes 50.0 and passes. Both tests are needed: NaN is not caught by `size <=
// 0.0`, because that comparison is false for it, and infinity is positive.
double checkedSize(const Json::Value &entry, std::size_t index) {
  const double size = Parameter::getOrDefault<double>(entry, "size", 50.0);
  // A negative edge length mirrors the corner points (a valid but wrong
  // pose), zero or a non-finite one never detects.
  if (!std::isfinite(size) || size <= 0.0)
    throw ParameterException(
        "size", Parameter::toString<double>(), entry["size"],
        markerName(index) +
            ": parameter \"size\" must be a finite number greater than 0, "
            "but was " +
            g17(size));
  return size;
}

std::vector<std::string> checkedCode(const Json::Value &entry,
                                     std::size_t index) {
  const std::string code = Parameter::getOrThrow<std::string>(entry, "code");
  const std::optional<std::vector<std::string>> rows = markerCodeRows(code);
  if (!rows)
    throw ParameterException(
        "code", Parameter::toString<std::string>(), entry["code"],
        markerName(index) +
            ": parameter \"code\" must be four rows of four cells '0' or "
            "'1' separated by \";\" (for example \"1010;0101;1100;0011\"), "
            "but was \"" +
            code + "\"");
  // Searching the whole string, separators included, is enough here, because the row check has
  // already limited it to '0', '1' and ';'.
  if (code.find('1') == std::string::npos)
    KRV_LOG(LOG_WARNING, kSource,
            "MultiMarkerSLAM_v1: %s: \"code\" \"%s\" has no white cell, so "
            "it matches any dark square\n",
            markerName(index).c_str(), code.c_str());
  return *rows;
}

Json::Value array3(double a, double b, double c) {
  Json::Value array(Json::arrayValue);
  array.append(a);
  array.append(b);
  array.append(c);
  return array;
}

} // namespace

std::optional<std::vector<float>> tryGetVector(const Json::Value &object,
                                               const std::string &key,
                                               std::size_t count) {
  // The type test has to come first, since isMember and the lookup by key are not meant for
  // arrays, numbers or strings. An explicit null counts as absent and therefore gives no warning.
  if (!object.isObject() || !object.isMember(key) || object[key].isNull())
    return std::nullopt;
  try {
    std::vector<float> values = Parameter::getArrayOrThrow<float>(object, key);
    // Thrown only to reach the handler below, so that a wrong element count and an unreadable
    // element end in the same warning and the same empty result.
    if (values.size() != count)
      throw ParameterArrayWrongSize(key, count, values.size(), object[key]);
    return values;
  } catch (const std::exception &e) {
    KRV_LOG(LOG_WARNING, kSource,
            "A parameter cannot be parsed and will be ignored: %s.\nPlease "
            "specify a correct value for the parameter "
            "or remove it.\n            This will turn into an error in a "
            "future release",
            e.what());
    return std::nullopt;
  }
}

std::optional<std::vector<std::string>>
markerCodeRows(const std::string &code) {
  std::vector<std::string> rows = splitAtSemicolons(code);
  if (rows.size() != kCodeSide)
    return std::nullopt;
  // Length and characters are tested separately: "101" fails on its length, "10x1" on its
  // characters. Blanks are not trimmed, so a space after a ';' makes a row of five characters and
  // refuses the whole code.
  for (const std::string &row : rows)
    if (row.size() != kCodeSide ||
        row.find_first_not_of("01") != std::string::npos)
      return std::nullopt;
  return rows;
}

// The comparison is case-sensitive, so "fixed" is unknown and gives 3. The numbers are also the
// indices of the name table in markerToJson; the two must be changed together.
int constraintTypeOf(const std::string &name) {
  if (name == "FIXED")
    return 0;
  if (name == "LINE")
    return 1;
  if (name == "PLANE")
    return 2;
  if (name == "FREE")
    return 3;
  KRV_LOG(LOG_WARNING, kSource,
          "MultiMarkerSLAM_v1: Unknown constraint type \"%s\"\n", name.c_str());
  return 3;
}

cpptempl::data_map parseMarkerParameters(const Json::Value &entry,
                                         std::size_t index) {
  cpptempl::data_map marker;
  marker["USEFORINIT"] = std::string(
      Parameter::getOrDefault<bool>(entry, "useForInit", false) ? "1" : "0");
  const double size = checkedSize(entry, index);
  // For a size of 50 this writes "25", and MARKER_SIZE below gets "50".
  marker["MARKER_HALFSIZE"] = g17(size * 0.5);
  marker["MARKER_SIZE"] = g17(size);
  marker["RECONSTRUCTION_STATE"] = Parameter::getOrDefault<std::string>(
      entry, "reconstructionState", "LOCAL");
  marker["T_FIX"] = vectorText(entry, "markerOffset", 3, "0, 0, 0");
  // The configuration gives the rotation as x, y, z, w (the order the
  // results report it in); the data-set element stores w, x, y, z.
  const std::optional<std::vector<float>> rotation =
      tryGetVector(entry, "markerOrientation", 4);
  marker["R_FIX"] = rotation ? joined({(*rotation)[3], (*rotation)[0],
                                       (*rotation)[1], (*rotation)[2]})
                             : std::string("0, 0, 0, 1");
  marker["CONSTR_DIR"] = vectorText(entry, "subspaceDirection", 3, "0, 0, 0");
  marker["CONSTR_OFFS"] = vectorText(entry, "subspaceOffset", 3, "0, 0, 0");
  // The key itself is required and its absence throws, whereas an unknown name only warns and is
  // treated as FREE.
  const std::string constraint =
      Parameter::getOrThrow<std::string>(entry, "constraintType");
  marker["CONSTR_TYPE"] = std::to_string(constraintTypeOf(constraint));
  const std::vector<std::string> lines = checkedCode(entry, index);
  // The keys count from 1 while the rows count from 0. checkedCode returns exactly four rows, so
  // CODELINE_1 to CODELINE_4 are all set.
  for (std::size_t k = 0; k < lines.size(); ++k)
    marker["CODELINE_" + std::to_string(k + 1)] = std::string(lines[k]);
  return marker;
}

cpptempl::data_map fillTemplateData(const Json::Value &configuration,
                                    bool &trackingOnly) {
  cpptempl::data_map data;
  data["KEEPIMAGESINMEMORY"] = std::string(
      Parameter::getOrDefault<bool>(configuration, "keepImagesInMemory", false)
          ? "1"
          : "0");
  // Written to the caller's variable before the markers are looked at, so the flag has already
  // changed when a faulty marker makes this function throw.
  trackingOnly =
      Parameter::getOrDefault<bool>(configuration, "trackingOnly", false);
  data["TRACKINGONLY"] = std::string(trackingOnly ? "1" : "0");
  // Guards the lookup and the loop below: after this line "markers" is known to be an array with
  // at least one entry.
  Parameter::checkNonEmptyArray(configuration, "markers");
  const Json::Value &markers = configuration["markers"];
  data["MULTIMARKER_LIST"] = cpptempl::data_ptr();
  for (Json::ArrayIndex i = 0; i < markers.size(); ++i) {
    cpptempl::data_map marker = parseMarkerParameters(markers[i], i);
    // Has to be set before the next line moves the map into the list; `marker` must not be used
    // after that.
    marker["MARKER_IDX"] = std::to_string(i);
    data["MULTIMARKER_LIST"].push_back(cpptempl::data_ptr(std::move(marker)));
  }
  data["MARKER_COUNT"] = std::to_string(markers.size());
  return data;
}

std::string markerCodeText(const Marker &marker) {
  const int32_t side = marker.getMarkerSamples();
  std::string text;
  // Starting at 1 and stopping at side - 2 leaves out the border. With 6 samples, rows and columns
  // 1 to 4 remain, giving 16 cells and 3 separators, 19 characters in all. A side of 2 or less
  // gives an empty text.
  for (int32_t r = 1; r <= side - 2; ++r) {
    if (r > 1)
      text += ';';
    for (int32_t c = 1; c <= side - 2; ++c)
      text += marker.getCell(r, c) ? '1' : '0';
  }
  return text;
}

Json::Value markerToJson(const Marker &marker) {
  Json::Value json(Json::objectValue);
  json["useForInit"] = marker.getUseForInit();
  const auto &points = marker.getPoints3D();
  // The edge length is taken as twice the y of the first corner, which relies on that corner lying
  // half an edge above the marker's centre: y = 25 gives 50. A marker without points reports 0.
  json["size"] =
      points.empty()
          ? 0.0
          : static_cast<double>(static_cast<float>(points[0].y()) * 2.0f);
  // Only the translation and rotation of the similarity are reported; its scale is not part of the
  // entry.
  const auto &transform = marker.getSRt().getSimilarityTransform();
  const auto &t = transform.getTranslation();
  json["markerOffset"] = array3(t[0], t[1], t[2]);
  const auto &q = transform.getRotation();
  Json::Value rotation(Json::arrayValue);
  for (double value : {q.x, q.y, q.z, q.w})
    rotation.append(value);
  json["markerOrientation"] = rotation;
  const auto &offset = marker.getConstraintOffset();
  json["subspaceOffset"] = array3(offset[0], offset[1], offset[2]);
  const auto &direction = marker.getConstraintSubspace();
  json["subspaceDirection"] = array3(direction[0], direction[1], direction[2]);
  static const char *const kTypes[] = {"FIXED", "LINE", "PLANE", "FREE"};
  const int32_t type = marker.getConstraintType();
  // The table holds four names, so the range test must stay in front of the lookup. For any other
  // type the key is left out.
  if (type >= 0 && type <= 3)
    json["constraintType"] = kTypes[type];
  json["reconstructionState"] = marker.getAlignmentState().get();
  json["code"] = markerCodeText(marker);
  return json;
}

} // namespace KRV::MultiMarkerSLAMConfig
