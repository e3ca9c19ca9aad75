#include "kit/IGES/IGES_ReaderImpl.h"

#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Controller.hxx>
#include <Interface_CheckIterator.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Standard_Failure.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XSControl_WorkSession.hxx>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_OCCProgressIndicator.h"
#include "kit/Base/Base_ProgressScope.h"
#include "kit/Exchange/Exchange_TranslationLock.h"
#include "kit/Exchange/Exchange_XCAFReaderBridge.h"

namespace ferrox {

namespace {

// Blanks, then an optional sign and digits, then blanks.
bool IntegerField(const std::string& field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) ++i;
  while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
  while (i < field.size() && field[i] == ' ') ++i;
  return i == field.size();
}

// The integer of a parameter, or nothing for one that is not an integer.
std::optional<long> Integer(const std::string& text) {
  std::size_t start = text.find_first_not_of(' ');
  std::size_t end = text.find_last_not_of(' ');
  if (start == std::string::npos) {
    return 0;  // an empty parameter takes its default, 0
  }
  const std::string digits = text.substr(start, end + 1 - start);
  // A sign alone ("-") is no integer either.
  if (!IntegerField(digits) || digits.size() > 9 || digits.find_first_of("0123456789") == std::string::npos) {
    return std::nullopt;
  }
  return std::stol(digits);
}

// A real parameter ("1.5", "-2.E-3", "1.D0"), or nothing.
std::optional<double> Real(const std::string& text) {
  std::string number;
  for (char c : text) {
    if (c != ' ') number.push_back(c == 'D' || c == 'd' ? 'E' : c);
  }
  if (number.empty()) {
    return 0.0;
  }
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  if (end != number.c_str() + number.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The text without its blanks at either end.
std::string Trimmed(const std::string& text) {
  const std::size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : text.substr(start, text.find_last_not_of(' ') + 1 - start);
}

// The parameters of an entity's (or the global section's) text, split at
// the delimiter up to the record's end (or, as OpenCASCADE's parser reads
// them, past it to the text's end); a string (nH and n characters) is one
// parameter, whatever delimiters it holds.
std::vector<std::string> Parameters(const std::string& text, char delimiter, char end, bool pastTheEnd = false) {
  std::vector<std::string> tokens;
  std::string token;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == delimiter || c == end) {
      tokens.push_back(token);
      token.clear();
      if (c == end && !pastTheEnd) return tokens;
      continue;
    }
    const std::string digits = Trimmed(token);
    if ((c == 'H' || c == 'h') && !digits.empty() && digits.size() <= 6 &&
        digits.find_first_not_of("0123456789") == std::string::npos) {
      const std::size_t length = std::min<std::size_t>(std::stoul(digits), text.size() - i - 1);
      token.push_back(c);
      token.append(text, i + 1, length);
      i += length;
      continue;
    }
    token.push_back(c);
  }
  if (!pastTheEnd || !Trimmed(token).empty()) tokens.push_back(token);
  return tokens;
}

// The largest magnitude of a real given to OpenCASCADE. Beyond it
// OpenCASCADE takes a value for infinite (its own bound is 2E100); a
// coordinate of 1.E999 (infinite as a double) made its transfer loop
// without end.
constexpr double kMaxMagnitude = 1e100;
constexpr const char* kMaxMagnitudeText = "beyond 1E100 in magnitude";

// Whether a parameter's text (without its blanks at either end) is written
// as an integer or a real: an optional sign, digits with at most one point
// among them, and an optional exponent ("E", "D", a sign, digits).
bool NumberText(const std::string& text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == exponent) return false;
  }
  return i == text.size();
}

// The largest magnitude of a coordinate of an arc, a line or a point: an
// arc of a real part written with its centre at 1.E99 (its start and end a
// few millimetres apart) gave no edge in OpenCASCADE's transfer, whose wire
// repair then crashed. Real parts lie far inside (1E10 mm is 10,000 km).
constexpr double kMaxCoordinate = 1e10;
constexpr const char* kMaxCoordinateText = "beyond 1E10 in magnitude";

// The smallest radius of a circular arc given to OpenCASCADE: an arc whose
// start point lies at its centre (or so near that the radius squared is no
// longer a number above zero) made its transfer stall in the repair of its
// edges.
constexpr double kMinArcRadius = 1e-100;

// Whether a parameter is written as a real ("1.5", "2.E3", "1.D999") whose
// value is no finite number or beyond kMaxMagnitude.
bool NonFiniteReal(const std::string& token) {
  const std::string number = Trimmed(token);
  if (number.empty() || number.find_first_not_of("0123456789+-.EeDd") != std::string::npos ||
      number.find_first_of(".EeDd") == std::string::npos || number.find_first_of("0123456789") == std::string::npos) {
    return false;
  }
  std::string c = number;
  for (char& character : c) {
    if (character == 'D' || character == 'd') character = 'E';
  }
  char* stop = nullptr;
  const double value = std::strtod(c.c_str(), &stop);
  return stop == c.c_str() + c.size() && !(std::fabs(value) <= kMaxMagnitude);
}

// A parameter's integer, any size, or nothing.
std::optional<long long> Count(const std::vector<std::string>& tokens, std::size_t at) {
  if (at >= tokens.size()) return std::nullopt;
  const std::string text = Trimmed(tokens[at]);
  if (text.empty() || text.size() > 18 || !IntegerField(text) || text.find_first_of("0123456789") == std::string::npos) {
    return std::nullopt;
  }
  return std::stoll(text);
}

// Why a count of the entity's lists cannot be what its parameters hold, or
// empty: the counts of the kinds whose reading reserves a list before it
// reads it, each against the parameters after it (each of its members takes
// at least the given number of parameters).
std::string CountFault(const std::vector<std::string>& tokens) {
  const std::optional<long long> type = Count(tokens, 0);
  if (!type) return {};
  struct List {
    long type;
    std::size_t at;       // the count's parameter
    long long perMember;  // parameters each member takes, at least
  };
  static const List lists[] = {
      {102, 1, 1}, {106, 2, 2}, {112, 4, 13}, {141, 4, 3}, {143, 3, 1}, {144, 3, 1}, {180, 1, 1}, {184, 1, 2},
      {186, 3, 2}, {212, 1, 12}, {214, 1, 2}, {308, 3, 1}, {402, 1, 1}, {404, 1, 3}, {406, 1, 1}, {502, 1, 3},
      {504, 1, 5}, {508, 1, 5}, {510, 2, 1}, {514, 1, 2},
  };
  const auto refuse = [](long long count, std::size_t left) {
    return "claims " + std::to_string(count) + " members of a list, where its parameters hold " +
           std::to_string(left);
  };
  for (const List& list : lists) {
    if (list.type != *type) continue;
    // An empty count takes its default, 0; one that is no integer ("*")
    // leaves OpenCASCADE's list unmade, and a face without loops is
    // refused too: its reading then uses the list it did not make.
    const std::string written = list.at < tokens.size() ? Trimmed(tokens[list.at]) : std::string();
    const std::optional<long long> count = written.empty() ? 0 : Count(tokens, list.at);
    if (!count) {
      // Loops and shells have checks of their own below.
      return *type == 508 || *type == 514 ? std::string() : "holds a count that is no integer (" + written + ")";
    }
    const std::size_t left = tokens.size() > list.at + 1 ? tokens.size() - list.at - 1 : 0;
    if (*count < (*type == 510 ? 1 : 0) || *count > static_cast<long long>(left) / list.perMember) {
      return refuse(*count, left);
    }
    return {};
  }
  // B-spline curves and surfaces: upper indices and degrees, the control
  // points (a weight and three coordinates each) and the knots.
  if (*type == 126 || *type == 128) {
    const bool surface = *type == 128;
    long long sizes[4] = {};
    for (std::size_t i = 0; i < (surface ? 4u : 2u); ++i) {
      const std::optional<long long> value = Count(tokens, 1 + i);
      if (!value) return {};
      sizes[i] = *value;
    }
    const long long left = static_cast<long long>(tokens.size());
    const long long k1 = sizes[0], k2 = surface ? sizes[1] : 0;
    const long long m1 = surface ? sizes[2] : sizes[1], m2 = surface ? sizes[3] : 0;
    if (k1 < 0 || k2 < 0 || m1 < 0 || m2 < 0 || k1 > left || k2 > left || m1 > left || m2 > left ||
        (k1 + 1) * (k2 + 1) * 4 + (k1 + m1 + 2) + (surface ? k2 + m2 + 2 : 0) > left) {
      return refuse(surface ? (k1 + 1) * (k2 + 1) : k1 + 1, tokens.size());
    }
  }
  return {};
}

// Why the knots of a B-spline curve (126) or surface (128), whose counts
// are already checked, are no knot vector of its degree, or empty: each knot
// at least the one before it, none repeated more than degree + 1 times.
// OpenCASCADE's transfer of a curve whose first knot was written three times
// at degree 1 read past its arrays.
std::string KnotFault(const std::vector<std::string>& tokens, bool surface) {
  const auto integer = [&tokens](std::size_t i) { return i < tokens.size() ? Integer(tokens[i]) : std::nullopt; };
  const std::optional<long> k1 = integer(1), k2 = surface ? integer(2) : std::optional<long>(0);
  const std::optional<long> m1 = integer(surface ? 3 : 2), m2 = surface ? integer(4) : std::optional<long>(0);
  if (!k1 || !k2 || !m1 || !m2) return {};
  std::size_t at = surface ? 10 : 7;
  for (int direction = 0; direction < (surface ? 2 : 1); ++direction) {
    const long k = direction == 0 ? *k1 : *k2;
    const long m = direction == 0 ? *m1 : *m2;
    const std::size_t knots = static_cast<std::size_t>(std::max(0L, k + m + 2));
    std::optional<double> previous;
    long repeated = 0;
    for (std::size_t i = 0; i < knots && at + i < tokens.size(); ++i) {
      const std::optional<double> knot = Real(tokens[at + i]);
      if (!knot) return {};
      if (previous && *knot < *previous) return "holds knots that decrease";
      repeated = previous && *knot == *previous ? repeated + 1 : 1;
      if (repeated > m + 1) return "holds a knot repeated more than its degree + 1 (" + std::to_string(m + 1) + ") times";
      previous = knot;
    }
    at += knots;
  }
  return {};
}

// The count at parameter `at`, checked: an integer, 0 when empty, not
// negative, and (for perMember above 0) at most what the parameters after it
// hold at perMember each. Empty on success, else why not.
std::string CheckedCount(const std::vector<std::string>& tokens, std::size_t at, long long perMember,
                         long long& count) {
  const std::string written = at < tokens.size() ? Trimmed(tokens[at]) : std::string();
  const std::optional<long long> value = written.empty() ? 0 : Count(tokens, at);
  if (!value) return "holds a count that is no integer (" + written + ")";
  const std::size_t left = tokens.size() > at + 1 ? tokens.size() - at - 1 : 0;
  if (*value < 0 || (perMember > 0 && *value > static_cast<long long>(left) / perMember)) {
    return "claims " + std::to_string(*value) + " members of a list, where its parameters hold " +
           std::to_string(left);
  }
  count = *value;
  return {};
}

// Why a count of the entity's lists of lists cannot be what its parameters
// hold, or empty: OpenCASCADE reserves the outer list and each inner one
// before reading them. `form` is the entity's form number.
//  302 (associativity definition): N classes of a back-pointer flag, an
//      order flag and M item types.
//  310 (text font definition): N characters of a code, the next
//      character's origin and M pen motions of three parameters.
//  320 (network subfigure definition): N entities, four parameters, then M
//      connect points.
//  322 (attribute table definition): N attributes of a type, a data type and
//      M values (form 1), or M values each with a text template (form 2).
std::string NestedCountFault(const std::vector<std::string>& tokens, long type, long form) {
  long long outer = 0;
  long long inner = 0;
  std::size_t at = 0;  // the next member's first parameter
  // The outer count and the layout of one member: parameters before the
  // inner count, and parameters per inner member.
  std::size_t countAt = 0;
  long long fixed = 0;
  long long perInner = 0;
  switch (type) {
    case 302: countAt = 1; fixed = 2; perInner = 1; break;
    case 310: countAt = 5; fixed = 3; perInner = 3; break;
    case 322: countAt = 3; fixed = 2; perInner = form == 1 ? 1 : form == 2 ? 2 : 0; break;
    case 320: {
      if (std::string fault = CheckedCount(tokens, 3, 1, outer); !fault.empty()) return fault;
      return CheckedCount(tokens, 4 + static_cast<std::size_t>(outer) + 3, 1, inner);
    }
    default: return {};
  }
  if (std::string fault = CheckedCount(tokens, countAt, fixed + 1, outer); !fault.empty()) return fault;
  if (outer == 0) return {};
  at = countAt + 1;
  for (long long i = 0; i < outer; ++i) {
    if (std::string fault = CheckedCount(tokens, at + static_cast<std::size_t>(fixed), perInner, inner);
        !fault.empty()) {
      return fault;
    }
    at += static_cast<std::size_t>(fixed + 1 + inner * perInner);
  }
  // Each member with its inner list fits: the outer count is refused when
  // the members run past the parameters.
  if (at > tokens.size()) {
    return "claims " + std::to_string(outer) + " members of a list, where its parameters hold " +
           std::to_string(tokens.size() - countAt - 1);
  }
  return {};
}

// Why entities of the file would crash OpenCASCADE's reading or transfer,
// or empty: a loop (type 508) naming an edge or vertex list, or a curve,
// that is not one of the file's entities of that kind (its reading takes
// the kind of the entity without checking there is one); a transformation
// matrix (type 124) whose rotation part is not one (a singular matrix on a
// B-rep crashes the wire repair of its transfer); a shell (type 514) whose
// face pairs do not name the file's faces; a curve or surface that holds
// itself through its parts (a composite curve listing the curve on a
// surface whose model-space curve it is).
std::string EntityFault(const std::string& global, const std::vector<std::string>& directory,
                      const std::vector<std::string>& parameters, const std::vector<std::string>& owners) {
  // owners[l]: columns 65 to 72 of parameter line l, the directory line it names.
  // The delimiters the global section declares ("1H," and "1H;"), or the
  // defaults.
  // Each is an empty field (the default) or "1H" and the character; a field
  // written otherwise (",631H…", a digit garbled) made OpenCASCADE's parser
  // take some other character for one, and its reading of a loop crashed.
  char delimiter = ',';
  char end = ';';
  if (!global.empty()) {
    std::size_t at = 0;
    if (global.size() >= 3 && global.compare(0, 2, "1H") == 0) {
      delimiter = global[2];
      at = 3;
    }
    bool written = at < global.size() && global[at] == delimiter;
    ++at;
    if (written && global.size() >= at + 3 && global.compare(at, 2, "1H") == 0) {
      end = global[at + 2];
      at += 3;
    }
    written = written && at < global.size() && (global[at] == delimiter || global[at] == end);
    if (!written) {
      return "the global section's delimiters are not written as empty fields or as 1H and a character";
    }
  }
  for (const std::string& token : Parameters(global, delimiter, end)) {
    if (NonFiniteReal(token)) {
      return "the global section holds a number " + std::string(kMaxMagnitudeText) + " (" + Trimmed(token) + ")";
    }
  }
  const std::size_t entries = directory.size() / 2;
  const auto typeOf = [&directory, entries](long pointer) -> long {
    if (pointer <= 0 || pointer % 2 == 0 || static_cast<std::size_t>(pointer) > 2 * entries) {
      return -1;
    }
    return Integer(directory[static_cast<std::size_t>(pointer) - 1].substr(0, 8)).value_or(-1);
  };
  // The parameter lines entity e's directory entry names (its pointer and
  // count), as the index of the first and the number of lines, or nothing
  // when they are not in the file.
  struct LineRange {
    std::size_t first;
    std::size_t count;
  };
  const auto linesOf = [&](std::size_t e) -> std::optional<LineRange> {
    const long first = Integer(directory[2 * e].substr(8, 8)).value_or(0);
    const long lines = Integer(directory[2 * e + 1].substr(24, 8)).value_or(0);
    if (first < 1 || lines < 1 || static_cast<std::size_t>(first - 1 + lines) > parameters.size()) {
      return std::nullopt;
    }
    return LineRange{static_cast<std::size_t>(first - 1), static_cast<std::size_t>(lines)};
  };
  // The parameters of entity e split at the delimiter, or nothing when its
  // parameter lines are not in the file.
  const auto tokensOf = [&](std::size_t e, bool pastTheEnd = false) -> std::optional<std::vector<std::string>> {
    const std::optional<LineRange> range = linesOf(e);
    if (!range) return std::nullopt;
    std::string text;
    for (std::size_t l = range->first; l < range->first + range->count; ++l) text += parameters[l];
    return Parameters(text, delimiter, end, pastTheEnd);
  };
  // An attribute table (type 422) holds, per row (one row in form 0, a
  // count of them in form 1), the values its definition (the attribute
  // table definition its structure field names) counts per attribute.
  // OpenCASCADE reserves the rows times the attributes, then each value
  // list, before reading them: each attribute of a row takes at least one
  // parameter, each value one.
  const auto tableFault = [&](std::size_t e, const std::vector<std::string>& tokens, long form) -> std::string {
    const long structure = Integer(directory[2 * e].substr(16, 8)).value_or(0);
    // OpenCASCADE takes a pointer to the directory line after an entry's
    // first (an even number) for that entry: the definition is found as it
    // finds it.
    if (structure >= 0 || static_cast<std::size_t>(-structure) > 2 * entries) return {};
    const std::size_t d = static_cast<std::size_t>(-structure + 1) / 2 - 1;
    if (typeOf(static_cast<long>(2 * d + 1)) != 322) return {};
    const std::optional<std::vector<std::string>> definition = tokensOf(d, true);
    if (!definition) return {};
    const long definitionForm = Integer(directory[2 * d + 1].substr(32, 8)).value_or(0);
    const long long perValue = definitionForm == 1 ? 1 : definitionForm == 2 ? 2 : 0;
    long long attributes = 0;
    long long values = 0;  // over all attributes, held at kSaturated
    constexpr long long kSaturated = 1'000'000'000'000'000'000;
    if (!CheckedCount(*definition, 3, 3, attributes).empty()) return {};  // refused as the definition
    std::size_t at = 4;
    for (long long i = 0; i < attributes; ++i) {
      long long count = 0;
      if (!CheckedCount(*definition, at + 2, perValue, count).empty()) return {};
      values = std::min<long long>(values + count, kSaturated);
      at += static_cast<std::size_t>(3 + count * perValue);
    }
    long long rows = 1;
    std::size_t first = 1;  // the first value's parameter
    if (form == 1) {
      if (std::string fault = CheckedCount(tokens, 1, 1, rows); !fault.empty()) return fault;
      first = 2;
    }
    const long long left = static_cast<long long>(tokens.size() > first ? tokens.size() - first : 0);
    const std::string definedBy = " (by its definition, directory line " + std::to_string(2 * d + 1) + ")";
    if (attributes > left || values > left || (rows > 0 && (attributes > left / rows || values > left / rows))) {
      const long long claimed = attributes > left ? attributes : values > left ? values : rows;
      return "claims " + std::to_string(claimed) + " members of a list, where its parameters hold " +
             std::to_string(left) + definedBy;
    }
    return {};
  };
  // Every real of every entity is a finite number within kMaxMagnitude, and
  // every count of an
  // entity's list is one its parameters can hold (OpenCASCADE reserves the
  // list before reading it: a composite curve claiming 2,147,483,647 curves
  // took 16 GB).
  for (std::size_t e = 0; e < entries; ++e) {
    const std::optional<std::vector<std::string>> tokens = tokensOf(e, true);
    if (!tokens) {
      continue;
    }
    const std::string entity = "the entity of directory line " + std::to_string(2 * e + 1) + " (type " +
                               Trimmed(directory[2 * e].substr(0, 8)) + ")";
    for (const std::string& token : *tokens) {
      if (NonFiniteReal(token)) {
        return entity + " holds a number " + kMaxMagnitudeText + " (" + Trimmed(token) + ")";
      }
    }
    if (const std::string count = CountFault(*tokens); !count.empty()) {
      return entity + " " + count;
    }
    const long type = Integer(directory[2 * e].substr(0, 8)).value_or(-1);
    const long form = Integer(directory[2 * e + 1].substr(32, 8)).value_or(0);
    if (const std::string count = NestedCountFault(*tokens, type, form); !count.empty()) {
      return entity + " " + count;
    }
    if (type == 422) {
      if (const std::string count = tableFault(e, *tokens, form); !count.empty()) {
        return entity + " " + count;
      }
    }
    if (type == 126 || type == 128) {
      if (const std::string knots = KnotFault(*tokens, type == 128); !knots.empty()) {
        return entity + " " + knots;
      }
    }
    if (type == 100 || type == 110 || type == 116) {
      // The coordinates of an arc (displacement, centre, start, end), a line
      // (start, end) or a point.
      const std::size_t coordinates = type == 100 ? 7 : (type == 110 ? 6 : 3);
      for (std::size_t i = 1; i <= coordinates && i < tokens->size(); ++i) {
        const std::optional<double> value = Real((*tokens)[i]);
        if (value && std::fabs(*value) > kMaxCoordinate) {
          return entity + " holds a coordinate " + kMaxCoordinateText + " (" + Trimmed((*tokens)[i]) + ")";
        }
      }
    }
    if (type == 100 && tokens->size() >= 6) {
      // 100, displacement, centre, start point, end point (x, y each).
      const std::optional<double> cx = Real((*tokens)[2]);
      const std::optional<double> cy = Real((*tokens)[3]);
      const std::optional<double> sx = Real((*tokens)[4]);
      const std::optional<double> sy = Real((*tokens)[5]);
      if (cx && cy && sx && sy && !(std::hypot(*sx - *cx, *sy - *cy) > kMinArcRadius)) {
        return entity + " is a circular arc whose start point is its centre";
      }
    }
  }
  // The curves and surfaces each entity of the kinds whose transfer goes
  // into their parts names, by entity number: a part that holds its own
  // holder makes OpenCASCADE's transfer recurse until the stack ends.
  std::vector<std::vector<std::size_t>> parts(entries);
  for (std::size_t e = 0; e < entries; ++e) {
    const long type = Integer(directory[2 * e].substr(0, 8)).value_or(-1);
    if (type != 102 && type != 141 && type != 142 && type != 143 && type != 144) {
      continue;
    }
    const std::optional<std::vector<std::string>> tokens = tokensOf(e);
    if (!tokens) {
      continue;
    }
    std::vector<std::optional<long>> values;
    for (const std::string& token : *tokens) values.push_back(Integer(token));
    const auto at = [&values](std::size_t i) { return i < values.size() ? values[i] : std::nullopt; };
    std::vector<std::size_t> named;  // parameter positions that hold pointers
    if (type == 102) {
      // 102, N, N curves.
      for (long i = 0; i < at(1).value_or(0) && 2 + static_cast<std::size_t>(i) < values.size(); ++i) {
        named.push_back(2 + static_cast<std::size_t>(i));
      }
    } else if (type == 142) {
      // 142, how made, surface, parameter-space curve, model-space curve, preference.
      named = {2, 3, 4};
    } else if (type == 143) {
      // 143, type, surface, N, N boundaries.
      named.push_back(2);
      for (long i = 0; i < at(3).value_or(0) && 4 + static_cast<std::size_t>(i) < values.size(); ++i) {
        named.push_back(4 + static_cast<std::size_t>(i));
      }
    } else if (type == 144) {
      // 144, surface, outer flag, N inner, outer boundary, N inner boundaries.
      named = {1, 4};
      for (long i = 0; i < at(3).value_or(0) && 5 + static_cast<std::size_t>(i) < values.size(); ++i) {
        named.push_back(5 + static_cast<std::size_t>(i));
      }
    } else {
      // 141, type, preference, surface, N, then per curve: the curve, its
      // sense, K and K parameter-space curves.
      named.push_back(3);
      std::size_t i = 5;
      for (long c = 0; c < at(4).value_or(0) && i < values.size(); ++c) {
        named.push_back(i);
        const long k = at(i + 2).value_or(0);
        for (long j = 0; j < k && i + 3 + static_cast<std::size_t>(j) < values.size(); ++j) {
          named.push_back(i + 3 + static_cast<std::size_t>(j));
        }
        i += 3 + static_cast<std::size_t>(std::max(0L, std::min(k, static_cast<long>(values.size()))));
      }
    }
    for (std::size_t i : named) {
      const std::optional<long> pointer = at(i);
      if (pointer && typeOf(*pointer) >= 0) {
        parts[e].push_back(static_cast<std::size_t>(*pointer - 1) / 2);
      }
    }
  }
  {
    // Depth-first over the parts with an explicit stack: 1 while an entity's
    // parts are being walked, 2 once they are done.
    std::vector<char> state(entries, 0);
    for (std::size_t start = 0; start < entries; ++start) {
      if (state[start] != 0 || parts[start].empty()) {
        continue;
      }
      std::vector<std::pair<std::size_t, std::size_t>> stack = {{start, 0}};
      state[start] = 1;
      while (!stack.empty()) {
        auto& [entity, next] = stack.back();
        if (next == parts[entity].size()) {
          state[entity] = 2;
          stack.pop_back();
          continue;
        }
        const std::size_t part = parts[entity][next++];
        if (state[part] == 1) {
          return "a curve or surface that holds itself";
        }
        if (state[part] == 0) {
          state[part] = 1;
          stack.emplace_back(part, 0);
        }
      }
    }
  }
  for (std::size_t e = 0; e < entries; ++e) {
    const long type = Integer(directory[2 * e].substr(0, 8)).value_or(-1);
    if (type != 508 && type != 124 && type != 514 && type != 186 && type != 504 && type != 510) {
      continue;
    }
    const std::optional<std::vector<std::string>> parsed = tokensOf(e);
    if (!parsed) {
      return "an entity whose parameters are not in the file";
    }
    const std::vector<std::string>& tokens = *parsed;
    if (type == 124) {
      // Twelve reals: the rotation by rows, each followed by its translation.
      double r[3][3];
      for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
          const std::size_t index = 1 + 4 * static_cast<std::size_t>(row) + static_cast<std::size_t>(column);
          const std::optional<double> value = index < tokens.size() ? Real(tokens[index]) : std::nullopt;
          if (!value) {
            return "a transformation matrix that cannot be read";
          }
          r[row][column] = *value;
        }
      }
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
          const double dot = r[0][a] * r[0][b] + r[1][a] * r[1][b] + r[2][a] * r[2][b];
          if (!(std::fabs(dot - (a == b ? 1.0 : 0.0)) < 1e-3)) {
            return "a transformation matrix that is no rotation";
          }
        }
      }
      continue;
    }
    std::vector<std::optional<long>> values;
    for (const std::string& token : tokens) values.push_back(Integer(token));
    const auto value = [&values](std::size_t i) { return i < values.size() ? values[i] : std::nullopt; };
    if (type == 186) {
      // 186, shell, orientation flag, N voids, then per void: its shell, its
      // orientation flag. OpenCASCADE's transfer takes each for a shell
      // unchecked.
      const std::optional<long> voids = value(3);
      if (!value(1) || typeOf(*value(1)) != 514 || !voids || *voids < 0 ||
          static_cast<std::size_t>(*voids) > values.size() / 2) {
        return "the entity of directory line " + std::to_string(2 * e + 1) + " (type 186) names no shell";
      }
      for (long v = 0; v < *voids; ++v) {
        const std::optional<long> shell = value(4 + 2 * static_cast<std::size_t>(v));
        if (!shell || typeOf(*shell) != 514) {
          return "the entity of directory line " + std::to_string(2 * e + 1) + " (type 186) names no shell";
        }
      }
      continue;
    }
    if (type == 510) {
      // 510, surface, N loops, outer loop flag, N loops.
      const std::optional<long> loops = value(2);
      if (!loops || *loops < 0 || static_cast<std::size_t>(*loops) > values.size()) {
        return "the entity of directory line " + std::to_string(2 * e + 1) + " (type 510) holds loops that cannot be read";
      }
      for (long l = 0; l < *loops; ++l) {
        const std::optional<long> loop = value(4 + static_cast<std::size_t>(l));
        if (!loop || typeOf(*loop) != 508) {
          return "the entity of directory line " + std::to_string(2 * e + 1) + " (type 510) names no loop";
        }
      }
      continue;
    }
    if (type == 504) {
      // 504, N edges, then per edge: its curve, start vertex list and index,
      // end vertex list and index. OpenCASCADE's transfer takes the vertex
      // unchecked (one beyond its list crashed in the wire repair).
      const std::optional<long> edges = value(1);
      if (!edges || *edges < 0 || static_cast<std::size_t>(*edges) > values.size() / 5) {
        return "the entity of directory line " + std::to_string(2 * e + 1) + " (type 504) holds edges that cannot be read";
      }
      for (long d = 0; d < *edges; ++d) {
        const std::size_t at = 2 + 5 * static_cast<std::size_t>(d);
        const std::optional<long> start = value(at + 1);
        const std::optional<long> end = value(at + 3);
        if (!start || !end || typeOf(*start) != 502 || typeOf(*end) != 502) {
          return "the entity of directory line " + std::to_string(2 * e + 1) + " (type 504) names a vertex list the file lacks";
        }
        // Each vertex is a member of its list, counted from 1.
        for (const std::size_t vertex : {at + 1, at + 3}) {
          const std::optional<std::vector<std::string>> members =
              tokensOf(static_cast<std::size_t>(*value(vertex) - 1) / 2);
          const std::optional<long> count = members && members->size() > 1 ? Integer((*members)[1]) : std::nullopt;
          const std::optional<long> index = value(vertex + 1);
          if (!count || !index || *index < 1 || *index > *count) {
            return "the entity of directory line " + std::to_string(2 * e + 1) +
                   " (type 504) names a vertex its vertex list lacks";
          }
        }
      }
      continue;
    }
    if (type == 514) {
      // 514, N, then per face: the face, its orientation flag. A count or
      // pointer that is no integer shifts the pairs, and the shell's
      // reading then takes a face the file lacks.
      const std::optional<long> faces = values.size() > 1 ? values[1] : std::nullopt;
      if (!faces || *faces < 0 || static_cast<std::size_t>(*faces) > values.size() / 2 ||
          values.size() < 2 + 2 * static_cast<std::size_t>(*faces)) {
        return "a shell whose faces cannot be read";
      }
      for (long f = 0; f < *faces; ++f) {
        const std::optional<long> face = values[2 + 2 * static_cast<std::size_t>(f)];
        const std::optional<long> flag = values[3 + 2 * static_cast<std::size_t>(f)];
        if (!face || !flag || typeOf(*face) != 510) {
          return "a shell naming a face the file lacks";
        }
      }
      continue;
    }
    // 508, N, then per edge: type, list, index, orientation, curve count and
    // (isoparametric flag, curve) per curve.
    std::size_t at = 1;
    const auto next = [&values, &at]() -> std::optional<long> {
      return at < values.size() ? values[at++] : std::nullopt;
    };
    const std::optional<long> edges = next();
    if (!edges || *edges < 0 || static_cast<std::size_t>(*edges) > values.size()) {
      return "a loop whose edges cannot be read";
    }
    for (long i = 0; i < *edges; ++i) {
      const std::optional<long> kind = next();
      const std::optional<long> list = next();
      const std::optional<long> index = next();
      const std::optional<long> orientation = next();
      const std::optional<long> curves = next();
      if (!kind || !list || !index || !orientation || !curves || *curves < 0 ||
          static_cast<std::size_t>(*curves) > values.size()) {
        return "a loop whose edges cannot be read";
      }
      const long listType = typeOf(*list);
      if (listType != 502 && listType != 504) {
        return "a loop naming an edge or vertex list the file lacks";
      }
      // An edge (kind 0) is a member of an edge list, a vertex (kind 1) of a
      // vertex list: an edge list taken for a vertex list sent the wire
      // repair of OpenCASCADE's transfer round without end.
      if ((*kind != 0 && *kind != 1) || (*kind == 0) != (listType == 504)) {
        return "a loop whose edge kind does not match its list";
      }
      // The edge is a member of that list, counted from 1: one past its end
      // is a null edge to OpenCASCADE's transfer.
      const std::optional<std::vector<std::string>> members = tokensOf(static_cast<std::size_t>(*list - 1) / 2);
      const std::optional<long> count = members && members->size() > 1 ? Integer((*members)[1]) : std::nullopt;
      if (!count || *index < 1 || *index > *count) {
        return "a loop naming a member its edge or vertex list lacks";
      }
      for (long c = 0; c < *curves; ++c) {
        const std::optional<long> flag = next();
        const std::optional<long> curve = next();
        if (!flag || !curve || (*curve != 0 && typeOf(*curve) < 0)) {
          return "a loop naming a curve the file lacks";
        }
      }
    }
  }
  // A byte that is no printable character in a parameter other than a
  // string: OpenCASCADE's number conversion reads such a parameter in its
  // own way (a garbled exponent made an arc's transfer stall).
  for (std::size_t e = 0; e < entries; ++e) {
    const std::vector<std::string> written = tokensOf(e).value_or(std::vector<std::string>());
    for (const std::string& token : written) {
      const std::string text = Trimmed(token);
      if (text.find('H') != std::string::npos && !text.empty() && text[0] >= '0' && text[0] <= '9') {
        continue;  // a string (nH...)
      }
      for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
          char code[8];
          std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(c));
          return "the entity of directory line " + std::to_string(2 * e + 1) + " (type " +
                 Trimmed(directory[2 * e].substr(0, 8)) + ") holds a parameter with the byte " + code +
                 ", which is no character";
        }
      }
      // Anything else that is not empty is a number; OpenCASCADE reads a
      // garbled one ("3.9370C7874E-02") as some other number, or as none.
      if (!text.empty() && !NumberText(text)) {
        return "the entity of directory line " + std::to_string(2 * e + 1) + " (type " +
               Trimmed(directory[2 * e].substr(0, 8)) + ") holds a parameter that is no number (" + text + ")";
      }
    }
  }
  // Every entity but the null one (type 0) has parameter lines; one whose
  // directory entry names none (a line count of 0) or lines beyond the file
  // escaped the checks above, while OpenCASCADE's parser still read its
  // parameters (a plane at 1.D999 stalled the transfer so).
  for (std::size_t e = 0; e < entries; ++e) {
    if (!linesOf(e) && Integer(directory[2 * e].substr(0, 8)).value_or(-1) != 0) {
      return "the entity of directory line " + std::to_string(2 * e + 1) + " (type " +
             Trimmed(directory[2 * e].substr(0, 8)) + ") names parameter lines the file lacks";
    }
  }
  // OpenCASCADE's parser gives each parameter line to the directory entry
  // its columns 65 to 72 name, while the checks above read the lines the
  // entry's parameter pointer and count name. Where the two disagree, an
  // entity's parameters escaped them (a pointer garbled by one digit let a
  // composite curve claiming 2,147,483,647 curves through, and its list took
  // 16 GB), so each line must name the entry whose lines hold it.
  std::vector<long> holder(parameters.size(), 0);
  for (std::size_t e = 0; e < entries; ++e) {
    const std::optional<LineRange> range = linesOf(e);
    if (!range) continue;  // a null entity without parameters
    const long line = static_cast<long>(2 * e + 1);
    for (std::size_t l = range->first; l < range->first + range->count; ++l) {
      long& held = holder[l];
      if (held != 0) {
        return "the entities of directory lines " + std::to_string(held) + " and " + std::to_string(line) +
               " name the same parameter line " + std::to_string(l + 1);
      }
      held = line;
    }
  }
  for (std::size_t l = 0; l < parameters.size(); ++l) {
    const std::optional<long> named = Integer(owners[l]);
    if (!named || *named != holder[l]) {
      const std::string given =
          holder[l] == 0 ? std::string("no entity")
                         : "directory line " + std::to_string(holder[l]) + " (type " +
                               Trimmed(directory[static_cast<std::size_t>(holder[l]) - 1].substr(0, 8)) + ")";
      return "the parameter line " + std::to_string(l + 1) + " names directory line " +
             (named ? std::to_string(*named) : "'" + Trimmed(owners[l]) + "'") +
             ", where the directory gives it to " + given;
    }
  }
  return {};
}

// Why the file's records are not those of an IGES file in fixed format, or
// empty when they are: lines of 80 columns whose column 73 names the section
// (start, global, directory, parameter, terminate), the sections in that
// order, directory entries of two lines of numeric fields each, and one
// terminate line at the end. OpenCASCADE's own parser of these records reads past its buffers on
// files that break them.
std::string RecordFault(const std::string& native) {
  std::ifstream file(native, std::ios::binary);
  if (!file) {
    return std::strerror(errno);
  }
  const std::string order = "SGDPT";
  std::size_t section = 0;
  std::size_t counts[5] = {};
  std::string global;
  std::vector<std::string> directory;
  std::vector<std::string> parameters;
  std::vector<std::string> owners;  // each parameter line's directory pointer
  std::string misnumbered;  // the first record numbered out of its place
  char record[83];  // 80 columns, a carriage return, the end of the line
  while (file.getline(record, sizeof record) || file.gcount() > 0) {
    if (file.fail() && !file.eof()) {
      return "a record that is not 80 columns long";  // longer than the buffer
    }
    std::string line(record);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.size() != 80) {
      return "a record that is not 80 columns long";
    }
    const std::size_t kind = order.find(line[72]);
    if (kind == std::string::npos || kind < section || counts[4] > 0) {
      return "records out of their sections' order";
    }
    section = kind;
    // Columns 74 to 80 number the records of each section from 1. The
    // entities' pointers are the directory's numbers: a directory record
    // numbered out of its place leaves OpenCASCADE's reading with an entity
    // it cannot find (a loop's edge list, on which it crashed).
    const std::string sequence = line.substr(73, 7);
    if (kind == 2 && misnumbered.empty() &&
        (sequence.find_first_not_of(' ') == std::string::npos || !IntegerField(sequence) ||
         std::stol(sequence) != static_cast<long>(counts[kind] + 1))) {
      const bool number = sequence.find_first_not_of(' ') != std::string::npos && IntegerField(sequence);
      misnumbered = std::string("a record numbered out of its place (") + line[72] +
                    (number ? std::to_string(std::stol(sequence)) : Trimmed(sequence)) + ")";
    }
    // Directory entries are fields of eight columns holding integers, but
    // for the entity label (second line, eighth field).
    if (kind == 2) {
      const bool second = counts[2] % 2 == 1;
      for (std::size_t field = 0; field < 9; ++field) {
        if (!(second && field == 7) && !IntegerField(line.substr(8 * field, 8))) {
          return "a directory entry whose fields are not numbers";
        }
      }
    }
    ++counts[kind];
    if (kind == 1) {
      global += line.substr(0, 72);
    } else if (kind == 2) {
      directory.push_back(line);
    } else if (kind == 3) {
      parameters.push_back(line.substr(0, 64));
      owners.push_back(line.substr(64, 8));
    }
  }
  if (counts[2] == 0 || counts[2] % 2 != 0 || counts[3] == 0 || counts[4] != 1) {
    return "sections missing or incomplete";
  }
  const std::string fault = EntityFault(global, directory, parameters, owners);
  return fault.empty() ? misnumbered : fault;
}

}  // namespace

IGES_ReaderImpl::IGES_ReaderImpl() {
  Base_Helper::InitStatic();
  // The IGES translator's process-wide parameters, once, after the kit's
  // own set-up and under the lock every translation holds, since a STEP
  // translation may be under way on another thread.
  static std::once_flag once;
  std::call_once(once, [] {
    std::lock_guard<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
    IGESControl_Controller::Init();
  });
}

IGES_ReaderImpl::~IGES_ReaderImpl() {
  std::lock_guard<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
  myReader.reset();
}

bool IGES_ReaderImpl::ReadFile(const Base_UTF16String& path) {
  std::lock_guard<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
  myReader.reset();
  const std::string native = Base_FileSystemHelper::ToBoostPath(path).native();
  const std::string failure = Base_FileSystemHelper::RegularFileFailure(path);
  if (!failure.empty()) {
    LogParseFailure(path, Base_UTF16String(failure));
    return false;
  }
  if (const std::string fault = RecordFault(native); !fault.empty()) {
    LogParseFailure(path, Base_UTF16String("not an IGES file that can be read: " + fault));
    return false;
  }
  try {
    auto reader = std::make_unique<IGESCAFControl_Reader>();
    reader->SetColorMode(true);
    reader->SetNameMode(true);
    reader->SetLayerMode(false);
    // OpenCASCADE's parser accepts an empty file as a model of no entities.
    if (reader->ReadFile(native.c_str()) != IFSelect_RetDone || reader->Model().IsNull() ||
        reader->Model()->NbEntities() == 0) {
      LogParseFailure(path, "not an IGES file that can be read");
      return false;
    }
    // OpenCASCADE's transfer follows the entities' references without
    // checking them (a shell naming a face the file lacks crashes it); the
    // reading records such faults as failed checks.
    if (!reader->WS()->ModelCheckList(false).IsEmpty(true)) {
      LogParseFailure(path, "entities of the file that cannot be read");
      return false;
    }
    myReader = std::move(reader);
    myPath = path;
    return true;
  } catch (const Standard_Failure& failure) {
    LogParseFailure(path, Base_UTF16String(failure.GetMessageString()));
    return false;
  }
}

namespace {

// Whether an edge of the transferred shapes has a parameter range that is no
// number. A corrupt arc (a start point 3.9E74 where 3.9E-02 was meant) comes
// out of OpenCASCADE's transfer as a circle edge bounded by NaN, whose face
// boundary OpenCASCADE's mesher then cuts into segments until memory runs out.
bool HasEdgeWithoutRange(const Handle(TDocStd_Document)& document) {
  TDF_LabelSequence roots;
  XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetFreeShapes(roots);
  for (const TDF_Label& root : roots) {
    for (TopExp_Explorer face(XCAFDoc_ShapeTool::GetShape(root), TopAbs_FACE); face.More(); face.Next()) {
      for (TopExp_Explorer edge(face.Current(), TopAbs_EDGE); edge.More(); edge.Next()) {
        double first = 0.0, last = 0.0;
        const TopoDS_Edge& e = TopoDS::Edge(edge.Current());
        if (!BRep_Tool::Curve(e, first, last).IsNull() && !(std::isfinite(first) && std::isfinite(last))) {
          return true;
        }
        if (!BRep_Tool::CurveOnSurface(e, TopoDS::Face(face.Current()), first, last).IsNull() &&
            !(std::isfinite(first) && std::isfinite(last))) {
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

bool IGES_ReaderImpl::Transfer(ModelData_Model& model) {
  if (!myReader) {
    return false;
  }
  std::unique_lock<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
  Handle(TDocStd_Document) document;
  try {
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    // A file whose entities hold no shape transfers an empty model.
    if (myReader->NbRootsForTransfer() > 0) {
      Base_ProgressScope scope(ProgressStatus());
      Handle(Base_OCCProgressIndicator) indicator = new Base_OCCProgressIndicator(scope);
      const bool transferred = myReader->Transfer(document, indicator->Start());
      if (!transferred || ProgressStatus().WasCanceled()) {
        document->Close();
        myReader.reset();
        if (!transferred) {
          LogParseFailure(myPath, "no shape of the file could be transferred");
        }
        return false;
      }
      if (HasEdgeWithoutRange(document)) {
        document->Close();
        myReader.reset();
        LogParseFailure(myPath, "an edge whose parameter range is not a number");
        return false;
      }
    }
  } catch (const Standard_Failure& failure) {
    if (!document.IsNull()) {
      document->Close();
    }
    myReader.reset();
    throw Base_Exception(Base_UTF16String("IGES transfer failed: ") + failure.GetMessageString());
  }
  // The translator's work is done; the kit's own runs beside other reads.
  myReader.reset();
  translation.unlock();
  Exchange_XCAFReaderBridge::FillAndClose(document, model, RequestedUnitFactor());
  return true;
}

}  // namespace ferrox
