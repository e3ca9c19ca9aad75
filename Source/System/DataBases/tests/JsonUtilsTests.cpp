/*
 * Checks how JSON values become native values and how poses, boxes, matrices and camera intrinsics
 * are written back. Lenient reads (getConvertedOrThrow) accept near misses and may log a warning,
 * while strict reads (getOrThrow) refuse them with an exception. The KRV::Parameter functions look
 * a key up in an object and report failures as parameter exceptions that name the key. Where
 * warnings matter, a LogCapture is created before the call and its lines are compared afterwards,
 * so its scope decides which messages a check sees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include <json/writer.h>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVJsonUtils.h"
#include "DataBases/Camera/KRVLensDistortionPerspective.h"
#include "Base/KRVLog.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace JsonUtils;

namespace {

using KRV::Testing::LogCapture;

// Malformed text throws here, so a typing error in a test's JSON surfaces as a parser exception
// rather than as a failed conversion.
Json::Value json(const std::string& text) { return JsonUtils::parse(text); }

// Builds the full expected warning. styledValue must end with a line break, since the value is
// logged in its styled form, as in "3.7\n".
std::string conversionWarning(const std::string& styledValue, const char* expected, const char* received) {
  return "WARNING: '" + styledValue + "': Automatic conversion performed: " + expected + " expected but " + received +
         " received. Automatic conversion of those types will be discontinued with a future release.\n";
}

}  // namespace

TEST(JsonUtilsLenient, IntConversions) {
  struct Case {
    std::string value;
    int expected;
    std::string warning;
  };
  // 3.0 is integral and passes silently, while 3.7 is cut to 3 with a warning. A string needs just
  // leading digits, so "12abc" gives 12.
  const std::vector<Case> cases = {
      {"3.0", 3, ""},
      {"3", 3, ""},
      {"-2147483648", INT32_MIN, ""},
      {"3.7", 3, conversionWarning("3.7\n", "Int32", "Float")},
      {"\"12abc\"", 12, conversionWarning("\"12abc\"\n", "Int32", "String")},
      {"true", 1, conversionWarning("true\n", "Int32", "Boolean")},
  };
  for (const Case& c : cases) {
    // A new capture per case keeps the warnings of earlier cases out of the exact comparison
    // below.
    LogCapture log;
    EXPECT_EQ(getConvertedOrThrow<int>(json(c.value)), c.expected) << c.value;
    EXPECT_EQ(log.lines, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning})
        << c.value;
  }
  for (const char* bad : {"null", "[1]", "{}"}) EXPECT_THROW(getConvertedOrThrow<int>(json(bad)), JsonParsingWrongType);
  LogCapture quiet;
  // Text without leading digits raises a standard exception, not the JSON one used for null,
  // arrays and objects. Callers need to handle both.
  EXPECT_THROW(getConvertedOrThrow<int>(json("\"abc\"")), std::invalid_argument);
}

TEST(JsonUtilsLenient, BoolStringAndDoubleConversions) {
  LogCapture log;
  struct Case {
    const char* value;
    bool expected;
  };
  // Words match in any letter case. Numeric text counts by its value, so "00" is false and "2" is
  // true; the number 0.5 gives false although it is not zero.
  for (const Case& c : std::vector<Case>{{"\"TRUE\"", true}, {"\"false\"", false}, {"\"0\"", false},
                                         {"\"00\"", false}, {"\"2\"", true}, {"0.5", false}, {"true", true}})
    EXPECT_EQ(getConvertedOrThrow<bool>(json(c.value)), c.expected) << c.value;
  try {
    getConvertedOrThrow<bool>(json("\"\""));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "String is empty");
  }
  EXPECT_THROW(getConvertedOrThrow<bool>(json("[]")), JsonParsingWrongType);

  // Drops the warnings of the bool conversions above, so the checks below see just those of the
  // string conversions.
  log.lines.clear();
  // An array becomes its styled text without a warning, whereas an object is refused.
  EXPECT_EQ(getConvertedOrThrow<std::string>(json("[1, 2]")), "[ 1, 2 ]\n");
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(getConvertedOrThrow<std::string>(json("7")), "7");
  EXPECT_EQ(getConvertedOrThrow<std::string>(json("false")), "false");
  // One warning each for the number 7 and for false.
  EXPECT_EQ(log.lines.size(), 2u);
  EXPECT_THROW(getConvertedOrThrow<std::string>(json("{}")), JsonParsingWrongType);

  EXPECT_EQ(getConvertedOrThrow<double>(json("\"2.5\"")), 2.5);
  EXPECT_EQ(getConvertedOrThrow<float>(json("0.25")), 0.25f);
  EXPECT_THROW(getConvertedOrThrow<double>(json("null")), JsonParsingWrongType);
}

TEST(JsonUtilsLenient, VectorsQuaternionsAndArrays) {
  LogCapture log;
  // The fourth element is ignored with a warning; too few elements are an error.
  const Vector3d v = getConvertedOrThrow<Vector3d>(json("[1, 2, 3, 4]"));
  EXPECT_EQ(v[2], 3);
  ASSERT_EQ(log.lines.size(), 1u);
  // The long runs of spaces belong to the message, and the comparison is exact.
  EXPECT_EQ(log.lines[0],
            "WARNING: Elements ignored while parsing json to 3 dimensional vector:                     The given json "
            "value has size 4 but only three elements are required.                     This warning will turn into "
            "an error with a future release.");
  EXPECT_EQ(getConvertedOrThrow<Vector3f>(json("{\"x\": 1, \"y\": 2, \"z\": 3}"))[1], 2.0f);
  EXPECT_THROW(getConvertedOrThrow<Vector3d>(json("[1, 2]")), JsonParsingWrongType);
  // Three members are not enough: the names must be x, y and z.
  EXPECT_THROW(getConvertedOrThrow<Vector3d>(json("{\"x\": 1, \"y\": 2, \"q\": 3}")), JsonParsingWrongType);

  // JSON order is x, y, z, w, while the constructor takes w first. The double version is
  // normalised, so w = 2 becomes 1.
  const Quaterniond q = getConvertedOrThrow<Quaterniond>(json("[0, 0, 0, 2]"));
  EXPECT_EQ(q, Quaterniond(1, 0, 0, 0));
  // 0.6 and 0.8 already form a unit quaternion, so normalising leaves x at 0.8.
  const Quaterniond o = getConvertedOrThrow<Quaterniond>(json("{\"w\": 0.6, \"x\": 0.8, \"y\": 0, \"z\": 0}"));
  EXPECT_DOUBLE_EQ(o.x, 0.8);
  const Quaternionf f = getConvertedOrThrow<Quaternionf>(json("[0, 0, 0, 2]"));
  EXPECT_EQ(f.w(), 2.0f);  // not normalised

  // Elements are converted by the lenient rules, so 2.5 becomes 2.
  EXPECT_EQ(getConvertedOrThrow<std::vector<int>>(json("[1, 2.5]")), (std::vector<int>{1, 2}));
  // Inside an array, unreadable text raises the JSON exception, unlike the single "abc" above.
  EXPECT_THROW(getConvertedOrThrow<std::vector<int>>(json("[1, \"a\"]")), JsonParsingWrongType);
  EXPECT_THROW(getConvertedOrThrow<std::vector<int>>(json("{}")), JsonParsingNotArray);
  // A string is parsed as JSON text first. If that fails, the caller sees "not an array" instead
  // of a parser error.
  EXPECT_THROW(getConvertedOrThrow<std::vector<int>>(json("\"[1,\"")), JsonParsingNotArray);
  // A text nested beyond the reader's depth limit, where the reader throws.
  EXPECT_THROW(getConvertedOrThrow<std::vector<int>>(Json::Value(std::string(5000, '['))), JsonParsingNotArray);
  // The embedded text may contain comments.
  EXPECT_EQ(getConvertedOrThrow<std::vector<float>>(json("\"[0.5, /* c */ 1]\"")), (std::vector<float>{0.5f, 1.f}));
  EXPECT_EQ(getConvertedOrThrow<std::vector<Json::Value>>(json("[{}, 1]")).size(), 2u);
}

TEST(JsonUtilsStrict, Ranges) {
  // One above the largest 32-bit int; the next line takes the largest itself.
  EXPECT_THROW(getOrThrow<int>(json("2147483648")), JsonParsingWrongType);
  EXPECT_EQ(getOrThrow<int>(json("2147483647")), 2147483647);
  // Strict reading goes by value, not by spelling: 4.0 is integral and accepted, 4.5 is not.
  EXPECT_EQ(getOrThrow<int>(json("4.0")), 4);
  EXPECT_THROW(getOrThrow<int>(json("4.5")), JsonParsingWrongType);
  EXPECT_THROW(getOrThrow<int>(json("\"4\"")), JsonParsingWrongType);
  EXPECT_THROW(getOrThrow<unsigned int>(json("-1")), JsonParsingWrongType);
  EXPECT_EQ(getOrThrow<unsigned int>(json("4294967295")), 4294967295u);
  // The target has 64 bits, yet the limit stays at 32: 4294967296 is 2^32 and is refused.
  EXPECT_THROW(getOrThrow<unsigned long long>(json("4294967296")), JsonParsingWrongType);
  EXPECT_EQ(getOrThrow<long long>(json("-5")), -5);
  EXPECT_THROW(getOrThrow<bool>(json("1")), JsonParsingWrongType);
  EXPECT_THROW(getOrThrow<std::string>(json("1")), JsonParsingWrongType);
  EXPECT_THROW(getOrThrow<Json::Value>(json("[]")), JsonParsingWrongType);
  EXPECT_EQ(getOrThrow<Vector3i>(json("{\"x\": 1, \"y\": 2, \"z\": 3}"))[2], 3);
  EXPECT_THROW(getOrThrow<Vector3i>(json("[1, 2, 3.5]")), JsonParsingWrongType);
  // A surplus element is an error here, where the lenient read would ignore it with a warning.
  EXPECT_THROW(getOrThrow<Vector3d>(json("[1, 2, 3, 4]")), JsonParsingWrongType);
  EXPECT_THROW(getOrThrow<Vector3f>(json("{\"x\": 1, \"y\": 2, \"q\": 3}")), JsonParsingWrongType);
  // Strict reads normalise double quaternions too: w = 3 becomes 1.
  EXPECT_EQ(getOrThrow<Quaterniond>(json("[0, 0, 0, 3]")), Quaterniond(1, 0, 0, 0));
  EXPECT_THROW(getOrThrow<Quaternionf>(json("[0, 0, 0, 1, 0]")), JsonParsingWrongType);
}

TEST(JsonUtilsParameters, GettersTurnFailuresIntoParameterExceptions) {
  const Json::Value params = json("{\"a\": \"x\", \"list\": [1, \"b\"], \"obj\": {}, \"empty\": [], \"n\": 4}");
  try {
    KRV::Parameter::getOrThrow<int>(params, "missing");
    FAIL();
  } catch (const KRV::ParameterWrongType<int>& e) {
    // A missing key is treated as null, so the message speaks of the type and not of the absence.
    EXPECT_STREQ(e.what(), "Parameter \"missing\" must have type: Int32");
    EXPECT_TRUE(e.value.isNull());
  }
  // The default applies because the key is missing; a present value wins, as the next line shows.
  EXPECT_EQ(KRV::Parameter::getOrDefault<int>(params, "missing", 9), 9);
  EXPECT_EQ(KRV::Parameter::getOrDefault<int>(params, "n", 9), 4);
  // Unsigned members take only non-negative integers that fit 32 bits.
  EXPECT_EQ(KRV::Parameter::getOrDefault<unsigned int>(params, "n", 9u), 4u);
  EXPECT_EQ(KRV::Parameter::getOrDefault<unsigned int>(params, "missing", 9u), 9u);
  // A present but unsuitable value throws instead of falling back to the default 9. 4294967296 is
  // one past the 32-bit range.
  for (const char* bad : {"-1", "4294967296", "2.5", "\"4\"", "true", "[1]"}) {
    try {
      KRV::Parameter::getOrDefault<unsigned int>(json(std::string("{\"u\": ") + bad + "}"), "u", 9u);
      // ADD_FAILURE does not leave the test, so the remaining values are still tried.
      ADD_FAILURE() << bad;
    } catch (const KRV::ParameterWrongType<unsigned int>& e) {
      EXPECT_STREQ(e.what(), "Parameter \"u\" must have type: UInt32") << bad;
    }
  }
  EXPECT_EQ(KRV::Parameter::getOrDefault<unsigned int>(json("{\"u\": 4294967295}"), "u", 9u), 4294967295u);
  // The strict getter does not turn the number 4 into text.
  EXPECT_THROW(KRV::Parameter::getStrictOrThrow<std::string>(params, "n"), KRV::ParameterWrongType<std::string>);
  EXPECT_TRUE(KRV::Parameter::getOrThrow<Json::Value>(params, "obj").isObject());
  // The array itself is fine, but "b" cannot become an int, which has its own exception type. A
  // value that is no array gives a different one.
  EXPECT_THROW(KRV::Parameter::getArrayOrThrow<int>(params, "list"), KRV::ParameterArrayElementInvalid<int>);
  EXPECT_THROW(KRV::Parameter::getArrayOrThrow<int>(params, "obj"), KRV::ParameterArrayNotIterable);
  EXPECT_THROW(KRV::Parameter::checkArray(params, "n"), KRV::ParameterArrayNotIterable);
  try {
    KRV::Parameter::checkNonEmptyArray(params, "empty");
    FAIL();
  } catch (const KRV::ParameterArrayEmpty& e) {
    EXPECT_STREQ(e.what(), "Parameter \"empty\" must be a non-empty json array but was empty");
  }
  try {
    // One element is too few for a rotation. The message shows the expected form, with w last.
    getRotationOrThrow(json("{\"r\": [1]}"), "r");
    FAIL();
  } catch (const KRV::ParameterWrongType<Quaterniond>& e) {
    EXPECT_STREQ(e.what(), "Parameter \"r\" must have type: [x, y, z, w]");
  }
}

TEST(JsonUtilsRange, DefaultsAndWarnings) {
  struct Case {
    const char* params;
    int expected;
    std::string warning;
  };
  // A missing key and null give the default silently. An out-of-range value is not clamped: 11
  // yields the default 5, not the nearest limit 10.
  const std::vector<Case> cases = {
      {"{}", 5, ""},
      {"{\"k\": null}", 5, ""},
      {"{\"k\": 7}", 7, ""},
      {"{\"k\": 11}", 5,
       "WARNING: Value 11 out of range [0, 10] for k. Using default value 5 instead. This behaviour will be "
       "discontinued in a future release.\n"},
      {"{\"k\": [1]}", 5,
       "WARNING: Could not convert k to int. Will use default value 5 instead. This behaviour will be discontinued "
       "in a future release."},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(getConvertedInRange(json(c.params), "k", 5, 0, 10), c.expected) << c.params;
    EXPECT_EQ(log.lines, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
  }
  try {
    // The default is checked against the range even though the key is missing, so a bad call fails
    // whatever the JSON holds.
    getConvertedInRange(json("{}"), "k", 11, 0, 10);
    FAIL();
  } catch (const KRV::InternalError& e) {
    EXPECT_STREQ(e.what(), "default value (11) is out of range [0, 10]");
  }
  try {
    getConvertedInRange(json("{}"), "k", 2.0, 0.0, 1.0);
    FAIL();
  } catch (const KRV::InternalError& e) {
    // Doubles appear with six decimals in this message.
    EXPECT_STREQ(e.what(), "default value (2.000000) is out of range [0.000000, 1.000000]");
  }
  LogCapture log;
  // 1.5 lies above the limit 1.0, so the default 0.5 comes back with one warning.
  EXPECT_EQ(getConvertedInRange(json("{\"k\": 1.5}"), "k", 0.5, 0.0, 1.0), 0.5);
  EXPECT_EQ(log.lines.size(), 1u);
  // Conversion errors other than the JSON parsing ones reach the caller.
  for (const char* params : {"{\"k\": 1e308}", "{\"k\": \"abc\"}", "{\"k\": \"99999999999\"}"})
    EXPECT_ANY_THROW(getConvertedInRange(json(params), "k", 5, 0, 10)) << params;
  EXPECT_ANY_THROW(getConvertedInRange(json("{\"k\": \"abc\"}"), "k", 0.5, 0.0, 1.0));
}

TEST(JsonUtilsPose, ReadAndWrite) {
  KRV::InitIssueList issues;
  // The rotation may be given as "q" instead of "r", but that is recorded as an issue. Without a
  // "valid" member the pose counts as valid.
  const KRV::EuclideanTransform withQ = poseFromJson(json("{\"t\": [1, 2, 3], \"q\": [0, 0, 0, 1]}"), issues);
  ASSERT_EQ(issues.issues().size(), 1u);
  EXPECT_EQ(issues.issues()[0].getCode(), 20);
  EXPECT_EQ(issues.issues()[0].getInfo(), "q-r");
  EXPECT_TRUE(withQ.isValid());
  EXPECT_EQ(withQ.getTranslation()[1], 2);

  KRV::InitIssueList none;
  const KRV::EuclideanTransform pose =
      poseFromJson(json("{\"t\": [1, 2, 3], \"r\": [0, 0, 0, 1], \"valid\": false}"), none);
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(pose.isValid());
  // Members come out sorted by name, whatever order they were read in.
  EXPECT_EQ(Json::FastWriter().write(poseWithValidityToJson(pose)), "{\"r\":[0.0,0.0,0.0,1.0],\"t\":[1.0,2.0,3.0],\"valid\":false}\n");
  // The translation has no default, so leaving it out is an error.
  EXPECT_THROW(poseFromJson(json("{\"r\": [0, 0, 0, 1]}"), none), KRV::ParameterWrongType<Vector3d>);
  // Rotations whose norm is zero, overflows or is denormal are refused; a
  // sound one is normalised, however large.
  for (const char* r : {"[0, 0, 0, 0]", "[1e308, 1e308, 1e308, 1e308]", "[1e-320, 0, 0, 0]",
                        R"({"x": 0, "y": 0, "z": 0, "w": 0})"})
    EXPECT_THROW(poseFromJson(json(std::string(R"({"t": [1, 2, 3], "r": )") + r + "}"), none),
                 KRV::ParameterException)
        << r;
  // 1e200 squared exceeds the double limit of about 1.8e308, so a norm taken from plain squares
  // would be infinite. The norm itself, about 1.4e200, fits, and both parts become 1/sqrt(2).
  const KRV::EuclideanTransform large = poseFromJson(json(R"({"t": [1, 2, 3], "r": [1e200, 0, 0, 1e200]})"), none);
  EXPECT_NEAR(large.getRotation().x, std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(large.getRotation().w, std::sqrt(0.5), 1e-15);
}

TEST(JsonUtilsForms, MatricesVectorsAndBoxes) {
  Json::Value array(Json::arrayValue);
  for (int i = 0; i < 16; ++i) array.append(i);
  // With 0 the array is read row by row, so element 1 lands in row 0, column 1, and element 4
  // starts row 1.
  const Matrix4d m = matrix4FromJson(array, 0);
  EXPECT_EQ(m(0, 1), 1);
  EXPECT_EQ(m(1, 0), 4);
  // With 1 it is read column by column, which gives the transposed matrix: element 1 now lands in
  // row 1, column 0.
  const Matrix4d t = matrix4FromJson(array, 1);
  EXPECT_EQ(t(1, 0), 1);
  EXPECT_THROW(matrix4FromJson(json("{}"), 0), JsonParsingNotArray);

  Json::FastWriter w;
  EXPECT_EQ(w.write(toJsonArray(Vector3i(1, 2, 3))), "[1,2,3]\n");
  EXPECT_EQ(w.write(toJsonArray(Vector4f(1, 2, 3, 4))), "[1.0,2.0,3.0,4.0]\n");
  EXPECT_EQ(w.write(toJsonObject(Vector3d(1, 2, 3))), "{\"x\":1.0,\"y\":2.0,\"z\":3.0}\n");
  // A plain value is wrapped into an array of one element.
  EXPECT_EQ(w.write(toJsonArray(Json::Value("a"))), "[\"a\"]\n");
  // The arguments are the three minimum coordinates, then the three maximum ones; "max" is written
  // first because members are sorted.
  EXPECT_EQ(w.write(boundingBoxToJson(0, 0, 0, 1, 2, 3)), "{\"max\":[1.0,2.0,3.0],\"min\":[0.0,0.0,0.0]}\n");
  // The matrix becomes one flat array, not four nested rows.
  EXPECT_EQ(toJsonArray(m).size(), 16u);
}

TEST(JsonUtilsMetric, UnitsByName) {
  LogCapture log;
  // The result is the length of the unit in millimetres: m gives 1000, and 25.4 is named "in"
  // below.
  EXPECT_EQ(getMetric(json("{\"metric\": \"m\"}"), 1.f), 1000.f);
  EXPECT_EQ(getMetric(json("{}"), 7.f), 7.f);
  // Unit names are case-sensitive, so "M" is unknown and the default is used.
  EXPECT_EQ(getMetric(json("{\"metric\": \"M\"}"), 1.f), 1.f);
  EXPECT_EQ(getMetric(json("{\"metric\": [1]}"), 1.f), 1.f);
  EXPECT_EQ(getMetric(json("{\"metric\": {}}"), 1.f), 1.f);
  // One warning each for "M", the array and the object; the missing key logs nothing.
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0],
            "WARNING: Parameter \"metric\" was specified but it's value \"M\" is not a known tracking metric. The "
            "default value of the parameter was used. In a future release an error will be thrown instead.\n");
  EXPECT_EQ(log.lines[2],
            "WARNING: Parameter 'metric' was specified but could not be parsed. The default value of the parameter "
            "was used. In future releases this will be deprecated and an error will be thrown instead.");
  // Floats near 1000 are about 0.00006 apart, so this literal is stored as exactly 1000.
  EXPECT_EQ(metricName(1000.000001f), "m");
  EXPECT_EQ(metricName(25.4f), "in");
  try {
    // The reverse lookup has no default: a factor without a name throws.
    metricName(2.f);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "2.000000 is no supported metric");
  }
  EXPECT_EQ(metricFactors().size(), 11u);
}

TEST(JsonUtilsDocuments, ParseMergeDifferences) {
  EXPECT_THROW(JsonUtils::parse("{\"a\": "), Json::Exception);
  // Deep nesting must end in an exception that the caller can catch, not in an exhausted stack.
  std::string deep(5000, '[');
  EXPECT_THROW(JsonUtils::parse(deep), Json::Exception);

  Json::Value target = json("{\"a\": {\"c\": 2}}");
  // Merging changes the target in place and descends into objects present on both sides, so "a"
  // gains b and keeps c.
  mergeObjects(target, json("{\"a\": {\"b\": 1}, \"d\": 4}"));
  EXPECT_EQ(target, json("{\"a\": {\"b\": 1, \"c\": 2}, \"d\": 4}"));
  struct Case {
    const char* target;
    const char* source;
    const char* message;
  };
  // A key may be shared when both sides hold objects. A plain value against an object is a
  // conflict, and the message depends on which side holds the object.
  for (const Case& c : std::vector<Case>{
           {"{\"a\": 3}", "{\"a\": {\"b\": 1}}", "a is already defined in the given jsonObject with value 3"},
           {"{\"a\": {}}", "{\"a\": 1}", "a is already defined as an object"}}) {
    Json::Value t = json(c.target);
    try {
      mergeObjects(t, json(c.source));
      FAIL();
    } catch (const KRV::InternalError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The result holds what the first document has and the second lacks or has with another value,
  // cut down to the differing nested members.
  EXPECT_EQ(differences(json("{\"a\": 1, \"b\": {\"c\": 2}}"), json("{\"a\": 1, \"b\": {\"c\": 3}}")),
            json("{\"b\": {\"c\": 2}}"));
  // Equal objects vanish from the result, and "c", present just in the second document, is not
  // reported.
  EXPECT_EQ(differences(json("{\"a\": {\"x\": 1}, \"b\": 2}"), json("{\"a\": {\"x\": 1}, \"c\": 5}")),
            json("{\"b\": 2}"));
}

TEST(JsonUtilsIntrinsics, QualityAndRoundTrip) {
  KRV::IntrinsicData intrinsics(KRV::Resolution(640, 480), 1.1, 1.4, 0.5, 0.45, 0.001);
  intrinsics.setDistortionParameters(KRV::LensDistortionPerspective(1, 2, 3, 4, 5, 6, 7, 8));
  struct Case {
    bool calibrated;
    double error;
    const char* quality;
  };
  // Without calibration the error does not matter: 0.3 fails there but is "awesome" once
  // calibrated. A tiny error such as 0.01 also counts as failed. The values are samples and do not
  // mark the exact limits between grades.
  for (const Case& c : std::vector<Case>{{false, 0.3, "failed"},
                                         {true, 0.01, "failed"},
                                         {true, 0.3, "awesome"},
                                         {true, 0.5, "fine"},
                                         {true, 1.0, "ok"},
                                         {true, 1.5, "poor"}}) {
    intrinsics.calibrated(c.calibrated);
    intrinsics.setCalibrationError(c.error);
    EXPECT_EQ(intrinsicsToJson(intrinsics)["quality"].asString(), c.quality) << c.error;
  }
  // Relies on the last case above, which leaves the data calibrated with an error of 1.5; the
  // checks after reading back expect both. Reordering the cases would break them.
  const Json::Value written = intrinsicsToJson(intrinsics);
  EXPECT_EQ(written["width"].asUInt(), 640u);
  EXPECT_EQ(written["k8"].asDouble(), 8);
  const KRV::IntrinsicData back = intrinsicsFromJson(written);
  EXPECT_TRUE(back.getCalibrated());
  EXPECT_EQ(back.getResolution(), KRV::Resolution(640, 480));
  EXPECT_EQ(back.getCyNorm(), 0.45);
  EXPECT_EQ(back.getSkewNorm(), 0.001);
  EXPECT_EQ(back.getCalibrationError(), 1.5);
  // The eighth constructor argument is written as "k8" but read through getK6, so the numbers in
  // the JSON names differ from those of the accessors.
  EXPECT_EQ(back.getDistortionParameters().getK6(), 8);

  // A null member counts as missing. The defaults are a 1x1 resolution, focal length 1, a centred
  // principal point and an error of -1.
  const KRV::IntrinsicData defaults = intrinsicsFromJson(json("{\"width\": null}"));
  EXPECT_EQ(defaults.getResolution(), KRV::Resolution(1, 1));
  EXPECT_EQ(defaults.getFxNorm(), 1.0);
  EXPECT_EQ(defaults.getCxNorm(), 0.5);
  EXPECT_EQ(defaults.getCalibrationError(), -1.0);
  // A present but negative width is refused instead of being replaced by the default.
  EXPECT_THROW(intrinsicsFromJson(json("{\"width\": -4}")), JsonParsingWrongType);
}

TEST(JsonUtilsColour, PixelRGB) {
  LogCapture log;
  // Channels are cut to whole numbers without a warning, so 0.9 becomes 0 and is not read as a
  // fraction of full brightness.
  const KRV::PixelRGB lenient = getConvertedOrThrow<KRV::PixelRGB>(json("[255, 0.9, 12]"));
  EXPECT_EQ(lenient.r, 255);
  EXPECT_EQ(lenient.g, 0);
  EXPECT_EQ(lenient.b, 12);
  EXPECT_TRUE(log.lines.empty());
  // An array given as text is parsed too, but with a warning.
  const KRV::PixelRGB fromText = getConvertedOrThrow<KRV::PixelRGB>(json("\"[1, 2, 3]\""));
  EXPECT_EQ(fromText.b, 3);
  ASSERT_EQ(log.lines.size(), 1u);
  // Searching backwards from position 0 can match at the start alone, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(log.lines[0].rfind("WARNING: '[ 1, 2, 3 ]\n': Automatic conversion performed: Object expected but String received.", 0), 0u);
  // Values outside 0 to 255 are refused, not wrapped or clamped, and exactly three numeric
  // channels are needed.
  for (const char* bad : {"[256, 0, 0]", "[-1, 0, 0]", "[1, 2]", "[1, 2, 3, 4]", "\"[1,\"", "[\"1\", 2, 3]", "{}", "[1e300, 0, 0]"})
    EXPECT_THROW(getConvertedOrThrow<KRV::PixelRGB>(json(bad)), JsonParsingWrongType) << bad;
  EXPECT_EQ(getOrThrow<KRV::PixelRGB>(json("[1, 2, 255]")).b, 255);
  // Fractions and arrays given as text, which the lenient read takes, are refused here.
  for (const char* bad : {"[1.5, 2, 3]", "[256, 0, 0]", "\"[1, 2, 3]\"", "[-1, 0, 0]"})
    EXPECT_THROW(getOrThrow<KRV::PixelRGB>(json(bad)), JsonParsingWrongType) << bad;
  try {
    KRV::Parameter::getOrThrow<KRV::PixelRGB>(json("{\"c\": 3}"), "c");
    FAIL();
  } catch (const KRV::ParameterWrongType<KRV::PixelRGB>& e) {
    EXPECT_STREQ(e.what(), "Parameter \"c\" must have type: [r, g, b]");
  }
}

TEST(JsonUtilsDefaultWithWarning, BoolFallsBackToTheDefaultOnAnyUnreadableValue) {
  // The two literals join into one message, and the run of spaces is part of it.
  const std::string fallback =
      "WARNING: Parameter k was specified but could not be parsed. The default value of the parameter was used."
      "             In future releases this will be deprecated and an error will be thrown instead.";
  // fallsBack is separate from expected because the default true also comes back, without this
  // warning, for a missing key or null.
  struct Case {
    const char* params;
    bool expected;
    bool fallsBack;
  };
  // Default true, so a false result shows the value was read.
  const std::vector<Case> cases = {
      {"{}", true, false},
      {"{\"k\": null}", true, false},
      {"{\"k\": false}", false, false},
      {"{\"k\": \"false\"}", false, false},
      {"{\"k\": 0}", false, false},
      {"{\"k\": {}}", true, true},
      {"{\"k\": [false]}", true, true},
      {"{\"k\": \"\"}", true, true},
      {"{\"k\": \"off\"}", true, true},
      {"{\"k\": \"99999999999\"}", true, true},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(getOrDefaultWithWarning<bool>(json(c.params), "k", true), c.expected) << c.params;
    // Looks at the last line because the conversion may log a warning of its own first. The
    // emptiness check must come before back(), which needs at least one line.
    const bool warned = !log.lines.empty() && log.lines.back() == fallback;
    EXPECT_EQ(warned, c.fallsBack) << c.params;
  }
}
