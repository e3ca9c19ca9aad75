// Textures through a cache file: a GLB read, saved as .tsncache, read back
// and written as GLB (or as .gltf with texture files) must carry the same
// encoded images as the GLB (.gltf) written directly, which are the source's
// own bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "texture/TextureEncoding.h"
#include "texture/TextureImage.h"

namespace {

using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::writeText;

using Bytes = std::string;

// An image of side x side pixels with noise in every channel, each channel
// different, so that a lossy or channel-mixing re-encoding shows.
std::unique_ptr<tsnx::TextureImage> noisyImage(std::uint32_t side, std::int32_t format, std::uint32_t seed) {
  // The same seed and format give the same pixels on every run, while the cases use a different
  // seed for each image so that no two images are equal.
  auto image = std::make_unique<tsnx::TextureImage>(side, side, format, tsnx::TextureImage::kFormatMask);
  const std::uint32_t channels = tsnx::TextureImage::formatChannels(format);
  auto* p = static_cast<std::uint8_t*>(image->imageNoLoad().data);
  std::uint32_t noise = seed;
  // Samples are written as one unbroken run of bytes, which relies on 8-bit channels and rows
  // without padding. A 32 x 32 RGB8 image takes 32 * 32 * 3 = 3072 steps.
  for (std::uint32_t i = 0; i < side * side * channels; ++i) {
    noise = noise * 1664525u + 1013904223u;
    // The generator wraps modulo 2^32, where the low bits repeat after short cycles, so the top
    // byte is the one used.
    p[i] = std::uint8_t(noise >> 24);
  }
  return image;
}

Bytes png(std::uint32_t seed, std::int32_t format) {
  std::vector<std::uint8_t> bytes;
  // The temporary image lives until the end of this full expression, so its pixels stay valid for
  // the whole encoding call. Splitting the line would need a named owner for the image.
  EXPECT_TRUE(tsnx::TextureIO::encodePngToBuffer(bytes, noisyImage(32, format, seed)->imageNoLoad(), 0, true));
  return Bytes(bytes.begin(), bytes.end());
}

Bytes jpeg(std::uint32_t seed) {
  std::vector<std::uint8_t> bytes;
  // JPEG is lossy, so decoding and encoding this noise again would be very unlikely to give the
  // same bytes. That makes byte equality a good sign that the encoded data was passed through.
  EXPECT_TRUE(tsnx::TextureIO::encodeJpegToBuffer(bytes, noisyImage(32, tsnx::TextureImage::RGB8, seed)->imageNoLoad(), 0, 90, true));
  return Bytes(bytes.begin(), bytes.end());
}

void appendU32(Bytes& out, std::uint32_t v) {
  // Writes the low byte first, as GLB requires, whatever the host's byte order: 2 becomes 02 00 00
  // 00.
  for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}

struct Image {
  Bytes bytes;
  const char* mimeType;
};

// A textured quad whose material is given as JSON with texture i on image i.
Bytes texturedQuad(const std::vector<Image>& images, const std::string& material) {
  const float positions[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  // glTF puts V = 0 at the top of the image, so the lower corners of the quad have V = 1 and the
  // picture stands upright.
  const float uvs[] = {0, 1, 1, 1, 1, 0, 0, 0};
  const std::uint16_t indices[] = {0, 1, 2, 0, 2, 3};
  Bytes bin(reinterpret_cast<const char*>(positions), sizeof positions);
  bin.append(reinterpret_cast<const char*>(uvs), sizeof uvs);
  bin.append(reinterpret_cast<const char*>(indices), sizeof indices);
  // Offsets follow the append order above: 12 floats take 48 bytes, 8 floats take 32 and 6 indices
  // take 12, so the views start at 0, 48 and 80 and the geometry ends at 92.
  nlohmann::json views = nlohmann::json::array({{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 48}},
                                                {{"buffer", 0}, {"byteOffset", 48}, {"byteLength", 32}},
                                                {{"buffer", 0}, {"byteOffset", 80}, {"byteLength", 12}}});
  nlohmann::json imageList = nlohmann::json::array(), textures = nlohmann::json::array();
  for (const Image& image : images) {
    while (bin.size() % 4) bin.push_back('\0');
    // The offset is read after padding and before the image is appended, and the length leaves
    // padding out. An image of 101 bytes at 92 ends at 193 and the next starts at 196, yet its
    // view still says 101, so imagesOf can cut out the exact bytes.
    views.push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", image.bytes.size()}});
    bin += image.bytes;
    // The view just added is the last one, and the first image gets view 3 because the geometry
    // holds 0 to 2.
    imageList.push_back({{"bufferView", views.size() - 1}, {"mimeType", image.mimeType}});
    // The size is taken before the push, so texture i points at image i, which the indices in the
    // material JSON count on.
    textures.push_back({{"source", textures.size()}});
  }
  while (bin.size() % 4) bin.push_back('\0');
  const nlohmann::json document = {
      {"asset", {{"version", "2.0"}}},
      {"buffers", {{{"byteLength", bin.size()}}}},
      {"bufferViews", views},
      {"accessors",
       {{{"bufferView", 0}, {"componentType", 5126}, {"count", 4}, {"type", "VEC3"}, {"min", {0, 0, 0}}, {"max", {1, 1, 0}}},
        {{"bufferView", 1}, {"componentType", 5126}, {"count", 4}, {"type", "VEC2"}},
        {{"bufferView", 2}, {"componentType", 5123}, {"count", 6}, {"type", "SCALAR"}}}},
      {"images", imageList},
      {"textures", textures},
      {"materials", {nlohmann::json::parse(material)}},
      {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}}}, {"indices", 2}, {"material", 0}}}}}}},
      {"nodes", {{{"mesh", 0}}}},
      {"scenes", {{{"nodes", {0}}}}},
      {"scene", 0}};
  std::string json = document.dump();
  while (json.size() % 4) json.push_back(' ');
  Bytes out;
  appendU32(out, 0x46546C67);
  appendU32(out, 2);
  // The total covers the 12-byte file header and two 8-byte chunk headers, hence 28. With 1000
  // bytes of JSON and 2000 of binary data it is 3028. Both chunks must already be padded to
  // multiples of four here.
  appendU32(out, std::uint32_t(28 + json.size() + bin.size()));
  appendU32(out, std::uint32_t(json.size()));
  appendU32(out, 0x4E4F534A);
  out += json;
  appendU32(out, std::uint32_t(bin.size()));
  appendU32(out, 0x004E4942);
  out += bin;
  return out;
}

// The encoded images of a GLB, sorted.
std::vector<Bytes> imagesOf(const Bytes& glb) {
  std::vector<Bytes> images;
  // Anything too short for the headers gives an empty list, which cannot match the expected
  // images, so the test fails with its own message instead of an exception from substr.
  if (glb.size() < 28) return images;
  std::uint32_t jsonLength = 0;
  std::memcpy(&jsonLength, glb.data() + 12, 4);
  const nlohmann::json document = nlohmann::json::parse(glb.substr(20, jsonLength));
  // The JSON text starts at byte 20, after the file header and its own chunk header, and another
  // 8-byte chunk header precedes the binary data. A JSON length of 1000 puts that data at 1028.
  const std::size_t binStart = 20 + jsonLength + 8;
  for (const auto& image : document.value("images", nlohmann::json::array())) {
    // Each image must be embedded through a bufferView; one that refers to a file by URI is not
    // handled here.
    const auto& view = document["bufferViews"][image["bufferView"].get<std::size_t>()];
    // glTF allows byteOffset to be left out, in which case it is 0.
    images.push_back(glb.substr(binStart + view.value("byteOffset", std::size_t(0)), view["byteLength"].get<std::size_t>()));
  }
  // Sorting drops the order, so a writer may number the images differently. A missing, extra or
  // duplicated image still changes the list and fails the comparison.
  std::sort(images.begin(), images.end());
  return images;
}

// The texture files beside a .gltf document, sorted.
std::vector<Bytes> textureFilesIn(const std::string& folder) {
  std::vector<Bytes> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    // Everything that is not .gltf or .bin counts as a texture, so each export needs a folder of
    // its own. Directory order is unspecified, hence the sort below.
    if (extension != ".gltf" && extension != ".bin") files.push_back(readText(entry.path().string()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(CacheTextureRoundTripTest, EveryTextureComesBackWithItsSourceBytes) {
  using tsnx::TextureImage;
  struct Case {
    const char* name;
    std::vector<Image> images;
    const char* material;
  };
  // The second case uses image 1 for both metallic-roughness and occlusion, so three texture slots
  // must still give two images. The third covers an RGBA base colour with blending and a
  // single-channel emissive PNG.
  const std::vector<Case> cases = {
      {"packed_png",
       {{png(1, TextureImage::RGB8), "image/png"}, {png(2, TextureImage::RGB8), "image/png"}, {jpeg(3), "image/jpeg"}},
       R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":0},"metallicRoughnessTexture":{"index":1}},
           "normalTexture":{"index":2}})"},
      {"packed_jpeg_with_occlusion",
       {{jpeg(4), "image/jpeg"}, {jpeg(5), "image/jpeg"}},
       R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":0},"metallicRoughnessTexture":{"index":1}},
           "occlusionTexture":{"index":1}})"},
      {"rgba_png",
       {{png(6, TextureImage::RGBA8), "image/png"}, {png(7, TextureImage::R8), "image/png"}},
       R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":0}},"alphaMode":"BLEND",
           "emissiveTexture":{"index":1},"emissiveFactor":[1,1,1]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeScratchFolder(std::string("cache_textures_") + c.name);
    writeText(folder + "/in.glb", texturedQuad(c.images, c.material));
    std::vector<Bytes> expected;
    for (const Image& image : c.images) expected.push_back(image.bytes);
    std::sort(expected.begin(), expected.end());

    const auto direct = runTsnx(folder, {"-i", "in.glb", "-e", "direct.glb"});
    // A failed run ends the whole test, including the cases not yet reached, since the later steps
    // need its output files.
    ASSERT_EQ(direct.exitCode, 0) << direct.out << direct.err;
    const auto save = runTsnx(folder, {"-i", "in.glb", "-e", "in.tsncache"});
    ASSERT_EQ(save.exitCode, 0) << save.out << save.err;
    // Loading happens in a separate process from saving, so nothing the first run kept in memory
    // can supply the images.
    const auto load = runTsnx(folder, {"-i", "in.tsncache", "-e", "cached.glb"});
    ASSERT_EQ(load.exitCode, 0) << load.out << load.err;

    EXPECT_TRUE(imagesOf(readText(folder + "/direct.glb")) == expected) << "the direct path re-encoded an image";
    EXPECT_TRUE(imagesOf(readText(folder + "/cached.glb")) == expected) << "the cache path re-encoded an image";

    // The same two routes are repeated with .gltf output, where textures become separate files.
    // The subfolders keep them apart from each other and from in.glb and the cache.
    const auto directFiles = runTsnx(folder, {"-i", "in.glb", "-e", "direct/out.gltf"});
    ASSERT_EQ(directFiles.exitCode, 0) << directFiles.out << directFiles.err;
    const auto cachedFiles = runTsnx(folder, {"-i", "in.tsncache", "-e", "cached/out.gltf"});
    ASSERT_EQ(cachedFiles.exitCode, 0) << cachedFiles.out << cachedFiles.err;
    EXPECT_TRUE(textureFilesIn(folder + "/direct") == expected) << "the direct path re-encoded a texture file";
    EXPECT_TRUE(textureFilesIn(folder + "/cached") == expected) << "the cache path re-encoded a texture file";
  }
}

} // namespace
