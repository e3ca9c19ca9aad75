// Workspace definitions: the document's error table, the samplers, rolls,
// look-at poses, learning intrinsics and the size caps.
#include <gtest/gtest.h>

#include <cmath>
#include <json/json.h>

#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TrackingFramework/PoseCalculation/WorkSpace/KRVWorkSpace.h"

using namespace KRV;
using namespace KRV::WorkSpace;
using KRV::Testing::CapturedLog;

namespace {

Json::Value json(const std::string& text) { return JsonUtils::parse(text); }

// Each side of the box is 2 long, so its diagonal is sqrt(12) = 3.4641016 and its centre is the
// origin. The tests below derive the expected radius and target from these numbers, so changing
// the box means changing them too.
const char* const kSimple =
    R"({"type":"Simple","upVector":[0,1,0],"destination":{"parameters":{"boundingBoxMin":[-1,-1,-1],"boundingBoxMax":[1,1,1]}}})";

// The definition is pasted in as raw text and becomes the only entry of the list. It must be one
// complete JSON object, because nothing is escaped or checked before the parse.
std::string document(const std::string& definition) {
  return R"({"type":"KorvelleWorkSpacesConfig","version":1,"workSpaces":[)" + definition + "]}";
}

// The info and message of the CommandInvalidParameter a parse raises.
std::pair<std::string, std::string> failure(const std::string& text) {
  // Only CommandInvalidParameter is turned into a result. An exception of another type leaves the
  // helper and fails the calling test, so a row of the error table can't pass with the wrong kind
  // of error.
  try {
    parseWorkSpacesConfig(json(text));
  } catch (const CommandInvalidParameter& e) {
    return {e.info, e.message};
  }
  // A parse that succeeds returns this text, which equals none of the expected infos, so an
  // accepted document shows up as a mismatch.
  return {"no CommandInvalidParameter", ""};
}

}  // namespace

TEST(WorkSpace, MinimalSimpleDocument) {
  const std::vector<Definition> list = parseWorkSpacesConfig(json(document(kSimple)));
  ASSERT_EQ(list.size(), 1u);
  const Definition& d = list[0];
  // The origin is held through a base type. The cast shows that a Simple definition builds a
  // Sphere, and the assertion stops the test before a null pointer is used.
  const auto* sphere = dynamic_cast<const Sphere*>(d.origin.get());
  ASSERT_NE(sphere, nullptr);
  // The pinned radius is 6e-8 smaller than the exact 2 * sqrt(3) = 3.46410161514. At a tolerance
  // of 1e-12 the exact value would fail, so the rounding inside the calculation is part of what is
  // checked.
  EXPECT_NEAR(sphere->sphereRadius, 3.4641015529632573, 1e-12);
  EXPECT_EQ(sphere->sphereSamples, 100);
  EXPECT_NEAR(sphere->sphereThetaLength, 2 * 3.141592653589793, 1e-15);
  EXPECT_NEAR(sphere->spherePhiLength, 3.141592653589793, 1e-15);
  // These are radians: 0.349 is 20 degrees of roll and 1.047 is a 60 degree field of view.
  EXPECT_NEAR(d.rollAngleRange, 0.3490658503988659, 1e-15);
  EXPECT_NEAR(d.fieldOfView, 1.0471975511965976, 1e-15);
  const std::vector<Position> targets = d.destination->getPositions();
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0], (Position{0, 0, 0}));
  // 50 positions, all at the radius, 150 poses (three rolls each).
  const std::vector<Position> cameras = d.origin->getPositions();
  ASSERT_EQ(cameras.size(), 50u);
  for (const Position& p : cameras) EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 3.4641016, 1e-6);
  EXPECT_EQ(d.getPoses().size(), 150u);
  // Half the image width over the tangent of half the field of view: 0.5 / tan(30 degrees) =
  // 0.8660254. The value is relative to the width, so it doesn't depend on the 512 passed in.
  EXPECT_NEAR(d.getIntrinsics(512).getFxNorm(), 0.8660254037844387, 1e-15);
  EXPECT_EQ(d.getIntrinsics(512).getWidth(), 512u);
}

TEST(WorkSpace, DocumentErrors) {
  struct Case {
    std::string text;
    std::string info;
  };
  // A missing key gives the same info as a wrong value, and keys and type names are case
  // sensitive: "workspaces" counts as absent and "simple" is unknown. The empty workspace objects
  // in the first rows are never reported, because the header is checked before them. Some infos
  // contain a real line break.
  const Case cases[] = {
      {R"({"type":"Other","version":1,"workSpaces":[{}]})", "type :: KorvelleWorkSpacesConfig"},
      {R"({"version":1,"workSpaces":[{}]})", "type :: KorvelleWorkSpacesConfig"},
      {R"({"type":"KorvelleWorkSpacesConfig","version":2,"workSpaces":[{}]})", "version :: 1"},
      {R"({"type":"KorvelleWorkSpacesConfig","workSpaces":[{}]})", "version :: 1"},
      {R"({"type":"KorvelleWorkSpacesConfig","version":1,"workSpaces":[]})", "workspaces :: simple|advanced|path"},
      {R"({"type":"KorvelleWorkSpacesConfig","version":1,"workspaces":[{}]})", "workspaces :: simple|advanced|path"},
      {document(R"({"type":"simple"})"), "type :: [Simple, Advanced, Path]"},
      {document(R"({"type":"Advanced","upVector":[0,1,0],"destination":{"type":"Sphere"}})"), "type :: [sphere, plane]"},
      {document(R"({"type":"Simple","upVector":[0,1]})"), "upVector :: \nArray"},
      {document(R"({"type":"Path","poses":[]})"), "poses :: \nArray"},
      {document(R"({"type":"Path","poses":{}})"), "poses :: \nArray"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.text).first, c.info) << c.text;
  EXPECT_EQ(failure(document(R"({"type":"Simple","upVector":[0,1]})")).second,
            "Parameter \"upVector\" must be a json array of size 3 but had size 2");
  // An empty pose list is refused with the same message as a value that is no array, while a wrong
  // upVector length is reported with both sizes.
  EXPECT_EQ(failure(document(R"({"type":"Path","poses":[]})")).second, "Parameter \"poses\" must be a json array");
  // A number as the type isn't mapped to CommandInvalidParameter. The conversion error of the JSON
  // library comes through, so the test looks for the library's own wording. ADD_FAILURE doesn't
  // throw, so the handler can't swallow it.
  try {
    parseWorkSpacesConfig(json(document(R"({"type":5})")));
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("in Json::Value::asCString(): requires stringValue"), std::string::npos);
  }
  // A missing upVector raises another exception type than one of the wrong length, so callers that
  // catch only CommandInvalidParameter don't see this case.
  EXPECT_THROW(parseWorkSpacesConfig(json(document(R"({"type":"Simple"})"))), JsonUtils::JsonParsingNotArray);
}

TEST(WorkSpace, TransformationsAndVersionConversion) {
  InitIssueList issues;
  // The rotation under the key "q" is still accepted, but the use of that key is recorded in the
  // issue list instead of raising an error.
  EuclideanTransform t = parseTransformation(json(R"({"q":[0,0,0,1],"t":[1,2,3]})"), issues);
  EXPECT_EQ(t.getTranslation()[2], 3.0);
  EXPECT_TRUE(t.isValid());
  EXPECT_NE(issues.toJson().toStyledString().find("q-r"), std::string::npos);
  CapturedLog log;
  // A value that is no object falls back to a zero translation with a log line. An object that
  // lacks its members throws, as the two checks further down show, so the fallback doesn't cover
  // incomplete transforms.
  t = parseTransformation(Json::Value(5), issues);
  EXPECT_EQ(t.getTranslation()[0], 0.0);
  EXPECT_NE(log.lines.find("WorkSpace::parseTransformation received a json value that was not empty and not an "
                           "Object.                  The value is treated"),
            std::string::npos);
  EXPECT_ANY_THROW(parseTransformation(json(R"({"r":[0,0,0,1]})"), issues));
  EXPECT_ANY_THROW(parseTransformation(json("{}"), issues));
  // The version may also be the string "1"; it is converted before the comparison.
  EXPECT_EQ(parseWorkSpacesConfig(json(R"({"type":"KorvelleWorkSpacesConfig","version":"1","workSpaces":[)" +
                                       std::string(kSimple) + "]}"))
                .size(),
            1u);
}

TEST(WorkSpace, PlaneAndSphereSamplers) {
  // Three steps over width 2 and length 4 give spacings of 2 / 2 = 1 in x and 4 / 2 = 2 in y,
  // centred on the origin with z = 0. The order matters to the comparison: x runs fastest.
  Plane plane(json(R"({"planeSteps":3,"planeWidth":2,"planeLength":4})"));
  const std::vector<Position> grid = plane.sampleLocalPositions();
  const std::vector<Position> expected = {{-1, -2, 0}, {0, -2, 0}, {1, -2, 0}, {-1, 0, 0}, {0, 0, 0},
                                          {1, 0, 0},   {-1, 2, 0}, {0, 2, 0},  {1, 2, 0}};
  EXPECT_EQ(grid, expected);
  // One step or fewer, or a plane without any extent, collapses to a single point at the origin,
  // which also avoids dividing by steps - 1 = 0.
  for (const char* p : {R"({"planeSteps":1})", R"({"planeSteps":0})", R"({"planeSteps":-5})",
                        R"({"planeSteps":3,"planeWidth":0,"planeLength":0})"})
    EXPECT_EQ(Plane(json(p)).sampleLocalPositions(), (std::vector<Position>{{0, 0, 0}})) << p;
  // With only the width at zero, the three positions along the length remain, not nine with
  // duplicates.
  EXPECT_EQ(Plane(json(R"({"planeSteps":3,"planeWidth":0,"planeLength":4})")).sampleLocalPositions().size(), 3u);

  Sphere three(json(R"({"sphereSamples":3,"sphereRadius":1})"));
  const std::vector<Position> s = three.sampleLocalPositions();
  ASSERT_EQ(s.size(), 2u);
  // The point lies on the unit sphere: 0.302 + 0.444 + 0.253 = 1. The second one sits on the
  // equator, and its y must be the tiny remainder 6.1e-17, since an exact zero would miss the
  // tolerance.
  EXPECT_NEAR(s[0][0], -0.549602331793698, 1e-12);
  EXPECT_NEAR(s[0][1], 0.666666666666667, 1e-12);
  EXPECT_NEAR(s[0][2], -0.503480717051294, 1e-12);
  EXPECT_NEAR(s[1][0], 1.0, 1e-12);
  EXPECT_NEAR(s[1][1], 6.1e-17, 1e-17);
  EXPECT_EQ(Sphere(Json::Value()).sampleLocalPositions().size(), 50u);
  // Widening phi to the whole sphere gives 99 positions for 100 samples, not 100.
  EXPECT_EQ(Sphere(json(R"({"spherePhiLength":360})")).sampleLocalPositions().size(), 99u);
  EXPECT_TRUE(Sphere(json(R"({"sphereSamples":-1})")).sampleLocalPositions().empty());
  // Angles outside the range are clamped rather than wrapped: -10 becomes 0 and 400 becomes a full
  // turn, not 40 degrees. The fractional sample count is cut to 50, not rounded to 51.
  Sphere clamped(json(R"({"sphereThetaStart":-10,"spherePhiStart":400,"sphereSamples":50.9})"));
  EXPECT_EQ(clamped.sphereThetaStart, 0.0);
  EXPECT_NEAR(clamped.spherePhiStart, 2 * 3.141592653589793, 1e-15);
  EXPECT_EQ(clamped.sphereSamples, 50);
}

TEST(WorkSpace, RollsLookAtAndPaths) {
  Definition d;
  d.rollAngleRange = 45.0 / 180.0 * 3.141592653589793;
  d.rollAngleStep = 10.0 / 180.0 * 3.141592653589793;
  // Nine rolls match a zero roll plus four steps of 10 degrees to either side; a fifth step would
  // reach 50 and leave the range of 45.
  EXPECT_EQ(d.rollTransforms().size(), 9u);
  // A step of zero must not be divided by; it yields one roll.
  d.rollAngleStep = 0.0;
  EXPECT_EQ(d.rollTransforms().size(), 1u);

  // A camera at (0, 0, -5) looking at the origin.
  d.rollAngleRange = 0.0;
  auto target = std::make_unique<Plane>();
  auto camera = std::make_unique<Plane>();
  camera->transformation.setTranslation(OXM::Math::VectorF<double, 3>(0, 0, -5));
  d.destination = std::move(target);
  d.origin = std::move(camera);
  const std::vector<EuclideanTransform> poses = d.generatePoses();
  ASSERT_EQ(poses.size(), 1u);
  const auto r = poses[0].getRotationMatrix();
  // The pose maps model to camera coordinates. The rotation is a half turn about z, and the origin
  // lands at depth 5 in front of the camera. Going back, -R^T * t = (0, 0, -5) is the camera
  // position.
  EXPECT_NEAR(r(0, 0), -1.0, 1e-6);
  EXPECT_NEAR(r(1, 1), -1.0, 1e-6);
  EXPECT_NEAR(r(2, 2), 1.0, 1e-6);
  // A quaternion and its negative describe the same rotation, so only the magnitude of z is
  // compared.
  EXPECT_NEAR(std::fabs(poses[0].getRotation().z), 1.0, 1e-6);
  EXPECT_NEAR(poses[0].getTranslation()[2], 5.0, 1e-6);

  const std::vector<Definition> path = parseWorkSpacesConfig(json(document(
      R"({"type":"Path","poses":[{"t":[1,2,3],"r":[0,0,0,1]},{"t":[4,5,6],"r":[0,0,0,1],"valid":false}]})")));
  const std::vector<EuclideanTransform> stored = path[0].getPoses();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_TRUE(stored[0].isValid());
  EXPECT_FALSE(stored[1].isValid());
  // Poses marked invalid are kept and counted; a consumer has to look at the flag itself.
  EXPECT_EQ(getAllPoses(path).size(), 2u);
}

TEST(WorkSpace, SizeCaps) {
  EXPECT_EQ(failure(document(R"({"type":"Advanced","upVector":[0,1,0],"destination":{"type":"plane"},)"
                             R"("origin":{"type":"sphere","parameters":{"sphereSamples":2000000}}})"))
                .first,
            "sphereSamples :: Int32");
  // The step count applies to both directions, so 2000 steps would mean 4,000,000 positions.
  EXPECT_EQ(failure(document(R"({"type":"Advanced","upVector":[0,1,0],"destination":{"type":"plane"},)"
                             R"("origin":{"type":"plane","parameters":{"planeSteps":2000}}})"))
                .first,
            "planeSteps :: Int32");
  // The parse accepts this definition. The range over the step is 180 / 0.0001 = 1,800,000, which
  // multiplies with the camera positions, and the refusal comes only when the poses are generated.
  const std::vector<Definition> many = parseWorkSpacesConfig(json(document(
      R"({"type":"Advanced","upVector":[0,1,0],"rollAngleRange":180,"rollAngleStep":0.0001,)"
      R"("destination":{"type":"plane"},"origin":{"type":"sphere","parameters":{"sphereSamples":99}}})")));
  try {
    many[0].generatePoses();
    ADD_FAILURE();
  } catch (const CommandInvalidParameter& e) {
    EXPECT_EQ(e.info, "rollAngleStep :: Double");
  }
}

class WorkSpaceModel : public Testing::ScratchFolderTest {
 protected:
  WorkSpaceModel() : ScratchFolderTest("kwWorkSpaceModel") {}
  std::vector<Definition> simpleWith(const std::string& uri) {
    // The URI goes into the JSON text unescaped, so it must not contain quotes or backslashes.
    return parseWorkSpacesConfig(json(document(R"({"type":"Simple","upVector":[0,1,0],"destination":{"parameters":{"modelURI":")" +
                                               uri + R"("}}})")));
  }
};

TEST_F(WorkSpaceModel, BoundingBoxOfAModelFile) {
  // A tetrahedron spanning [0, 2] x [0, 2] x [0, 2].
  const std::string uri = write("box.obj", "v 0 0 0\nv 2 0 0\nv 0 2 0\nv 0 0 2\nf 1 2 3\nf 1 2 4\nf 1 3 4\nf 2 3 4\n");
  const std::vector<Definition> list = simpleWith(uri);
  ASSERT_EQ(list.size(), 1u);
  const auto* sphere = dynamic_cast<const Sphere*>(list[0].origin.get());
  ASSERT_NE(sphere, nullptr);
  // The box has the same side lengths as the one in kSimple, so the radius is the same; only the
  // centre moves, to (1, 1, 1).
  EXPECT_NEAR(sphere->sphereRadius, 3.4641015529632573, 1e-5);
  EXPECT_EQ(list[0].destination->getPositions()[0], (Position{1, 1, 1}));
  EXPECT_ANY_THROW(simpleWith("file:" + (dir / "missing.obj").string()));
}

TEST_F(WorkSpaceModel, ModelWithoutVertices) {
  const std::string uri = write("points.obj", "o nothing\nv 0 0 0\n");
  // Two outcomes are accepted, because the loader may itself refuse a file without faces. A
  // LoadingException must carry exactly this message, and its handler has to stand before the
  // general one to be reached.
  try {
    simpleWith(uri);
    ADD_FAILURE() << "accepted";
  } catch (const LoadingException& e) {
    EXPECT_EQ(std::string(e.what()), "WorkSpace::Definition::parseSimpleDefinition: the model at " + uri + " has no vertices");
  } catch (const std::exception& e) {
    std::cout << "refused by the loader: " << e.what() << std::endl;
  }
}

TEST(WorkSpace, LoadErrors) {
  try {
    loadWorkSpacesConfig("file:/nonexistent/workspace.json");
    ADD_FAILURE();
  } catch (const IssueException& e) {
    // The number of the error code is pinned, not just its name, so renumbering the enumeration
    // fails here.
    EXPECT_EQ(static_cast<int>(e.code), 98);
  }
}
