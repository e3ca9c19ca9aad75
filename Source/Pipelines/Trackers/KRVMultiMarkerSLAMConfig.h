#pragma once

// The configuration of the marker-SLAM tracker turned into the variables of
// its pipeline template, and the markers of its world turned back into the
// configuration's marker entries.
//
// Every variable is text. Per marker: MARKER_IDX, USEFORINIT, MARKER_SIZE,
// MARKER_HALFSIZE, RECONSTRUCTION_STATE, T_FIX, R_FIX, CONSTR_DIR,
// CONSTR_OFFS, CONSTR_TYPE and CODELINE_1 to CODELINE_4 (the four ";"
// rows of "code"); at the top KEEPIMAGESINMEMORY, TRACKINGONLY,
// MULTIMARKER_LIST and MARKER_COUNT. Vectors are written as their float
// components with std::to_string joined by blanks; an absent or unreadable
// vector gives the default written with commas ("0, 0, 0", "0, 0, 0, 1").

#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "cpptempl/cpptemplData.h"

namespace KRV {

class Marker;

namespace MultiMarkerSLAMConfig {

/// The template variables of a configuration object (the one that holds
/// "parameters"). `trackingOnly` receives the "trackingOnly" flag. Throws
/// the parameter exceptions of the readers ("markers" missing or empty, a
/// marker without "constraintType" or "code", ...).
KW_EXPORT cpptempl::data_map fillTemplateData(const Json::Value &configuration,
                                              bool &trackingOnly);

/// The variables of one marker entry (without MARKER_IDX); `index` is the
/// entry's place in "markers", named in the refusals. A "size" that is not
/// finite and positive, and a "code" that is not four rows of four cells '0'
/// or '1' (the 4 x 4 inner cells of the template's markers), throw a
/// `ParameterException` naming the marker and the key; a code of black cells
/// only is accepted with a WARNING (it matches any dark square).
KW_EXPORT cpptempl::data_map parseMarkerParameters(const Json::Value &entry,
                                                   std::size_t index = 0);

/// The rows of a marker code: its ";" pieces when they are four rows of four
/// '0' or '1' cells, else none.
KW_EXPORT std::optional<std::vector<std::string>>
markerCodeRows(const std::string &code);

/// The member as `count` floats; none when absent or null, and none after a
/// WARNING when it is no array of `count` numbers.
KW_EXPORT std::optional<std::vector<float>>
tryGetVector(const Json::Value &object, const std::string &key,
             std::size_t count);

/// The constraint type number of a name: FIXED 0, LINE 1, PLANE 2, FREE and
/// everything else 3 (the latter with a WARNING).
KW_EXPORT int constraintTypeOf(const std::string &name);

/// The inner cells of the marker's code grid, row by row, ";" between the
/// rows: the form the configuration's "code" takes.
KW_EXPORT std::string markerCodeText(const Marker &marker);

/// One marker as a configuration entry: "useForInit", "size", "markerOffset",
/// "markerOrientation" (x, y, z, w), "subspaceOffset", "subspaceDirection",
/// "constraintType" (for types 0 to 3), "reconstructionState" and "code".
KW_EXPORT Json::Value markerToJson(const Marker &marker);

} // namespace MultiMarkerSLAMConfig
} // namespace KRV
