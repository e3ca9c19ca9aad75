// The size check of the tracked models: plausible sizes add nothing, sizes
// that suggest a wrong unit add issue 302 with the extents.
#include <gtest/gtest.h>

#include <memory>

#include "Rendering/KRVBoundingBoxPlausibility.h"
#include "TrackingFramework/Base/KRVModelCache.h"

using namespace KRV;

namespace {

/// A model set of one box-shaped triangle pair spanning (x, y, z) units.
void addModel(ModelMap& models, const std::string& name, float x, float y, float z, bool occluder = false,
              bool ignoreForZooming = false) {
  NamedModelPropertiesUpdate properties;
  properties.name = name;
  properties.occluder = occluder;
  properties.ignoreForZooming = ignoreForZooming;
  ModelCache cache;
  InitIssueList issues;
  ModelEntry& entry = models.addModel(properties, cache, issues).second;
  auto mesh = std::make_shared<ARE::Mesh>();
  mesh->shape = std::make_shared<ARE::Shape>();
  mesh->shape->setVertices({0, 0, 0, x, y, z, 0, y, 0});
  mesh->shape->setTriangleIndices({0, 1, 2});
  entry.model.addChild(mesh);
}

}  // namespace

TEST(BoundingBoxPlausibility, ExtentsAgainstTheLimits) {
  const struct {
    float x, y, z;
    double toMillimetres;
    const char* info;  // nullptr: plausible
  } cases[] = {
      {0.5f, 0.5f, 0.25f, 1000.0, nullptr},
      {0.5f, 0.5f, 0.25f, 1.0, "0.50 mm x 0.50 mm x 0.25 mm"},
      {20, 30, 40, 1000.0, "20000.00 mm x 30000.00 mm x 40000.00 mm"},
      {10, 10, 10, 1000.0, nullptr},  // exactly at the upper limit
      {10, 1, 1, 1.0, nullptr},       // largest extent exactly at the lower limit
  };
  for (const auto& c : cases) {
    ModelMap models;
    addModel(models, "m", c.x, c.y, c.z);
    InitIssueList issues;
    checkBoundingBoxPlausibility(models, issues, c.toMillimetres);
    if (!c.info) {
      EXPECT_TRUE(issues.empty()) << c.x << " " << c.toMillimetres;
      continue;
    }
    ASSERT_EQ(issues.issues().size(), 1u) << c.info;
    const InitIssue& issue = issues.issues()[0];
    EXPECT_EQ(issue.getCode(), 302);
    EXPECT_EQ(issue.getInfo(), c.info);
    EXPECT_EQ(issue.getMessage(), std::string("Implausible bounding box dimensions: ") + c.info +
                                      ". Please check the `metric` parameter.");
  }
}

TEST(BoundingBoxPlausibility, OnlyTrackedZoomedModelsCount) {
  ModelMap models;
  addModel(models, "occluder", 0.001f, 0.001f, 0.001f, /*occluder=*/true);
  InitIssueList issues;
  checkBoundingBoxPlausibility(models, issues, 1000.0);
  EXPECT_TRUE(issues.empty());  // only occluders: the empty box
  addModel(models, "tiny", 0.001f, 0.001f, 0.001f, false, /*ignoreForZooming=*/true);
  checkBoundingBoxPlausibility(models, issues, 1000.0);
  EXPECT_TRUE(issues.empty());
  addModel(models, "large", 0.5f, 0.5f, 0.5f);
  checkBoundingBoxPlausibility(models, issues, 1000.0);
  EXPECT_TRUE(issues.empty());
}
