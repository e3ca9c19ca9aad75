// The model set: naming, name and id checks, the filtered queries, the JSON
// and binary answers, models sent as geometry, and the shared model cache.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>

#include "ARE/KRVSerializedModel.h"
#include "Base/KRVException.h"
#include "FileIO/KRVBinarySerializer.h"
#include "TestSupport/KRVTestExceptionText.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TrackingFramework/Base/KRVModelAnswers.h"
#include "TrackingFramework/Base/KRVModelCache.h"
#include "TrackingFramework/Base/KRVModelMap.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSFileScheme.h"
#include "VFS/VFSMemScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

using namespace KRV;
using KRV::Testing::messageOf;

namespace {

// The two shapes differ in extent, 1 x 1 against 2 x 2, so a bounding box is enough to tell which
// file was loaded.
const char* const kTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
const char* const kQuadObj = "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nf 1 2 3\nf 1 3 4\n";

/// A node holding one triangle mesh spanning [x, x + size] in x and y.
ARE::Model triangleNode(float x, float size = 1.0f) {
  // Only x is shifted; y runs from 0 to size. triangleNode(3, 2) covers x from 3 to 5 and y from 0
  // to 2.
  auto mesh = std::make_shared<ARE::Mesh>();
  mesh->shape = std::make_shared<ARE::Shape>();
  mesh->shape->setVertices({x, 0, 0, x + size, 0, 0, x, size, 0});
  mesh->shape->setTriangleIndices({0, 1, 2});
  ARE::Model model;
  model.addChild(mesh);
  return model;
}

NamedModelPropertiesUpdate named(const std::string& name) {
  NamedModelPropertiesUpdate properties;
  properties.name = name;
  return properties;
}

/// Adds a model by name and gives it the node.
ModelEntry& add(ModelMap& models, const std::string& name, const ARE::Model& node, bool enabled = true,
                bool occluder = false, bool ignoreForZooming = false) {
  // The properties carry no URI, so this cache has no file to load and the node is assigned
  // directly afterwards. Tests keep the returned reference while adding further models.
  ModelCache cache;
  InitIssueList issues;
  NamedModelPropertiesUpdate properties = named(name);
  properties.enabled = enabled;
  properties.occluder = occluder;
  properties.ignoreForZooming = ignoreForZooming;
  ModelEntry& entry = models.addModel(properties, cache, issues).second;
  entry.model = node;
  return entry;
}

// Frees the answer's buffer at the end of the test, also when an assertion leaves early; a null
// buffer is harmless to delete[]. Keep one Answer per buffer, since every copy would delete it
// again.
struct Answer {
  JsonAndBinaryData data;
  ~Answer() { delete[] data.data; }
};

class ModelSetTest : public KRV::Testing::ScratchFolderTest {
 protected:
  ModelSetTest() : ScratchFolderTest("kw_modelmap_") {}
  void TearDown() override {
    // The context outlives the single test, so schemes registered as temporary are dropped here
    // before the scratch folder is torn down.
    getVFSContext()->removeTemporarySchemes();
    ScratchFolderTest::TearDown();
  }
  void registerMem(const std::string& scheme, const std::string& name, const std::string& text) {
    auto mem = std::make_shared<VFS::MemScheme>();
    mem->addString(name, text);
    getVFSContext()->registerScheme(scheme, mem, {VFS::SchemeOrigin::User, VFS::SchemeLifetime::Temporary, ""});
  }
  ModelCache cache;
  InitIssueList issues;
};

}  // namespace

TEST(ModelSet, DefaultNamesContinueAfterAClear) {
  ModelMap models;
  ModelCache cache;
  InitIssueList issues;
  EXPECT_EQ(models.addModelAndGetName(named("Model_0"), cache, issues), "Model_0");
  // Model_0 is already taken by an explicit name, so the first default name is Model_1. Clearing
  // the set does not restart the numbering, which is why Model_2 follows.
  EXPECT_EQ(models.addModelAndGetName({}, cache, issues), "Model_1");
  models.clear();
  EXPECT_TRUE(models.empty());
  EXPECT_EQ(models.addModelAndGetName({}, cache, issues), "Model_2");
  EXPECT_EQ(models.findOrThrow("Model_2").id.getID(), makeModelID("Model_2").getID());
}

TEST(ModelSet, NameAndIdCollisionsLeaveTheSetUnchanged) {
  ModelMap models;
  add(models, "box", triangleNode(0), /*enabled=*/false);
  try {
    // The second model differs from the first in both its enabled flag and its position, so the
    // checks after the catch would notice if the stored entry had been overwritten.
    add(models, "box", triangleNode(5));
    FAIL() << "no exception";
  } catch (const DuplicateModelNameException& e) {
    EXPECT_EQ(e.code, 303);
    EXPECT_EQ(e.info, "box");
    EXPECT_EQ(e.message, "Model name was already used, please choose a different one: box");
  }
  EXPECT_FALSE(models.findOrThrow("box").enabled);
  EXPECT_EQ(ARE::computeBoundingBox(models.findOrThrow("box").model)[0], 0.0f);

  // These two names share one 32-bit FNV-1a value; the first is disabled and still holds it.
  ASSERT_EQ(makeModelID("m763399").getID(), makeModelID("m1109514").getID());
  add(models, "m763399", triangleNode(0), /*enabled=*/false);
  try {
    models.addEntry("m1109514");
    FAIL() << "no exception";
  } catch (const DuplicateModelIDException& e) {
    EXPECT_EQ(e.code, 304);
    // The refused name comes first, then the name that already holds the ID.
    EXPECT_EQ(e.info, "m1109514 :: m763399");
    EXPECT_EQ(e.message, "The same Model ID was used by model m1109514 and m763399.");
  }
  // Just box and m763399: neither refused addition left an entry behind.
  EXPECT_EQ(models.size(), 2u);
}

TEST(ModelSet, LookupsOfUnknownNamesAndTheSingleModelURI) {
  ModelMap models;
  EXPECT_EQ(models.getModelURI(), "");
  // Removing an unknown name is silently accepted, whereas asking for its data throws.
  models.removeModel("nothing");
  EXPECT_EQ(messageOf([&] { models.getModelData("nothing"); }),
            "Execution failed with Issue 305(nothing): The model with the name \"nothing\" was not found.");
  ModelCache cache;
  InitIssueList issues;
  // The URI is written straight into the entry, so no file with this name needs to exist.
  models.addModel(named("a"), cache, issues).second.uri = "file:///a.obj";
  EXPECT_EQ(models.getModelURI(), "file:///a.obj");
  // A second entry is enough to make the single-model query throw, even though it has no URI of
  // its own.
  models.addDefaultEntry();
  EXPECT_EQ(messageOf([&] { models.getModelURI(); }), "More than one model loaded, modelURI cannot be used.");
  NamedModelPropertiesUpdate unknown = named("b");
  unknown.enabled = false;
  NamedModelPropertiesUpdate known = named("a");
  known.enabled = false;
  // The updates are applied in list order without rollback: a is already disabled when the unknown
  // b throws.
  EXPECT_THROW(models.setMultipleModelProperties({known, unknown}, cache, issues), ModelNotFoundException);
  EXPECT_FALSE(models.findOrThrow("a").enabled);
}

TEST(ModelSet, DisabledEntriesAndOccludersInTheQueries) {
  ModelMap models;
  // Each model sits at its own place or has its own size, so the boxes below reveal which ones a
  // query took in.
  ModelEntry& tracked = add(models, "a_tracked", triangleNode(0));
  add(models, "b_disabled", triangleNode(100), /*enabled=*/false);
  add(models, "c_occluder", triangleNode(-10), true, /*occluder=*/true);
  add(models, "d_disabledOccluder", triangleNode(-200), /*enabled=*/false, /*occluder=*/true);
  add(models, "e_noZoom", triangleNode(0, 20), true, false, /*ignoreForZooming=*/true);

  RenderModelSet render = makeRenderModelSet(models);
  // Only enabled models that are not occluders are rendered, which leaves a_tracked and e_noZoom,
  // in name order.
  ASSERT_EQ(render.models.size(), 2u);
  EXPECT_EQ(render.models[0].children[0], tracked.model.children[0]);  // copies share the geometry
  EXPECT_EQ(render.ids[0].getID(), makeModelID("a_tracked").getID());
  EXPECT_EQ(render.ids[1].getID(), makeModelID("e_noZoom").getID());
  EXPECT_EQ(models.getModelIDs(), (std::vector<uint32_t>{render.ids[0].getID(), render.ids[1].getID()}));
  EXPECT_EQ(models.getModelNamesByID().size(), 2u);
  EXPECT_EQ(models.getModelNamesByID().at(render.ids[1].getID()), "e_noZoom");
  ASSERT_EQ(models.getOccluderNodes().size(), 1u);
  EXPECT_EQ(ARE::computeBoundingBox(models.getOccluderNodes()[0])[0], -10.0f);

  // Enabled occluders count here: c_occluder supplies the minimum of -10 and e_noZoom the maximum
  // of 20. The disabled models at 100 and -200 would have widened the box.
  EXPECT_EQ(computeModelsBoundingBox(models), (ARE::BoundingBox{-10, 0, 0, 20, 20, 0}));
  // For zooming, the occluder and the model flagged ignoreForZooming drop out too, so only the
  // unit triangle of a_tracked remains.
  EXPECT_EQ(computeZoomBoundingBox(models), (ARE::BoundingBox{0, 0, 0, 1, 1, 0}));
  EXPECT_TRUE(models.hasOccluder());

  // Textures count only on enabled non-occluders.
  EXPECT_FALSE(models.hasTexturedModel());
  auto textured = [] {
    ARE::Model node = triangleNode(0);
    node.children[0]->appearance = std::make_shared<ARE::Appearance>();
    node.children[0]->appearance->setTexture(ARE::Texture(ARE::Image(2, 1, 0u)));
    return node;
  };
  // A texture on a disabled model or on an occluder must not change the result; the one on
  // e_noZoom, which is enabled and no occluder, does.
  models.findOrThrow("b_disabled").model = textured();
  models.findOrThrow("c_occluder").model = textured();
  EXPECT_FALSE(models.hasTexturedModel());
  models.findOrThrow("e_noZoom").model = textured();
  EXPECT_TRUE(models.hasTexturedModel());

  ModelMap onlyDisabled;
  add(onlyDisabled, "x", triangleNode(0), /*enabled=*/false, /*occluder=*/true);
  // hasOccluder also counts disabled occluders, while getOccluderNodes returns enabled ones only.
  EXPECT_TRUE(onlyDisabled.hasOccluder());
  EXPECT_TRUE(onlyDisabled.getOccluderNodes().empty());
  // With nothing enabled the result is the empty box, whose minimum starts at FLT_MAX so that a
  // first point would replace it.
  EXPECT_EQ(computeModelsBoundingBox(onlyDisabled), ARE::emptyBoundingBox());
  EXPECT_EQ(ARE::emptyBoundingBox()[0], FLT_MAX);
}

TEST(ModelSet, EmptySetAnswers) {
  ModelMap models;
  // An empty set gives an empty array here, but the data answers below have a "models" member that
  // is present and null.
  EXPECT_EQ(models.getModelPropertiesJson(), Json::Value(Json::arrayValue));
  Answer all{models.getAllModelData()};
  EXPECT_TRUE(all.data.json.isMember("models"));
  EXPECT_TRUE(all.data.json["models"].isNull());
  EXPECT_NE(all.data.data, nullptr);  // allocated although empty
  EXPECT_EQ(all.data.dataSize, 0u);
  Answer none{makeModelsAnswer({}, InitIssueList())};
  EXPECT_TRUE(none.data.json["models"].isNull());
}

TEST(ModelSet, GeometrySentAsDataComesBackTheSame) {
  ModelMap source;
  ModelEntry& entry = add(source, "tri", triangleNode(3, 2));
  // The node's translation travels as "transform" in the JSON, apart from the vertices, and has to
  // survive the round trip as well.
  entry.model.translation = Eigen::Vector3f(1, 2, 3);
  add(source, "other", triangleNode(0), /*enabled=*/false);
  Answer all{source.getAllModelData()};
  ASSERT_EQ(all.data.json["models"].size(), 2u);
  // Disabled models are part of the answer, and the order is by name: other comes before tri, so
  // index 1 below is the triangle under test.
  EXPECT_EQ(all.data.json["models"][0]["name"], "other");
  EXPECT_EQ(all.data.json["models"][1]["transform"]["t"]["z"].asFloat(), 3.0f);

  Json::Value param(Json::objectValue);
  param["models"] = all.data.json["models"];
  // A model given by its shape must not also name a URI, so the member is removed before the
  // answer is sent back in.
  for (Json::Value& model : param["models"]) model.removeMember("uri");
  param["models"][1]["name"] = "copy";
  ModelMap target;
  InitIssueList issues;
  auto added = target.addModelData(param, all.data.data, all.data.dataSize, issues);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].first, "other");
  EXPECT_EQ(added[1].first, "copy");
  // rfind with position 0 tests for a prefix. The returned URI is generated, while the entry's own
  // uri stays empty.
  EXPECT_EQ(added[1].second.rfind("model:injected:", 0), 0u);
  const ModelEntry& copy = target.findOrThrow("copy");
  EXPECT_EQ(copy.model.translation, Eigen::Vector3f(1, 2, 3));
  EXPECT_EQ(copy.uri, "");
  EXPECT_FALSE(target.findOrThrow("other").enabled);
  ASSERT_EQ(copy.model.children.size(), 1u);
  // Compares the vertex values, since the copy was rebuilt from the binary data and shares nothing
  // with the source mesh.
  EXPECT_EQ(copy.model.children[0]->shape->getVertices(), entry.model.children[0]->shape->getVertices());

  Answer one{target.getModelData("copy")};
  EXPECT_EQ(one.data.json["name"], "copy");
  EXPECT_EQ(one.data.json["shape"]["vertexCount"].asUInt64(), 3u);
  // Vertices, indices and one RGBA colour per vertex.
  EXPECT_EQ(one.data.dataSize, 3u * 12u + 3u * 4u + 3u * 16u);
}

TEST(ModelSet, ModelDataRefusals) {
  ModelMap models;
  InitIssueList issues;
  Json::Value empty(Json::objectValue);
  empty["models"] = Json::Value(Json::arrayValue);
  // An empty list needs no binary data, so a null pointer is accepted here.
  EXPECT_TRUE(models.addModelData(empty, nullptr, 0, issues).empty());

  BinarySerializerOutputStream stream;
  Json::Value model(Json::objectValue);
  model["name"] = "first";
  model["shape"] = serializeModel(triangleNode(0).children, stream);
  // Copied from the valid model and changed only in name and offset, so the offset alone causes
  // the refusal. The stream holds a single triangle, far less than 1000 bytes.
  Json::Value broken = model;
  broken["name"] = "second";
  broken["shape"]["binaryOffset"] = 1000;
  Json::Value withUri = model;
  withUri["uri"] = "file:///x.obj";

  auto param = [](std::initializer_list<Json::Value> list) {
    Json::Value p(Json::objectValue);
    p["models"] = Json::Value(Json::arrayValue);
    for (const Json::Value& m : list) p["models"].append(m);
    return p;
  };
  // Each message is compared as a prefix, as long as the expected text, so a row may leave out the
  // variable end. The second row passes an object without a "models" member, which is refused like
  // one of the wrong type.
  const struct {
    const char* what;
    Json::Value param;
    bool withData;
    std::string message;
  } cases[] = {
      {"not an object", Json::Value(3), true, "Parameter \"param\" must have type: Object"},
      {"models not an array", Json::Value(Json::objectValue), true, "Parameter \"models\" must be a json array"},
      {"no binary data", param({model}), false, "Execution failed with Issue 703(binaryData :: not null): "},
      {"uri given", param({withUri}), true,
       "Execution failed with Issue 703(uri :: null): Parameter \"uri\" must be null for a model specified in "
       "\"shape\"."},
      {"shape outside the data", param({model, broken}), true,
       "Execution failed with Issue 702(): Out of bounds access."},
  };
  for (const auto& c : cases) {
    // A new set for each case, so that models accepted before a refusal cannot cause name
    // collisions in the next one.
    ModelMap target;
    const std::string message = messageOf(
        [&] { target.addModelData(c.param, c.withData ? stream.getData() : nullptr, stream.getSize(), issues); });
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.what << ": " << message;
  }
  // Models added before the failing element stay.
  ModelMap target;
  EXPECT_THROW(target.addModelData(param({model, broken}), stream.getData(), stream.getSize(), issues),
               CommandException);
  EXPECT_EQ(target.size(), 1u);
  EXPECT_NO_THROW(target.findOrThrow("first"));
}

TEST(ModelSet, ShapeAnswerCarriesTheIssues) {
  InitIssueList issues{InitIssue(20, "q-r", "")};
  Answer answer{makeShapeAnswer(triangleNode(0), issues)};
  // An issue passed to the answer appears under "warnings", even though the shape itself is
  // delivered.
  EXPECT_EQ(answer.data.json["warnings"][0]["info"], "q-r");
  EXPECT_EQ(answer.data.json["shape"]["triangleIndexCount"].asUInt64(), 3u);
  // Three vertices of 12 bytes, three indices of 4 and three colours of 16: 36 + 12 + 48 = 96.
  EXPECT_EQ(answer.data.dataSize, 96u);
  Answer models{makeModelsAnswer({triangleNode(0), triangleNode(1)}, InitIssueList())};
  ASSERT_EQ(models.data.json["models"].size(), 2u);
  // All shapes share one buffer; the second begins where the 96 bytes of the first end, which
  // makes 192 in total.
  EXPECT_EQ(models.data.json["models"][1]["shape"]["binaryOffset"].asUInt64(), 96u);
  EXPECT_EQ(models.data.dataSize, 192u);
}

TEST_F(ModelSetTest, AFailedLoadLeavesNoEntry) {
  ModelMap models;
  NamedModelPropertiesUpdate properties = named("missing");
  properties.uri = "file:" + (dir / "missing.obj").string();
  // The kind of exception is left open here; what counts is that the name is not kept after the
  // failed load.
  EXPECT_ANY_THROW(models.addModel(properties, cache, issues));
  EXPECT_TRUE(models.empty());
  // The name is free again.
  properties.uri = write("tri.obj", kTriangleObj);
  EXPECT_EQ(models.addModel(properties, cache, issues).second.model.children.size(), 1u);
}

TEST_F(ModelSetTest, ChangingTheURIReloadsThroughTheCache) {
  const std::string triangle = write("tri.obj", kTriangleObj);
  const std::string quad = write("quad.obj", kQuadObj);
  ModelMap models;
  NamedModelPropertiesUpdate properties = named("m");
  properties.uri = triangle;
  models.addModel(properties, cache, issues);
  properties.uri = quad;
  // Changing the URI returns true; applying the same properties again returns false because
  // nothing differs any more.
  EXPECT_TRUE(models.setModelProperties(properties, cache, issues));
  EXPECT_EQ(computeModelsBoundingBox(models), (ARE::BoundingBox{0, 0, 0, 2, 2, 0}));
  EXPECT_FALSE(models.setModelProperties(properties, cache, issues));
  ModelPropertiesUpdate all;
  all.ignoreForZooming = true;
  // The zoom flag is stored but does not make the call return true, while switching on useLines
  // does.
  EXPECT_FALSE(models.setModelPropertiesForAll(all, cache, issues));
  all.useLines = true;
  EXPECT_TRUE(models.setModelPropertiesForAll(all, cache, issues));
  EXPECT_TRUE(models.findOrThrow("m").ignoreForZooming);
  // The same mesh pointer shows that the entry took its geometry from the cache and not from a
  // load of its own.
  EXPECT_EQ(models.findOrThrow("m").model.children[0], cache.get(quad, issues).children[0]);
}

TEST_F(ModelSetTest, CacheKeysAreTheWholeResolvedURI) {
  const std::string file = write("tri.obj", kTriangleObj);
  // The scheme's root is the scratch folder, so tri.obj under it resolves to the file that the
  // direct URI names.
  getVFSContext()->registerScheme("kwtestmodelroot", std::make_shared<VFS::FileScheme>(dir.string()),
                                  {VFS::SchemeOrigin::User, VFS::SchemeLifetime::Temporary, ""});
  // One file reached two ways is loaded once.
  const ARE::Model direct = cache.get(file, issues);
  const ARE::Model rooted = cache.get("kwtestmodelroot:tri.obj", issues);
  ASSERT_EQ(direct.children.size(), 1u);
  EXPECT_EQ(direct.children[0], rooted.children[0]);

  // Equal paths under two schemes are two models.
  registerMem("kwtestmodelsa", "m/x.obj", kTriangleObj);
  registerMem("kwtestmodelsb", "m/x.obj", kQuadObj);
  const ARE::Model a = cache.get("kwtestmodelsa:/m/x.obj", issues);
  const ARE::Model b = cache.get("kwtestmodelsb:/m/x.obj", issues);
  // If the key were the path alone, the second request would return the triangle with its 1 x 1
  // box.
  EXPECT_EQ(ARE::computeBoundingBox(a), (ARE::BoundingBox{0, 0, 0, 1, 1, 0}));
  EXPECT_EQ(ARE::computeBoundingBox(b), (ARE::BoundingBox{0, 0, 0, 2, 2, 0}));

  // A failing load stores nothing: the file written afterwards loads.
  const std::string later = "file:" + (dir / "later.obj").string();
  // Were the failure remembered, the request after writing the file would fail again or give an
  // empty model.
  EXPECT_ANY_THROW(cache.get(later, issues));
  write("later.obj", kQuadObj);
  EXPECT_EQ(ARE::computeBoundingBox(cache.get(later, issues)), (ARE::BoundingBox{0, 0, 0, 2, 2, 0}));
}
