/*
 * Turns jsoncpp values into numbers, texts, vectors, quaternions, colours and poses, and writes
 * such values back as JSON. Reading comes in two grades: the getConvertedOrThrow family accepts
 * near misses such as a number given as text and logs a warning through warnConversion, while the
 * getOrThrow family throws instead. The range and default getters wrap the lenient family and
 * answer a JsonParsingException with the caller's default. Vector and quaternion readers check the
 * size first, then fetch elements through component and hand them to a scalar reader. Apart from a
 * few constant function-local statics, the functions keep no state between calls.
 */
#include "DataBases/KRVJsonUtils.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "Base/KRVLog.h"

namespace KRV::Parameter {
// Texts that show a user the expected form of a parameter; getRotationOrThrow passes the
// Quaterniond one to its ParameterException.
template <> std::string toString<Eigen::Matrix<int, 3, 1>>() { return "[x, y, z]"; }
template <> std::string toString<Eigen::Matrix<float, 4, 1>>() { return "[x, y, z, w]"; }
template <> std::string toString<PixelRGB>() { return "[r, g, b]"; }
}  // namespace KRV::Parameter

namespace JsonUtils {

JsonParsingException::~JsonParsingException() = default;
JsonParsingWrongType::~JsonParsingWrongType() = default;
JsonParsingNotArray::~JsonParsingNotArray() = default;

namespace {

// Log tag shared by the warnings below. It is a fixed text and not the path of this file.
const char* const kSource = "Source/System/Base/JSONUtils";

// The styled writer's text of a value, with numbers written to 16 significant
// digits, so that a number like 3.7 reads as written (not 3.7000000000000002).
std::string styled(const Json::Value& value) {
  // Only a number with a fractional part takes the 16-digit route. Integers, integral doubles,
  // strings and containers keep the styled writer's output.
  if (!value.isDouble() || value.isIntegral()) return Json::StyledWriter().write(value);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "   ";
  builder["precision"] = 16;
  // writeString ends without a line break while StyledWriter adds one, so it is appended to give
  // both routes the same ending.
  return Json::writeString(builder, value) + "\n";
}

// Only logs; the caller still does the conversion. Callers warn before converting, so the warning
// also appears when the conversion then throws.
void warnConversion(const Json::Value& value, const char* expected, const char* received) {
  const std::string text = styled(value);
  KRV_LOG(KRV::LOG_WARNING, kSource,
          "'%s': Automatic conversion performed: %s expected but %s received. Automatic conversion of those types "
          "will be discontinued with a future release.\n",
          text.c_str(), expected, received);
}

// A string value, or one parsed as JSON for the PixelRGB and array forms.
bool parseEmbedded(const std::string& text, Json::Value& out) {
  // The reader's error text is dropped here. Callers see only false and throw their own exception
  // type.
  std::string errors;
  return parseText(text.data(), text.data() + text.size(), out, errors);
}

// Number of elements or members of an array or object; WrongType otherwise.
unsigned int sizeOfArrayOrObject(const Json::Value& value) {
  if (!value.isArray() && !value.isObject()) throw JsonParsingWrongType();
  return value.size();
}

// Fetches one element by position from an array or by name from an object, so one reader serves
// both forms. The value must be an array or object, which sizeOfArrayOrObject has checked before.
// A missing member comes back as null, which the scalar readers used here refuse with
// JsonParsingWrongType.
const Json::Value& component(const Json::Value& value, unsigned int index, const char* name) {
  // Static because the function returns a reference, which must outlive the call.
  static const Json::Value null;
  if (value.isArray()) return value[index];
  return value.isMember(name) ? value[name] : null;
}

// Reads three components leniently, as doubles, and narrows them to float unless T is Vector3d.
// For example [1, "2", true, 9] logs that the size is 4, ignores the 9, warns about the text and
// the boolean, and gives (1, 2, 1).
template <typename T>
T lenientVector3(const Json::Value& value) {
  // For an object this counts members whatever their names, so {"x", "y", "note"} passes the size
  // check and fails later, when "z" is read as null.
  const unsigned int size = sizeOfArrayOrObject(value);
  if (size < 3) throw JsonParsingWrongType();
  if (size > 3)
    KRV_LOG(KRV::LOG_WARNING, kSource,
            "Elements ignored while parsing json to 3 dimensional vector:                     The given json value "
            "has size %d but only three elements are required.                     This warning will turn into an "
            "error with a future release.",
            static_cast<int>(size));
  const double x = getConvertedOrThrow<double>(component(value, 0, "x"));
  const double y = getConvertedOrThrow<double>(component(value, 1, "y"));
  const double z = getConvertedOrThrow<double>(component(value, 2, "z"));
  if constexpr (std::is_same_v<T, Vector3d>)
    return Vector3d(x, y, z);
  else
    return T(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

// x, y, z, w of a quaternion value (array x, y, z, w; object "w", "x", "y", "z").
template <typename Read>
void quaternionComponents(const Json::Value& value, bool strict, Read read, double& x, double& y, double& z,
                          double& w) {
  const unsigned int size = sizeOfArrayOrObject(value);
  // Strict reading wants exactly four entries; lenient reading accepts more and warns below. How
  // tolerant each component is depends on the read function passed in, not on this flag.
  if (strict ? size != 4 : size < 4) throw JsonParsingWrongType();
  if (size > 4)
    KRV_LOG(KRV::LOG_WARNING, kSource,
            "Elements ignored while parsing json to quaternion: the given json value has size %d but only four "
            "elements are required.\n",
            static_cast<int>(size));
  x = read(component(value, 0, "x"));
  y = read(component(value, 1, "y"));
  z = read(component(value, 2, "z"));
  w = read(component(value, 3, "w"));
}

// Takes integers and reals but refuses numeric text and booleans, unlike
// getConvertedOrThrow<double>.
double strictNumber(const Json::Value& value) {
  if (!value.isNumeric()) throw JsonParsingWrongType();
  return value.asDouble();
}

float strictFloat(const Json::Value& value) {
  if (!value.isNumeric()) throw JsonParsingWrongType();
  return value.asFloat();
}

// Exactly three entries are required, so an object with an additional member is refused even when
// x, y and z are present. Vector3i also demands integral components, while the float and double
// forms take whatever number is given.
template <typename T>
T strictVector3(const Json::Value& value) {
  const unsigned int size = sizeOfArrayOrObject(value);
  if (size != 3) throw JsonParsingWrongType();
  if (value.isObject() && (!value.isMember("x") || !value.isMember("y") || !value.isMember("z")))
    throw JsonParsingWrongType();
  if constexpr (std::is_same_v<T, Vector3i>) {
    return Vector3i(getOrThrow<int>(component(value, 0, "x")), getOrThrow<int>(component(value, 1, "y")),
                    getOrThrow<int>(component(value, 2, "z")));
  } else if constexpr (std::is_same_v<T, Vector3f>) {
    return Vector3f(strictFloat(component(value, 0, "x")), strictFloat(component(value, 1, "y")),
                    strictFloat(component(value, 2, "z")));
  } else {
    return Vector3d(strictNumber(component(value, 0, "x")), strictNumber(component(value, 1, "y")),
                    strictNumber(component(value, 2, "z")));
  }
}

// Reads an array of numbers, given directly or as JSON text such as "[1, 2]". Elements must
// already be numbers: ["1"] throws JsonParsingWrongType, although a lone "1" would be converted by
// getConvertedOrThrow<int>.
template <typename T>
std::vector<T> numericArray(const Json::Value& value) {
  Json::Value parsed;
  // Points at the argument or at the local parsed value, which avoids copying the array. parsed is
  // declared outside the if block so that the pointer stays valid until the return.
  const Json::Value* array = &value;
  if (value.isString()) {
    if (!parseEmbedded(value.asString(), parsed)) throw JsonParsingNotArray();
    warnConversion(parsed, "Object", "String");
    array = &parsed;
  }
  if (!array->isArray()) throw JsonParsingNotArray();
  for (const Json::Value& element : *array)
    if (!element.isNumeric()) throw JsonParsingWrongType();
  std::vector<T> result;
  result.reserve(array->size());
  for (const Json::Value& element : *array) {
    // asInt drops the fraction without a warning, so [2.7] read as int gives 2.
    if constexpr (std::is_same_v<T, int>)
      result.push_back(element.asInt());
    else
      result.push_back(element.asFloat());
  }
  return result;
}

template <typename T>
std::string numberText(T value) {
  return std::to_string(value);
}

}  // namespace

// ---- lenient conversions ----

template <>
int getConvertedOrThrow<int>(const Json::Value& value) {
  // An unsigned value above the int range passes this test, and asInt then raises jsoncpp's own
  // exception rather than a JsonParsingWrongType.
  if (value.isInt() || value.isUInt()) return value.asInt();
  if (value.isNumeric()) {
    warnConversion(value, "Int32", "Float");
    // Truncates toward zero: 3.7 gives 3 and -3.7 gives -3.
    return value.asInt();
  }
  if (value.isString()) {
    warnConversion(value, "Int32", "String");
    // std::stoi reads a leading number, so "12mm" gives 12. Text without one raises
    // std::invalid_argument and a number beyond int raises std::out_of_range; a handler for
    // JsonParsingException alone does not catch either.
    return std::stoi(value.asString());
  }
  if (value.isBool()) {
    warnConversion(value, "Int32", "Boolean");
    return value.asBool() ? 1 : 0;
  }
  throw JsonParsingWrongType();
}

// Converts nothing despite belonging to the lenient family: text, booleans, negative numbers and
// fractions are refused.
template <>
unsigned int getConvertedOrThrow<unsigned int>(const Json::Value& value) {
  if (!value.isUInt()) throw JsonParsingWrongType();
  return value.asUInt();
}

template <>
double getConvertedOrThrow<double>(const Json::Value& value) {
  if (value.isNumeric()) return value.asDouble();
  if (value.isString()) {
    warnConversion(value, "Float", "String");
    // Like std::stoi above, std::stod accepts trailing text and reports failure with the standard
    // exceptions. It also reads "nan" and "inf", so the result need not be finite.
    return std::stod(value.asString());
  }
  if (value.isBool()) {
    warnConversion(value, "Float", "Boolean");
    return value.asBool() ? 1.0 : 0.0;
  }
  throw JsonParsingWrongType();
}

// Goes through the double reader, so the accepted forms, warnings and exceptions are the same;
// only the result is rounded to single precision.
template <>
float getConvertedOrThrow<float>(const Json::Value& value) {
  return static_cast<float>(getConvertedOrThrow<double>(value));
}

template <>
bool getConvertedOrThrow<bool>(const Json::Value& value) {
  if (value.isBool()) return value.asBool();
  if (!value.isString() && !value.isNumeric()) throw JsonParsingWrongType();
  warnConversion(value, "Boolean", "String");
  // Numbers are judged by their text as well, so one set of rules covers both kinds.
  const std::string text = value.asString();
  if (text.empty()) throw std::invalid_argument("String is empty");
  // Only the first letter counts, so "true", "T" and "tomato" are all true, and a leading f or F
  // means false in the same way.
  if (text[0] == 't' || text[0] == 'T') return true;
  if (text[0] == 'f' || text[0] == 'F') return false;
  if (text == "0") return false;
  // std::stoi ignores a fraction: 0.5 becomes the text "0.5", is read as 0 and gives false, while
  // "2" and "-1" give true. Words such as "yes" raise std::invalid_argument.
  return std::stoi(text) != 0;
}

template <>
std::string getConvertedOrThrow<std::string>(const Json::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isInt() || value.isUInt()) {
    warnConversion(value, "String", "Int32");
    return value.asString();
  }
  if (value.isNumeric()) {
    warnConversion(value, "String", "Float");
    return value.asString();
  }
  if (value.isBool()) {
    warnConversion(value, "String", "Boolean");
    return value.asBool() ? "true" : "false";
  }
  // An array becomes its JSON text, without a warning. Objects and null have no text form here and
  // are refused.
  if (value.isArray()) return styled(value);
  throw JsonParsingWrongType();
}

template <>
Vector3d getConvertedOrThrow<Vector3d>(const Json::Value& value) {
  return lenientVector3<Vector3d>(value);
}

template <>
Vector3f getConvertedOrThrow<Vector3f>(const Json::Value& value) {
  return lenientVector3<Vector3f>(value);
}

template <>
Quaterniond getConvertedOrThrow<Quaterniond>(const Json::Value& value) {
  double x, y, z, w;
  quaternionComponents(value, false, [](const Json::Value& v) { return getConvertedOrThrow<double>(v); }, x, y, z, w);
  // The constructor takes w first, whereas the JSON array holds x, y, z, w. Swapping this order
  // would yield a different rotation without an error.
  Quaterniond q(w, x, y, z);
  q.normalize();
  return q;
}

template <>
Quaternionf getConvertedOrThrow<Quaternionf>(const Json::Value& value) {
  double x, y, z, w;
  quaternionComponents(value, false, [](const Json::Value& v) { return getConvertedOrThrow<double>(v); }, x, y, z, w);
  // The components are returned as read, without normalising, unlike the Quaterniond form above. A
  // caller that needs a unit quaternion has to normalise it.
  return Quaternionf(static_cast<float>(w), static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

// Gives copies of the elements, whatever their types. Text is parsed first: "[1, 2]" gives two
// elements, while text that does not parse, or parses to something other than an array, throws
// JsonParsingNotArray.
template <>
std::vector<Json::Value> getConvertedOrThrow<std::vector<Json::Value>>(const Json::Value& value) {
  Json::Value parsed;
  const Json::Value* array = &value;
  if (value.isString()) {
    if (!parseEmbedded(value.asString(), parsed)) throw JsonParsingNotArray();
    warnConversion(parsed, "Object", "String");
    array = &parsed;
  }
  if (!array->isArray()) throw JsonParsingNotArray();
  return std::vector<Json::Value>(array->begin(), array->end());
}

template <>
std::vector<int> getConvertedOrThrow<std::vector<int>>(const Json::Value& value) {
  return numericArray<int>(value);
}

template <>
std::vector<float> getConvertedOrThrow<std::vector<float>>(const Json::Value& value) {
  return numericArray<float>(value);
}

// Each element goes through the lenient string reader, so [1, true, "a"] gives "1", "true" and "a"
// with two warnings. An object or null element makes the whole call throw.
template <>
std::vector<std::string> getConvertedOrThrow<std::vector<std::string>>(const Json::Value& value) {
  std::vector<std::string> result;
  for (const Json::Value& element : getConvertedOrThrow<std::vector<Json::Value>>(value))
    result.push_back(getConvertedOrThrow<std::string>(element));
  return result;
}

// ---- strict conversions ----

template <>
int getOrThrow<int>(const Json::Value& value) {
  // jsoncpp tests the value and not the spelling, so 3.0 is accepted as an int while 3.5 is
  // refused.
  if (!value.isInt()) throw JsonParsingWrongType();
  return value.asInt();
}

template <>
long long getOrThrow<long long>(const Json::Value& value) {
  if (!value.isInt()) throw JsonParsingWrongType();
  return value.asInt();
}

template <>
unsigned int getOrThrow<unsigned int>(const Json::Value& value) {
  if (!value.isUInt()) throw JsonParsingWrongType();
  return value.asUInt();
}

template <>
unsigned long long getOrThrow<unsigned long long>(const Json::Value& value) {
  if (!value.isUInt()) throw JsonParsingWrongType();
  return value.asUInt();
}

template <>
float getOrThrow<float>(const Json::Value& value) {
  return strictFloat(value);
}

template <>
double getOrThrow<double>(const Json::Value& value) {
  return strictNumber(value);
}

template <>
bool getOrThrow<bool>(const Json::Value& value) {
  if (!value.isBool()) throw JsonParsingWrongType();
  return value.asBool();
}

template <>
std::string getOrThrow<std::string>(const Json::Value& value) {
  if (!value.isString()) throw JsonParsingWrongType();
  return value.asString();
}

// Accepts objects only; an array, a scalar or null throws. The result is a copy, so changing it
// leaves the source untouched.
template <>
Json::Value getOrThrow<Json::Value>(const Json::Value& value) {
  if (!value.isObject()) throw JsonParsingWrongType();
  return value;
}

template <>
Vector3i getOrThrow<Vector3i>(const Json::Value& value) {
  return strictVector3<Vector3i>(value);
}

template <>
Vector3f getOrThrow<Vector3f>(const Json::Value& value) {
  return strictVector3<Vector3f>(value);
}

template <>
Vector3d getOrThrow<Vector3d>(const Json::Value& value) {
  return strictVector3<Vector3d>(value);
}

template <>
Quaternionf getOrThrow<Quaternionf>(const Json::Value& value) {
  if (value.isObject() && (!value.isMember("w") || !value.isMember("x") || !value.isMember("y") || !value.isMember("z")))
    throw JsonParsingWrongType();
  double x, y, z, w;
  quaternionComponents(value, true, strictNumber, x, y, z, w);
  return Quaternionf(static_cast<float>(w), static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

template <>
Quaterniond getOrThrow<Quaterniond>(const Json::Value& value) {
  if (value.isObject() && (!value.isMember("w") || !value.isMember("x") || !value.isMember("y") || !value.isMember("z")))
    throw JsonParsingWrongType();
  double x, y, z, w;
  // Each component is rounded to single precision before it is widened again, so the normalised
  // result carries float accuracy although its type is double.
  quaternionComponents(value, true, [](const Json::Value& v) { return static_cast<double>(strictFloat(v)); }, x, y, z,
                       w);
  Quaterniond q(w, x, y, z);
  q.normalize();
  return q;
}

// Reads a colour from an array of three numbers or from the JSON text of one. Components must be
// numbers already; text inside the array is refused.
template <>
KRV::PixelRGB getConvertedOrThrow<KRV::PixelRGB>(const Json::Value& value) {
  Json::Value parsed;
  const Json::Value* colour = &value;
  if (value.isString()) {
    if (!parseEmbedded(value.asString(), parsed)) throw JsonParsingWrongType();
    warnConversion(parsed, "Object", "String");
    colour = &parsed;
  }
  if (!colour->isArray() || colour->size() != 3) throw JsonParsingWrongType();
  uint8_t components[3];
  for (Json::ArrayIndex i = 0; i < 3; ++i) {
    const Json::Value& c = (*colour)[i];
    if (!c.isNumeric()) throw JsonParsingWrongType();
    const double number = c.asDouble();
    // Truncated toward zero; checked as a double so that huge values cannot overflow.
    if (!(number > -1.0 && number < 256.0)) throw JsonParsingWrongType();
    // With the bounds above, 255.9 is stored as 255 and -0.5 as 0, while 256 and -1 are refused.
    // Because the test is a negated acceptance, NaN is refused too and does not reach this cast.
    components[i] = static_cast<uint8_t>(static_cast<int>(number));
  }
  return KRV::PixelRGB{components[0], components[1], components[2]};
}

template <>
KRV::PixelRGB getOrThrow<KRV::PixelRGB>(const Json::Value& value) {
  if (!value.isArray() || value.size() != 3) throw JsonParsingWrongType();
  uint8_t components[3];
  for (Json::ArrayIndex i = 0; i < 3; ++i) {
    const Json::Value& c = value[i];
    // No truncation in the strict form: components must be integral and lie in 0 to 255, so 254.5
    // throws here while the lenient form stores 254.
    if (!c.isUInt() || c.asUInt() > 255) throw JsonParsingWrongType();
    components[i] = static_cast<uint8_t>(c.asUInt());
  }
  return KRV::PixelRGB{components[0], components[1], components[2]};
}

// ---- range getters ----

int getConvertedInRange(const Json::Value& params, const std::string& key, int defaultValue, int min, int max) {
  // Checked before the parameters are looked at, so an unsuitable default fails on the first call
  // whatever the input holds.
  if (defaultValue < min || defaultValue > max)
    throw KRV::InternalError("default value (" + numberText(defaultValue) + ") is out of range [" + numberText(min) +
                             ", " + numberText(max) + "]");
  const Json::Value& value = KRV::Parameter::Detail::member(params, key);
  // A null value means not given and takes the default without a warning.
  if (value.isNull()) return defaultValue;
  try {
    const int converted = getConvertedOrThrow<int>(value);
    // With the range [0, 10] and default 5, a value of 12 is logged and answered with 5. It is not
    // clamped to 10.
    if (converted >= min && converted <= max) return converted;
    KRV_LOG(KRV::LOG_WARNING, kSource,
            "Value %d out of range [%d, %d] for %s. Using default value %d instead. This behaviour will be "
            "discontinued in a future release.\n",
            converted, min, max, key.c_str(), defaultValue);
  } catch (const JsonParsingException&) {
    KRV_LOG(KRV::LOG_WARNING, kSource,
            "Could not convert %s to int. Will use default value %d instead. This behaviour will be discontinued in a "
            "future release.",
            key.c_str(), defaultValue);
  }
  return defaultValue;
}

double getConvertedInRange(const Json::Value& params, const std::string& key, double defaultValue, double min,
                           double max) {
  if (defaultValue < min || defaultValue > max)
    throw KRV::InternalError("default value (" + numberText(defaultValue) + ") is out of range [" + numberText(min) +
                             ", " + numberText(max) + "]");
  const Json::Value& value = KRV::Parameter::Detail::member(params, key);
  if (value.isNull()) return defaultValue;
  try {
    const double converted = getConvertedOrThrow<double>(value);
    // Written as an acceptance test so that NaN, which std::stod can return for "nan", fails it
    // and leads to the default.
    if (converted >= min && converted <= max) return converted;
    KRV_LOG(KRV::LOG_WARNING, kSource,
            "Value %f out of range [%f, %f] for %s. Using default value %f instead. This behaviour will be "
            "discontinued in a future release.\n",
            converted, min, max, key.c_str(), defaultValue);
  } catch (const JsonParsingException&) {
    KRV_LOG(KRV::LOG_WARNING, kSource,
            "Could not convert %s to double. Will use default value %f instead. This behaviour will be discontinued "
            "in a future release.",
            key.c_str(), defaultValue);
  }
  return defaultValue;
}

// ---- poses ----

Json::Value poseToJson(const KRV::EuclideanTransform& pose) {
  // Writes "t" as [x, y, z] and "r" as [x, y, z, w], the order in which poseFromJson reads arrays
  // back. Validity is not part of this form: poseFromJson supplies true for an absent "valid", so
  // an invalid pose has to be written with poseWithValidityToJson to stay invalid.
  const Vector3d t = pose.getTranslation();
  const Quaterniond& r = pose.getRotation();
  Json::Value result(Json::objectValue);
  Json::Value translation(Json::arrayValue);
  for (std::size_t i = 0; i < 3; ++i) translation.append(t[i]);
  Json::Value rotation(Json::arrayValue);
  rotation.append(r.x);
  rotation.append(r.y);
  rotation.append(r.z);
  rotation.append(r.w);
  result["t"] = translation;
  result["r"] = rotation;
  return result;
}

Json::Value poseWithValidityToJson(const KRV::EuclideanTransform& pose) {
  Json::Value result = poseToJson(pose);
  result["valid"] = pose.isValid();
  return result;
}

// Chooses the member that holds the rotation. "q" wins when both "q" and "r" exist, and its use is
// recorded as an issue. The object test comes first because isMember raises an error on other
// kinds of value; those get "r", and reading them is left to the caller.
std::string getRotationKey(const Json::Value& value, KRV::InitIssueList& issues) {
  if (value.isObject() && value.isMember("q")) {
    issues.add(KRV::InitIssue(20, "q-r", ""));
    return "q";
  }
  return "r";
}

Quaterniond getRotationOrThrow(const Json::Value& value, const std::string& key) {
  const Json::Value& member = KRV::Parameter::Detail::member(value, key);
  double x, y, z, w;
  try {
    quaternionComponents(member, false, [](const Json::Value& v) { return getConvertedOrThrow<double>(v); }, x, y, z,
                         w);
  } catch (const JsonParsingWrongType&) {
    // Replaces the bare type error by one that names the key and the value. An absent rotation
    // also ends here if member gives null for it, since null is neither array nor object.
    throw KRV::ParameterWrongType<Quaterniond>(key, member);
  }
  // Dividing by a zero, non-finite or denormal norm gives NaN, infinities
  // or zeros: such a quaternion is no rotation and is refused. The norm is
  // computed from the components scaled by the largest one, so that large
  // or small but sound quaternions (1e200, 1e-200) are normalised.
  const double scale = std::max({std::fabs(x), std::fabs(y), std::fabs(z), std::fabs(w)});
  // Stays 0 when the components are unusable, so that those cases fall into the refusal below.
  double norm = 0.0;
  // Each component is tested by itself because std::max can pass over a NaN, depending on its
  // position, and scale alone would not reveal it.
  if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w) && scale > 0.0) {
    const double a = x / scale, b = y / scale, c = z / scale, d = w / scale;
    // For x = w = 1e200 and y = z = 0, plain squares would overflow to infinity. Scaled, the root
    // is that of 1 + 1, the norm is about 1.414e200 and x and w become about 0.7071.
    norm = scale * std::sqrt(a * a + b * b + c * c + d * d);
  }
  // The norm can still be infinite for finite components: four values of 1.7e308 have a norm of
  // 3.4e308, beyond the range of double.
  if (!std::isfinite(norm) || norm < std::numeric_limits<double>::min())
    throw KRV::ParameterException(key, KRV::Parameter::toString<Quaterniond>(), member,
                                  "Parameter \"" + key +
                                      "\" must be a rotation quaternion: its norm must be finite and neither zero "
                                      "nor denormal");
  return Quaterniond(w / norm, x / norm, y / norm, z / norm);
}

KRV::EuclideanTransform poseFromJson(const Json::Value& value, KRV::InitIssueList& issues) {
  // The translation is read first, so when both parts are faulty the exception concerns "t", and
  // the issue for "q" is recorded only once "t" has been read.
  const Vector3d translation = KRV::Parameter::getOrThrow<Vector3d>(value, "t");
  const std::string key = getRotationKey(value, issues);
  const Quaterniond rotation = getRotationOrThrow(value, key);
  const bool valid = KRV::Parameter::getOrDefault<bool>(value, "valid", true);
  return KRV::EuclideanTransform(translation, rotation, valid);
}

// ---- other forms ----

Matrix4d matrix4FromJson(const Json::Value& array, int transposed) {
  // Fills the matrix row by row, or column by column when transposed is exactly 1; other values
  // count as not transposed. Element 7 lands at (1, 3), or at (3, 1) when transposed.
  if (!array.isArray()) throw JsonParsingNotArray();
  Matrix4d matrix;
  for (Json::ArrayIndex i = 0; i < 16; ++i) {
    // Missing elements become 0 and those after the sixteenth are ignored, so an empty array gives
    // the zero matrix and not the identity. Elements pass through float, which limits their
    // precision although the matrix holds doubles.
    const double element = i < array.size() ? static_cast<double>(array[i].asFloat()) : 0.0;
    if (transposed == 1)
      matrix(i % 4, i / 4) = element;
    else
      matrix(i / 4, i % 4) = element;
  }
  return matrix;
}

Json::Value toJsonArray(const Vector3i& vector) {
  Json::Value result(Json::arrayValue);
  for (int i = 0; i < 3; ++i) result.append(vector[i]);
  return result;
}
Json::Value toJsonArray(const Vector3f& vector) {
  Json::Value result(Json::arrayValue);
  // The float is widened as it is, so 0.1f is stored as roughly 0.10000000149 and not as 0.1.
  for (int i = 0; i < 3; ++i) result.append(static_cast<double>(vector[i]));
  return result;
}
Json::Value toJsonArray(const Vector3d& vector) {
  Json::Value result(Json::arrayValue);
  for (std::size_t i = 0; i < 3; ++i) result.append(vector[i]);
  return result;
}
Json::Value toJsonArray(const Vector4f& vector) {
  Json::Value result(Json::arrayValue);
  for (int i = 0; i < 4; ++i) result.append(static_cast<double>(vector[i]));
  return result;
}
Json::Value toJsonArray(const Matrix4f& matrix) {
  Json::Value result(Json::arrayValue);
  // A flat list of sixteen numbers in the order of the matrix's linear index, without nested rows.
  for (std::size_t i = 0; i < 16; ++i) result.append(static_cast<double>(matrix[i]));
  return result;
}
Json::Value toJsonArray(const Matrix4d& matrix) {
  Json::Value result(Json::arrayValue);
  for (std::size_t i = 0; i < 16; ++i) result.append(matrix[i]);
  return result;
}
// Wraps the value as the single element of a new array, even if it is an array itself: [1, 2]
// becomes [[1, 2]].
Json::Value toJsonArray(const Json::Value& value) {
  Json::Value result(Json::arrayValue);
  result.append(value);
  return result;
}

namespace {
// withW makes the loop read a fourth component, so it may be true only for a four-element vector.
template <typename V>
Json::Value xyz(const V& vector, bool withW) {
  Json::Value result(Json::objectValue);
  const char* names[] = {"x", "y", "z", "w"};
  for (int i = 0; i < (withW ? 4 : 3); ++i) {
    // Integer vectors stay integers in the JSON, so that getOrThrow<Vector3i> and other integer
    // readers see whole numbers.
    if constexpr (std::is_same_v<V, Vector3i>)
      result[names[i]] = vector[i];
    else
      result[names[i]] = static_cast<double>(vector[i]);
  }
  return result;
}
}  // namespace

Json::Value toJsonObject(const Vector3i& vector) { return xyz(vector, false); }
Json::Value toJsonObject(const Vector3f& vector) { return xyz(vector, false); }
Json::Value toJsonObject(const Vector3d& vector) { return xyz(vector, false); }
Json::Value toJsonObject(const Vector4f& vector) { return xyz(vector, true); }

// The corners are written as given; nothing checks that min lies below max.
Json::Value boundingBoxToJson(float minX, float minY, float minZ, float maxX, float maxY, float maxZ) {
  Json::Value result(Json::objectValue);
  result["min"] = toJsonArray(Vector3f(minX, minY, minZ));
  result["max"] = toJsonArray(Vector3f(maxX, maxY, maxZ));
  return result;
}

// ---- units ----

const std::map<std::string, float>& metricFactors() {
  // Millimetres per unit, so multiplying a length by the factor gives millimetres: 2 in is 2 ·
  // 25.4 = 50.8 mm. Names are matched exactly, including case.
  static const std::map<std::string, float> factors = {
      {"mm", 1.0f},      {"cm", 10.0f},       {"dm", 100.0f},       {"m", 1000.0f},
      {"km", 1000000.0f}, {"in", 25.4f},      {"ft", 304.8f},       {"yd", 914.4f},
      {"ch", 20116.8f},  {"fur", 201168.0f},  {"ml", 1609344.0f},
  };
  return factors;
}

namespace {

void warnDefaultUsed(const std::string& key) {
  KRV_LOG(KRV::LOG_WARNING, kSource,
          "Parameter %s was specified but could not be parsed. The default value of the parameter was used.       "
          "      In future releases this will be deprecated and an error will be thrown instead.",
          key.c_str());
}

}  // namespace

template <>
std::string getOrDefaultWithWarning<std::string>(const Json::Value& params, const std::string& key,
                                                 const std::string& defaultValue) {
  // The library's own error for a container that is no object.
  const Json::Value& value = params[key];
  if (value.isNull()) return defaultValue;
  try {
    // Scalars and arrays convert to text, so the default with a warning is reached for an object.
    // The warning tells the user that a given value was not used, unlike the silent default for
    // null.
    return getConvertedOrThrow<std::string>(value);
  } catch (const JsonParsingException&) {
    warnDefaultUsed(key);
    return defaultValue;
  }
}

// The boolean conversion can also leak the exceptions of std::stoi, so they are caught here
// besides JsonParsingException. A value of "yes" therefore gives the default and a warning, while
// "true" or 1 is converted.
template <>
bool getOrDefaultWithWarning<bool>(const Json::Value& params, const std::string& key, const bool& defaultValue) {
  const Json::Value& value = params[key];
  if (value.isNull()) return defaultValue;
  try {
    return getConvertedOrThrow<bool>(value);
  } catch (const JsonParsingException&) {
    warnDefaultUsed(key);
    return defaultValue;
  } catch (const std::invalid_argument&) {
    // A string that is no boolean word and no number ("", "on").
    warnDefaultUsed(key);
    return defaultValue;
  } catch (const std::out_of_range&) {
    // A number text beyond the int range.
    warnDefaultUsed(key);
    return defaultValue;
  }
}

// Returns the factor for the unit named by "metric", falling back to the default when it is null,
// unconvertible or unknown. The number 1000 is turned into the text "1000", matches no unit name
// and so also gives the default.
float getMetric(const Json::Value& params, float defaultFactor) {
  const Json::Value& value = KRV::Parameter::Detail::member(params, "metric");
  if (value.isNull()) return defaultFactor;
  std::string name;
  try {
    name = getConvertedOrThrow<std::string>(value);
  } catch (const JsonParsingException&) {
    KRV_LOG(KRV::LOG_WARNING, kSource,
            "Parameter 'metric' was specified but could not be parsed. The default value of the parameter was used. "
            "In future releases this will be deprecated and an error will be thrown instead.");
    return defaultFactor;
  }
  const auto it = metricFactors().find(name);
  if (it == metricFactors().end()) {
    KRV_LOG(KRV::LOG_WARNING, kSource,
            "Parameter \"metric\" was specified but it's value \"%s\" is not a known tracking metric. The default "
            "value of the parameter was used. In a future release an error will be thrown instead.\n",
            name.c_str());
    return defaultFactor;
  }
  return it->second;
}

// Inverse of the metricFactors lookup; a factor that matches no entry throws std::out_of_range.
std::string metricName(float factor) {
  for (const auto& [name, value] : metricFactors())
    if (std::fabs(value - factor) <= 1e-5f) return name;
  throw std::out_of_range(std::to_string(factor) + " is no supported metric");
}

// ---- documents ----

bool parseText(const char* begin, const char* end, Json::Value& out, std::string& errors) {
  // newCharReader hands over ownership of a raw pointer, which the unique_ptr releases on every
  // way out, including the exception.
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  try {
    return reader->parse(begin, end, &out, &errors);
  } catch (const Json::Exception& e) {  // nesting deeper than the reader's limit
    // Turns the exception into the same false and error text as a syntax error, so callers have a
    // single failure path to handle.
    errors = e.what();
    return false;
  }
}

// Throwing counterpart of parseText, for callers that have no use for an error text of their own.
Json::Value parse(const std::string& text) {
  Json::Value result;
  std::string errors;
  if (!parseText(text.data(), text.data() + text.size(), result, errors)) throw Json::RuntimeError(errors);
  return result;
}

// Adds the members of source to target, descending where both sides hold an object. Merging {"a":
// {"y": 2}, "b": 3} into {"a": {"x": 1}, "b": null} gives {"a": {"x": 1, "y": 2}, "b": 3}. A
// non-null value is not overwritten, not even by an equal one: that throws. Members merged before
// the throw remain in target, so a caller that needs all or nothing should merge into a copy.
void mergeObjects(Json::Value& target, const Json::Value& source) {
  for (const std::string& name : source.getMemberNames()) {
    const Json::Value& from = source[name];
    // Asked first because the non-const operator[] inserts a null member for an unknown name; the
    // tests below therefore index target only when the name is present.
    const bool present = target.isMember(name);
    if (present && target[name].isObject() && from.isObject()) {
      mergeObjects(target[name], from);
    } else if (present && target[name].isObject()) {
      throw KRV::InternalError(name + " is already defined as an object");
    } else if (present && !target[name].isNull()) {
      const Json::Value& existing = target[name];
      // asString raises an error for arrays, so an existing array is written out as JSON text for
      // the message.
      const std::string text = existing.isConvertibleTo(Json::stringValue) ? existing.asString()
                                                                           : Json::FastWriter().write(existing);
      throw KRV::InternalError(name + " is already defined in the given jsonObject with value " + text);
    } else {
      target[name] = from;
    }
  }
}

// Returns the members of a that b lacks or holds with another value, keeping the values of a. It
// is one-sided: members found only in b do not appear. Comparing {"o": {"p": 1, "q": 2}} with
// {"o": {"p": 1, "q": 3}, "z": 5} gives {"o": {"q": 2}}.
Json::Value differences(const Json::Value& a, const Json::Value& b) {
  Json::Value result(Json::objectValue);
  if (!a.isObject()) return result;
  static const Json::Value null;
  for (const std::string& name : a.getMemberNames()) {
    const Json::Value& left = a[name];
    // A missing member is compared as null, so a null in a counts as equal to an absent member in
    // b.
    const Json::Value& right = b.isObject() && b.isMember(name) ? b[name] : null;
    if (left.isObject() && right.isObject()) {
      Json::Value inner = differences(left, right);
      // Objects without differences are left out, so an empty result means that nothing in a
      // differs.
      if (!inner.empty()) result[name] = inner;
    } else if (left != right) {
      // Arrays are compared and reported whole, not element by element.
      result[name] = left;
    }
  }
  return result;
}

}  // namespace JsonUtils
