/*
 * Checks the JSON form of model properties in both directions and the rule that decides whether an
 * update counts as a change. Parsing yields either strict properties with a mandatory name or
 * updates whose absent keys stay unset. Writing emits set fields, and applying an update compares
 * it with the current properties and calls a reloader when the URI differs. The tests work on
 * literal JSON and a counting reloader, so no model file is read.
 */
#include <gtest/gtest.h>

#include "ARE/KRVModelProperties.h"
#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"

namespace {

Json::Value parse(const std::string& text) { return JsonUtils::parse(text); }

std::vector<double> numbers(const Json::Value& array) {
  std::vector<double> result;
  for (const Json::Value& v : array) result.push_back(v.asDouble());
  return result;
}

// Only ParameterException is turned into text; another exception type passes through and fails the
// test. The fallback text makes a missing exception show up as a readable mismatch.
template <class F>
std::string propertiesMessageOf(F&& f) {
  try {
    f();
  } catch (const KRV::ParameterException& e) {
    return e.message;
  }
  return "no exception";
}

TEST(ModelProperties, ReadsEveryKeyAndConvertsBools) {
  KRV::InitIssueList issues;
  KRV::NamedModelProperties p = KRV::parseNamedModelPropertiesStrict(
      parse(R"({"name": "a", "uri": "file:/m.obj", "enabled": 1, "occluder": "true", "ignoreForZooming": false,
                "useLines": true, "transform": {"t": [1, 2, 3], "r": {"x": 0, "y": 0, "z": 1, "w": 0},
                "s": {"x": 2, "y": 2, "z": 2}}})"),
      issues);
  EXPECT_EQ(p.name, "a");
  EXPECT_EQ(*p.uri, "file:/m.obj");
  EXPECT_TRUE(*p.enabled);
  EXPECT_TRUE(*p.occluder);
  EXPECT_FALSE(*p.ignoreForZooming);
  EXPECT_TRUE(*p.useLines);
  EXPECT_EQ(*p.transform.t, Eigen::Vector3f(1, 2, 3));
  EXPECT_EQ(p.transform.r->z(), 1.0f);
  EXPECT_EQ(*p.transform.s, Eigen::Vector3f(2, 2, 2));
  EXPECT_TRUE(issues.empty());

  // An explicit null counts as an absent key, at the top level and inside the transform, and is no
  // type error.
  KRV::ModelPropertiesUpdate empty = KRV::parseModelPropertiesUpdate(parse(R"({"uri": null, "transform": {"r": null}})"), issues);
  EXPECT_FALSE(empty.uri);
  EXPECT_FALSE(empty.transform.r);
}

TEST(ModelProperties, TypeErrorsNameKeyAndType) {
  KRV::InitIssueList issues;
  // The messages name the innermost key alone, "t" and not "transform.t". Strings are accepted for
  // booleans only if they convert, so "a" is refused.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"enabled": [1]})", "Parameter \"enabled\" must have type: Boolean"},
      {R"({"useLines": "a"})", "Parameter \"useLines\" must have type: Boolean"},
      {R"({"transform": {"t": "x"}})", "Parameter \"t\" must have type: [x, y, z]"},
      {R"({"transform": {"r": [1, 2]}})", "Parameter \"r\" must have type: [x, y, z, w]"},
      {R"({"transform": 3})", "Parameter \"transform\" must have type: Object"},
      {R"({"uri": {}})", "Parameter \"uri\" must have type: String"},
  };
  for (const auto& [json, message] : cases) {
    const char* const text = json;  // a lambda may not capture a structured binding in clang 14
    EXPECT_EQ(propertiesMessageOf([&] { KRV::parseModelPropertiesUpdate(parse(text), issues); }), message) << json;
  }
  EXPECT_EQ(propertiesMessageOf([&] { KRV::parseNamedModelPropertiesStrict(parse(R"({"name": 5})"), issues); }),
            "Parameter \"name\" must have type: String");
  // In strict parsing a missing name gives the same message as one of the wrong type. The lenient
  // parser below leaves it unset.
  EXPECT_EQ(propertiesMessageOf([&] { KRV::parseNamedModelPropertiesStrict(parse("{}"), issues); }),
            "Parameter \"name\" must have type: String");
  EXPECT_FALSE(KRV::parseNamedModelProperties(parse("{}"), issues).name);
}

TEST(ModelProperties, DeprecatedRotationKey) {
  KRV::InitIssueList issues;
  // With both keys present, "q" wins: its array ends in w = 1, whereas "r" would give w = 0. The
  // load goes on and one issue records the pair.
  KRV::ModelTransformUpdate update = KRV::parseModelTransformUpdate(parse(R"({"q": [0, 0, 0, 1], "r": [1, 0, 0, 0]})"), issues);
  ASSERT_TRUE(update.r);
  EXPECT_EQ(update.r->w(), 1.0f);
  ASSERT_EQ(issues.issues().size(), 1u);
  EXPECT_EQ(issues.issues()[0].getCode(), 20);
  EXPECT_EQ(issues.issues()[0].getInfo(), "q-r");
  EXPECT_EQ(issues.issues()[0].getMessage(), "");
}

TEST(ModelProperties, WriterForms) {
  KRV::ModelProperties full;
  full.uri = "file:/m.obj";
  const Json::Value written = KRV::writeModelProperties(full);
  // A full set of properties writes its defaults too, here enabled, the identity rotation and unit
  // scale.
  EXPECT_EQ(written.getMemberNames().size(), 6u);
  EXPECT_TRUE(written["enabled"].asBool());
  EXPECT_EQ(written["transform"]["r"]["w"].asFloat(), 1.0f);
  EXPECT_EQ(written["transform"]["s"]["y"].asFloat(), 1.0f);

  KRV::NamedModelPropertiesUpdate update;
  update.occluder = false;
  // Only the field that was set may appear, even though its value is false.
  EXPECT_EQ(KRV::writeNamedModelPropertiesUpdate(update).toStyledString(), parse(R"({"occluder": false})").toStyledString());
  update.name = "n";
  // Eigen's constructor takes w first, so this is the identity; the JSON array puts w last, hence
  // [0, 0, 0, 1] below.
  update.transform.r = Eigen::Quaternionf(1, 0, 0, 0);
  update.transform.t = Eigen::Vector3f(1, 2, 3);
  const Json::Value out = KRV::writeNamedModelPropertiesUpdate(update);
  EXPECT_EQ(out["name"].asString(), "n");
  EXPECT_EQ(numbers(out["transform"]["t"]), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(numbers(out["transform"]["r"]), (std::vector<double>{0, 0, 0, 1}));
  EXPECT_FALSE(out["transform"].isMember("s"));
  // An update without any transform part is written as null, not as an empty object.
  EXPECT_TRUE(KRV::writeModelTransformUpdate({}).isNull());

  // Read back what was written.
  KRV::InitIssueList issues;
  KRV::NamedModelProperties back = KRV::parseNamedModelPropertiesStrict(out, issues);
  EXPECT_EQ(back.name, "n");
  EXPECT_EQ(*back.transform.t, Eigen::Vector3f(1, 2, 3));
}

// The steps share `p`, so each result depends on those before it.
TEST(ModelProperties, ChangeRule) {
  KRV::InitIssueList issues;
  int reloads = 0;
  KRV::ModelReloader reload = [&](const std::string& uri, KRV::InitIssueList&) {
    // Counted before the throw, so failed attempts would be included as well.
    ++reloads;
    if (uri == "bad") throw std::runtime_error("cannot load");
    ARE::Model model;
    model.addChild(std::make_shared<ARE::Mesh>());
    model.scale = {3, 3, 3};
    return model;
  };
  KRV::ModelProperties p;
  p.uri = "a";
  auto apply = [&](const char* json) {
    return KRV::applyModelPropertiesUpdate(KRV::parseModelPropertiesUpdate(parse(json), issues), p, reload, issues);
  };
  // The value is stored, yet the result is false: this flag alone does not count as a change.
  EXPECT_FALSE(apply(R"({"ignoreForZooming": true})"));
  EXPECT_TRUE(p.ignoreForZooming);
  EXPECT_FALSE(apply(R"({"enabled": true, "occluder": false, "useLines": false, "uri": "a"})"));
  EXPECT_TRUE(apply(R"({"useLines": true})"));
  // Translation and scale equal to the current ones are no change, but a rotation counts whenever
  // it is given, even the identity on the next line.
  EXPECT_FALSE(apply(R"({"transform": {"t": [0, 0, 0], "s": [1, 1, 1]}})"));
  EXPECT_TRUE(apply(R"({"transform": {"r": [0, 0, 0, 1]}})"));
  EXPECT_TRUE(apply(R"({"transform": {"t": [0, 0, 1]}})"));
  EXPECT_EQ(reloads, 0);
  EXPECT_TRUE(apply(R"({"uri": "b"})"));
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(p.model.children.size(), 1u);
  EXPECT_EQ(p.model.scale, Eigen::Vector3f(3, 3, 3));
  EXPECT_THROW(apply(R"({"uri": "bad", "enabled": false})"), std::runtime_error);
  // The new URI is stored before the reload, so it stays after the exception, while "enabled" is
  // applied later and keeps its old value.
  EXPECT_EQ(p.uri, "bad");
  EXPECT_TRUE(p.enabled);
}

}  // namespace
