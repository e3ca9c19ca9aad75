#pragma once
// Small export assets for the tests: a unit quad mesh and an image whose
// source is its own PNG encoding.
#include "asset/Asset.h"
#include "texture/TextureEncoding.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tsnx::test {

// The unit square as two triangles with per-corner UVs, named "quad".
inline std::shared_ptr<Mesh> quadMesh() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "quad";
    const double positions[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    mesh->positions->append(positions, 12);
    const std::uint32_t corners[] = {0, 1, 2, 0, 2, 3};
    mesh->indices.append(corners, 6);
    const double uvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh->getOrCreateUVSet(0).append(uvs, 8);
    mesh->getOrCreateUVIndices(0).append(corners, 6);
    return mesh;
}

// An asset of the quad on material 0 under one root node.
inline Asset quadAsset() {
    Asset asset;
    auto mesh = quadMesh();
    mesh->materialIndex = 0;
    asset.meshes.push_back(mesh);
    Node node;
    node.meshIndex = 0;
    asset.root.children.push_back(node);
    return asset;
}

// A 2 x 2 RGB image with PNG bytes in memory as its source; pngOut (may be
// null) receives those bytes.
inline std::shared_ptr<TextureImage> pngSourcedImage(std::vector<std::uint8_t>* pngOut = nullptr) {
    auto image = std::make_shared<TextureImage>(2, 2, TextureImage::RGB8, TextureImage::kFormatMask);
    auto* pixels = static_cast<std::uint8_t*>(image->imageNoLoad().data);
    for (int i = 0; i < 12; ++i) pixels[i] = std::uint8_t(i * 20);
    auto png = std::make_shared<std::vector<std::uint8_t>>();
    EXPECT_TRUE(TextureIO::encodePngToBuffer(*png, image->imageNoLoad(), 0, true));
    if (pngOut) *pngOut = *png;
    image->setSource(png, "png", 7);
    return image;
}

} // namespace tsnx::test
