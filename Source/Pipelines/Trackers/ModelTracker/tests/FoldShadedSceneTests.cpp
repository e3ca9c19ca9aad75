/*
 * Checks that FoldShadedScene copies a scene with its shapes remade for fold shading, keeping IDs,
 * transforms, appearances and child positions and leaving the source model alone. One instance is
 * asked for the same scene repeatedly, because it must hand back the earlier shape until the
 * source shape is edited or replaced.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ModelTracker/KRVFoldShadedScene.h"
#include "TrackingFramework/Base/KRVModelMap.h"

namespace {

// Two triangles folded 90 degrees along their shared edge.
std::shared_ptr<ARE::Shape> foldedSheet() {
  auto shape = std::make_shared<ARE::Shape>();
  // Triangle 0-1-2 lies in the plane z = 0 and 0-3-1 in y = 0; they share the edge 0-1.
  shape->setVertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
  shape->setTriangleIndices({0, 1, 2, 0, 3, 1});
  return shape;
}

TEST(FoldShadedScene, KeepsEachEntryAndRemakesAShapeOnlyWhenItChanges) {
  ARE::Model model;
  model.translation = Eigen::Vector3f(1, 2, 3);
  auto mesh = std::make_shared<ARE::Mesh>();
  mesh->shape = foldedSheet();
  mesh->appearance = std::make_shared<ARE::Appearance>();
  mesh->transform.translate(Eigen::Vector3f(0, 0, 5));
  model.addChild(mesh);
  // A null child must be kept in place, so that child indices still match the source.
  model.addChild(nullptr);
  const KRV::ModelMap scene(&model, nullptr);

  KRV::FoldShadedScene folds(KRV::kConfirmingFoldDegrees);
  const auto shapeOf = [&](const KRV::ModelMap& m) { return m.begin()->second.model.children.front()->shape; };
  const KRV::ModelMap& first = folds.of(scene);
  ASSERT_EQ(first.size(), scene.size());
  const KRV::ModelEntry& entry = first.begin()->second;
  EXPECT_EQ(first.begin()->first, scene.begin()->first);
  EXPECT_EQ(entry.id.getID(), scene.begin()->second.id.getID());
  EXPECT_EQ(entry.model.translation, model.translation);
  ASSERT_EQ(entry.model.children.size(), 2u);
  EXPECT_EQ(entry.model.children[1], nullptr);
  const std::shared_ptr<ARE::Mesh>& shaded = entry.model.children[0];
  EXPECT_EQ(shaded->appearance, mesh->appearance);
  EXPECT_TRUE(shaded->transform.isApprox(mesh->transform));
  // Holding this pointer keeps the first shape alive, so a remade one cannot reuse its address and
  // compare equal by chance.
  const std::shared_ptr<ARE::Shape> made = shapeOf(first);
  ASSERT_NE(made, mesh->shape);
  // Two triangles with three corners each give 6 vertices instead of the 4 shared ones.
  EXPECT_EQ(made->getVertexCount(), 6u) << "each triangle owns its corners";
  // The model is left as it was.
  EXPECT_EQ(model.children.front()->shape->getVertexCount(), 4u);

  EXPECT_EQ(shapeOf(folds.of(scene)), made) << "an unchanged shape is not made again";
  // Edits the same Shape object, so the change cannot be noticed by comparing pointers.
  mesh->shape->setVertices({0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2});
  const std::shared_ptr<ARE::Shape> remade = shapeOf(folds.of(scene));
  EXPECT_NE(remade, made);
  EXPECT_EQ(remade->getBoundingBox(), mesh->shape->getBoundingBox());
  mesh->shape = foldedSheet();
  EXPECT_EQ(shapeOf(folds.of(scene))->getBoundingBox(), mesh->shape->getBoundingBox()) << "a replaced shape";
}

}  // namespace
