// tsnx runs on the two glTF fixtures made with Blender (the helmet GLB with
// textures, a texture transform, a skin, an animation and a light; the
// specular-glossiness document with external images, one with a blank in its
// name). What tsnx writes is compared with the source through tinygltf and
// glTF-Transform, KTX2 images are read with ktx-parse, and every output goes
// through the Khronos validator.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "GltfValidator.h"
#include "gltf/TinyGltf.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/TextContains.h"
#include "FormatFixtures.h"

namespace {

namespace fs = std::filesystem;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;

using tsnx::testing::kFormats;
using tsnx::testing::kModules;
// Initialised from another global, which works because the inline kFormats is defined earlier in
// this translation unit.
const std::string kData = kFormats + "/gltf/tests/data/";
const std::vector<std::string> kSpecGlossFiles = {"specgloss.gltf", "specgloss.bin", "diffuse.png", "spec gloss.png"};

using tsnx::test::contains;

// The shell's exit status is 0 just when node can be started. Callers skip their Node checks
// otherwise, so the tests still run on a machine without it.
bool haveNode() { return std::system("node --version > /dev/null 2>&1") == 0; }

// Copies the named fixtures into a scratch folder, where the tool then runs and writes, so the
// fixture folder itself is not changed and a test may delete its copies. Without options copy_file
// throws when the target exists, so the folder must not hold these files yet.
std::string fixtureFolder(const std::string& name, const std::vector<std::string>& files) {
  const std::string folder = makeScratchFolder(name);
  for (const std::string& file : files) fs::copy_file(kData + file, folder + "/" + file);
  return folder;
}

std::string fixtureVerdict(const std::string& file) { return tsnx::testing::gltfValidatorVerdict(file); }

// An empty verdict stands for no validation and passes without a check; otherwise the text must
// match exactly, trailing newline included.
void expectFixtureValid(const std::string& file) {
  const std::string verdict = fixtureVerdict(file);
  if (!verdict.empty()) {
    EXPECT_EQ(verdict, "errors 0\n") << file;
  }
}

// What glTF-Transform reads, one line per item (see read_gltf_transform.js),
// or empty when it is not installed.
std::vector<std::string> gltfTransform(const std::string& file) {
  // Both the package and Node are needed. Callers take an empty result to mean "skip these
  // comparisons", which is why they test it before comparing anything.
  if (!fs::exists(kModules + "/@gltf-transform/core") || !haveNode()) return {};
  // The paths are in single quotes because outputs such as "out/spec gloss/mr model.gltf" contain
  // blanks and would otherwise be split by the shell.
  std::istringstream lines(tsnx::test::commandOutput("NODE_PATH='" + kModules + "' node '" + kFormats +
                                                     "/gltf/tests/read_gltf_transform.js' '" + file + "'"));
  std::vector<std::string> result;
  for (std::string line; std::getline(lines, line);) result.push_back(line);
  return result;
}

// The lines of `lines` that begin with `prefix`.
std::vector<std::string> linesStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> result;
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) result.push_back(line);
  return result;
}

// Turns a URI into a file name: in "spec%20gloss.png" the digits "20" read as hexadecimal give 32,
// the blank, and the index then skips them. A '%' with fewer than two characters after it is
// copied as it stands, while a pair such as "zz" makes std::stoi throw and so fails the test.
std::string percentDecoded(const std::string& uri) {
  std::string result;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size()) {
      result += char(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      result += uri[i];
    }
  }
  return result;
}

// Every URI of a .gltf document: percent-encoded (no blank) and naming a file
// beside the document.
void expectEncodedUrisOfExistingFiles(const std::string& document) {
  const auto json = nlohmann::json::parse(readText(document));
  const fs::path folder = fs::path(document).parent_path();
  for (const char* list : {"buffers", "images"}) {
    for (const auto& entry : json.value(list, nlohmann::json::array())) {
      // Images stored in a buffer view have no URI and name no file, so they are passed over.
      if (!entry.contains("uri")) continue;
      const std::string uri = entry.at("uri");
      // Checked on the raw URI, since decoding would bring the blanks back.
      EXPECT_EQ(uri.find(' '), std::string::npos) << uri;
      // Resolved against the document's folder, not the working directory, as glTF defines
      // relative URIs. An embedded data URI would fail here, so the document has to use external
      // files.
      EXPECT_TRUE(fs::exists(folder / percentDecoded(uri))) << uri;
    }
  }
}

// Reads the JSON chunk straight from the bytes, without a glTF library that might hide or
// normalise members. The chunk length is at byte 12, after the 12-byte header, and the JSON begins
// at 20, after that length and the 4-byte chunk type. A file shorter than that gives null;
// malformed JSON throws.
nlohmann::json fixtureGlbJson(const std::string& path) {
  const std::string glb = readText(path);
  std::uint32_t length = 0;
  if (glb.size() < 20) return {};
  std::memcpy(&length, glb.data() + 12, 4);
  return nlohmann::json::parse(glb.substr(20, length));
}

// Accepts each image without decoding it. The tests look at image files by other means, and a
// decoder that does not know KTX2 would make the whole load fail.
bool acceptImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  return true;
}

// Picks the binary or the text loader by the ".glb" ending. A failed load is recorded but the
// model is still returned, possibly empty, so the callers' checks on counts and their .at() calls
// are what stop a test from going on with it.
tinygltf::Model loadWithTinygltf(const std::string& path) {
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(&acceptImage, nullptr);
  tinygltf::Model model;
  std::string error, warning;
  const bool ok = path.size() > 4 && path.substr(path.size() - 4) == ".glb"
                      ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                      : loader.LoadASCIIFromFile(&model, &error, &warning, path);
  EXPECT_TRUE(ok) << path << ": " << error;
  return model;
}

// The floats of a tightly packed float accessor.
std::vector<float> accessorFloats(const tinygltf::Model& model, int index) {
  // Copies the data in one block and ignores the view's byteStride, so it suits key times, key
  // values and matrices but not interleaved vertex data, which vertexValues reads. For 24 rotation
  // keys, count is 24 * 4 = 96 floats, or 384 bytes.
  const tinygltf::Accessor& accessor = model.accessors.at(std::size_t(index));
  EXPECT_EQ(accessor.componentType, TINYGLTF_COMPONENT_TYPE_FLOAT);
  const tinygltf::BufferView& view = model.bufferViews.at(std::size_t(accessor.bufferView));
  const std::size_t count = accessor.count * std::size_t(tinygltf::GetNumComponentsInType(std::uint32_t(accessor.type)));
  const std::vector<unsigned char>& data = model.buffers.at(std::size_t(view.buffer)).data;
  std::vector<float> values(count);
  const std::size_t offset = view.byteOffset + accessor.byteOffset;
  // The range is checked before the copy, so a wrong offset in the written file becomes a test
  // failure instead of a read past the buffer.
  if (offset + count * 4 > data.size()) {
    ADD_FAILURE() << "accessor " << index << " past its buffer";
    return {};
  }
  std::memcpy(values.data(), data.data() + offset, count * 4);
  return values;
}

// The components of every element of a vertex accessor (float, unsigned byte
// or unsigned short, not normalised), strided views included.
std::vector<std::vector<double>> vertexValues(const tinygltf::Model& model, int index) {
  const tinygltf::Accessor& accessor = model.accessors.at(std::size_t(index));
  const tinygltf::BufferView& view = model.bufferViews.at(std::size_t(accessor.bufferView));
  const std::vector<unsigned char>& data = model.buffers.at(std::size_t(view.buffer)).data;
  const std::size_t components = std::size_t(tinygltf::GetNumComponentsInType(std::uint32_t(accessor.type)));
  const std::size_t size = std::size_t(tinygltf::GetComponentSizeInBytes(std::uint32_t(accessor.componentType)));
  // A byteStride of 0 means the elements are packed. With a stride of 32 and an accessor offset of
  // 24, element 2 starts at 24 + 2 * 32 = 88 within the view.
  const std::size_t stride = view.byteStride ? view.byteStride : components * size;
  std::vector<std::vector<double>> result;
  for (std::size_t k = 0; k < accessor.count; ++k) {
    const std::size_t at = view.byteOffset + accessor.byteOffset + k * stride;
    if (at + components * size > data.size()) {
      ADD_FAILURE() << "accessor " << index << " past its buffer";
      return {};
    }
    std::vector<double> element;
    for (std::size_t c = 0; c < components; ++c) {
      const unsigned char* p = data.data() + at + c * size;
      if (accessor.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
        float f;
        // Copied with memcpy because p is a byte pointer into the buffer and need not be aligned
        // for the type.
        std::memcpy(&f, p, 4);
        element.push_back(f);
      } else if (accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
        std::uint16_t u;
        std::memcpy(&u, p, 2);
        element.push_back(u);
      } else {
        // Every other component type ends here and is read as one unsigned byte, so accessors of
        // signed or 32-bit integers must not be passed in.
        element.push_back(*p);
      }
    }
    result.push_back(element);
  }
  return result;
}

// Per vertex, keyed by its rounded position and UV: the joint names and
// weights that move it.
std::map<std::vector<long>, std::set<std::pair<std::string, long>>> skinWeights(const tinygltf::Model& model) {
  // Builds a description of the skinning that does not depend on vertex order or node numbering,
  // since an export may change both. Only the first primitive of the first mesh is read, and a
  // missing attribute throws.
  const auto& attributes = model.meshes.at(0).primitives.at(0).attributes;
  const auto positions = vertexValues(model, attributes.at("POSITION")), uvs = vertexValues(model, attributes.at("TEXCOORD_0"));
  const auto joints = vertexValues(model, attributes.at("JOINTS_0")), weights = vertexValues(model, attributes.at("WEIGHTS_0"));
  std::map<std::vector<long>, std::set<std::pair<std::string, long>>> result;
  // Bounded by the shortest list, because vertexValues returns an empty one after a failure.
  for (std::size_t v = 0; v < positions.size() && v < uvs.size() && v < joints.size() && v < weights.size(); ++v) {
    std::vector<long> key;
    // Five decimals are kept: 0.123456 becomes 12346. Vertices that share position and UV, for
    // example those split by their normals, fall under one key and their influences merge in its
    // set.
    for (double x : positions[v]) key.push_back(std::lround(x * 1e5));
    for (double x : uvs[v]) key.push_back(std::lround(x * 1e5));
    for (std::size_t c = 0; c < 4; ++c) {
      // The joint index in a slot of weight 0 has no effect and may differ between two equivalent
      // files, so it is left out.
      if (weights[v][c] == 0) continue;
      // JOINTS_0 holds positions in the skin's joint list, and that list holds node indices. Both
      // steps are needed to reach the name.
      const int joint = model.skins.at(0).joints.at(std::size_t(joints[v][c]));
      result[key].insert({model.nodes.at(std::size_t(joint)).name, std::lround(weights[v][c] * 1e5)});
    }
  }
  return result;
}

// A single number gives one entry and an array gives its elements. Anything else, such as the null
// value tinygltf returns for an absent member, gives an empty list, so a member absent from both
// files compares equal and one absent from only one shows as a size difference.
std::vector<double> numbers(const tinygltf::Value& value) {
  std::vector<double> result;
  if (value.IsNumber()) return {value.GetNumberAsDouble()};
  for (std::size_t i = 0; value.IsArray() && i < value.ArrayLen(); ++i) result.push_back(value.Get(int(i)).GetNumberAsDouble());
  return result;
}

// The result refers into the model, which has to outlive it. When no node matches, the failure is
// recorded and a static empty node is returned, so the reference stays valid and the test can go
// on.
const tinygltf::Node& nodeNamed(const tinygltf::Model& model, const std::string& name) {
  for (const tinygltf::Node& node : model.nodes)
    if (node.name == name) return node;
  ADD_FAILURE() << "no node " << name;
  static const tinygltf::Node none;
  return none;
}

// One animated property: key times and values (3 or 4 floats per key).
struct Track {
  std::vector<float> times;
  // Keys follow one another: key k begins at k * width, so with width 4 key 2 is values 8 to 11.
  std::vector<float> values;
  // Also selects the interpolation in sample(): 3 is blended linearly, 4 is treated as a
  // quaternion.
  std::size_t width = 3;
  bool linear = true;
};

// The tracks of the first animation by "<node name> <path>".
std::map<std::string, Track> animationTracks(const tinygltf::Model& model) {
  // Keyed by node name, so the order of channels and nodes does not matter. Names have to be
  // unique among the animated nodes, as a second channel with the same name and path would replace
  // the first; a model without animations gives an empty map.
  std::map<std::string, Track> tracks;
  if (model.animations.empty()) return tracks;
  const tinygltf::Animation& animation = model.animations[0];
  for (const tinygltf::AnimationChannel& channel : animation.channels) {
    const tinygltf::AnimationSampler& sampler = animation.samplers.at(std::size_t(channel.sampler));
    Track track;
    track.times = accessorFloats(model, sampler.input);
    track.values = accessorFloats(model, sampler.output);
    track.width = channel.target_path == "rotation" ? 4 : 3;
    track.linear = sampler.interpolation == "LINEAR";
    tracks[model.nodes.at(std::size_t(channel.target_node)).name + " " + channel.target_path] = track;
  }
  return tracks;
}

// Key k widened to four components, the last staying 0 for width 3. The index is not checked, so k
// has to be below the number of keys.
std::array<double, 4> key(const Track& track, std::size_t k) {
  std::array<double, 4> v{};
  for (std::size_t c = 0; c < track.width; ++c) v[c] = track.values[k * track.width + c];
  return v;
}

// The track's value at time t: linear between keys, spherical for rotations.
std::array<double, 4> sample(const Track& track, double t) {
  // Finds the segment that holds t. The index stops at size - 2 so that key k + 1 exists, which
  // means a track needs at least two keys. For times 0, 1, 2 and t = 2, k stops at 1, and the
  // fraction of 1 then gives the last key.
  std::size_t k = 0;
  while (k + 2 < track.times.size() && track.times[k + 1] <= t) ++k;
  const std::array<double, 4> a = key(track, k), b0 = key(track, k + 1);
  // Clamping holds the first or last key for times outside the track.
  const double u = std::clamp((t - track.times[k]) / (track.times[k + 1] - track.times[k]), 0.0, 1.0);
  std::array<double, 4> result{};
  if (track.width == 3) {
    for (int c = 0; c < 3; ++c) result[c] = a[c] + u * (b0[c] - a[c]);
    return result;
  }
  double dot = 0;
  for (int c = 0; c < 4; ++c) dot += a[c] * b0[c];
  // A quaternion and its negative are the same rotation. When the dot product is negative the
  // second key is flipped, so the blend takes the shorter way round.
  const double sign = dot < 0 ? -1 : 1;
  // Rounding can lift the dot product of two unit quaternions slightly above 1, for which acos
  // would return NaN.
  dot = std::min(1.0, std::fabs(dot));
  const double angle = std::acos(dot);
  // Near-equal keys would divide by a sine of almost 0, so they get the linear weights. For an
  // angle of 90 degrees and u = 0.5, both weights are sin 45 / sin 90, about 0.707.
  const double wa = angle < 1e-9 ? 1 - u : std::sin((1 - u) * angle) / std::sin(angle);
  const double wb = angle < 1e-9 ? u : std::sin(u * angle) / std::sin(angle);
  for (int c = 0; c < 4; ++c) result[c] = wa * a[c] + wb * sign * b0[c];
  return result;
}

TEST(GltfFixturesEndToEnd, HelmetWithKtx2BaseColourKeepsSkinAnimationLightAndTransform) {
  const std::string folder = fixtureFolder("helmet_ktx2", {"helmet.glb"});
  const auto result = runTsnx(folder, {"-i", "helmet.glb", "-s", "export:baseColorMapFormat", "ktx2", "-e", "out/helmet.gltf"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::string document = folder + "/out/helmet.gltf";

  // The base colour texture takes its image from KHR_texture_basisu alone.
  const auto json = nlohmann::json::parse(readText(document));
  // The extension has to be in both lists: with no plain "source" to fall back on, a reader that
  // does not know it could not show the texture.
  for (const char* list : {"extensionsUsed", "extensionsRequired"}) {
    const auto names = json.value(list, nlohmann::json::array());
    EXPECT_NE(std::find(names.begin(), names.end(), "KHR_texture_basisu"), names.end()) << list << json.dump();
  }
  const auto& baseColor = json.at("materials").at(0).at("pbrMetallicRoughness").at("baseColorTexture");
  const auto& texture = json.at("textures").at(baseColor.at("index").get<std::size_t>());
  EXPECT_FALSE(texture.contains("source")) << texture.dump();
  const auto& basisu = texture.at("extensions").at("KHR_texture_basisu");
  ASSERT_TRUE(basisu.contains("source")) << texture.dump();
  const std::string uri = json.at("images").at(basisu.at("source").get<std::size_t>()).at("uri");
  EXPECT_EQ(uri, "material0_basecolor.ktx2");
  if (fs::exists(kModules + "/ktx-parse") && haveNode()) {
    const std::string parsed = tsnx::test::commandOutput("node '" TSN_KTX_PARSE_ORACLE "' '" + kModules + "' '" + folder +
                                                         "/out/" + percentDecoded(uri) + "'");
    // vkFormat 0 is VK_FORMAT_UNDEFINED, which KTX2 uses for Basis Universal data.
    EXPECT_TRUE(contains(parsed, "\"vkFormat\":0,\"typeSize\":1,\"width\":64,\"height\":64,")) << parsed;
  }

  const tinygltf::Model source = loadWithTinygltf(folder + "/helmet.glb");
  const tinygltf::Model written = loadWithTinygltf(document);
  // These counts are fatal checks because the code below indexes element 0 of each list.
  ASSERT_EQ(written.skins.size(), 1u);
  ASSERT_EQ(written.lights.size(), 1u);
  ASSERT_EQ(written.animations.size(), 1u);

  // The skin: the same joints in the same order, the same inverse bind matrices.
  auto jointNames = [](const tinygltf::Model& model) {
    // Names are compared because the export may number the nodes differently.
    std::vector<std::string> names;
    for (int joint : model.skins.at(0).joints) names.push_back(model.nodes.at(std::size_t(joint)).name);
    return names;
  };
  EXPECT_EQ(jointNames(written), jointNames(source));
  // The order counts, since JOINTS_0 indexes this list. The literal names also rule out two empty
  // lists passing as equal.
  EXPECT_EQ(jointNames(written), (std::vector<std::string>{"Root", "Crown"}));
  EXPECT_EQ(accessorFloats(written, written.skins[0].inverseBindMatrices),
            accessorFloats(source, source.skins[0].inverseBindMatrices));
  EXPECT_EQ(nodeNamed(written, "Helmet").skin, 0);
  // Every vertex keeps its joints and weights.
  const auto weights = skinWeights(written);
  // The number of distinct position and UV pairs, not of vertices. It shows that the next
  // comparison is not between two empty maps.
  EXPECT_EQ(weights.size(), 151u);
  EXPECT_TRUE(weights == skinWeights(source));

  // The light and its node.
  EXPECT_EQ(written.lights[0].type, source.lights[0].type);
  EXPECT_EQ(written.lights[0].name, source.lights[0].name);
  EXPECT_EQ(written.lights[0].color, source.lights[0].color);
  EXPECT_EQ(written.lights[0].intensity, source.lights[0].intensity);
  const tinygltf::Node& lamp = nodeNamed(written, "Lamp");
  // The node must refer to light 0, the only one written.
  EXPECT_EQ(numbers(lamp.extensions.at("KHR_lights_punctual").Get("light")), std::vector<double>{0});
  EXPECT_EQ(lamp.translation, nodeNamed(source, "Lamp").translation);
  EXPECT_EQ(lamp.rotation, nodeNamed(source, "Lamp").rotation);

  // The base colour's texture transform.
  const tinygltf::Value& transform =
      written.materials.at(0).pbrMetallicRoughness.baseColorTexture.extensions.at("KHR_texture_transform");
  const tinygltf::Value& sourceTransform =
      source.materials.at(0).pbrMetallicRoughness.baseColorTexture.extensions.at("KHR_texture_transform");
  // (RapidJSON's default parsing may differ in the last bit between two
  // spellings of one double.)
  for (const char* member : {"offset", "rotation", "scale"}) {
    // Members absent from a transform come back as empty lists, so the size check below also
    // catches one that was dropped or added.
    const std::vector<double> value = numbers(transform.Get(member)), was = numbers(sourceTransform.Get(member));
    ASSERT_EQ(value.size(), was.size()) << member;
    for (std::size_t i = 0; i < value.size(); ++i) EXPECT_NEAR(value[i], was[i], 1e-15) << member;
  }
  // A literal value shows that the source has a real transform, which two absent members would
  // not.
  EXPECT_EQ(numbers(transform.Get("scale")), (std::vector<double>{2, 2}));

  // The animation after the import's reduction: Blender samples every frame;
  // the constant tracks and the linear slide keep their two end keys, the
  // nod keeps what its curve needs. The kept keys are source keys, and the
  // reduced track reproduces every source key within the import's tolerance
  // (1e-6 for translation and scale, 1e-5 for rotation).
  const auto sourceTracks = animationTracks(source), writtenTracks = animationTracks(written);
  ASSERT_EQ(sourceTracks.size(), 6u);
  ASSERT_EQ(writtenTracks.size(), sourceTracks.size());
  for (const auto& [name, original] : sourceTracks) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(writtenTracks.count(name));
    const Track& reduced = writtenTracks.at(name);
    ASSERT_TRUE(reduced.linear);
    ASSERT_EQ(original.times.size(), 24u);
    // sample() reads two neighbouring keys, so fewer than two must end the test here.
    ASSERT_GE(reduced.times.size(), 2u);
    EXPECT_EQ(reduced.times.front(), original.times.front());
    EXPECT_EQ(reduced.times.back(), original.times.back());
    // The nod is the one curved track. More than half of its 24 keys have to remain, while the
    // straight or constant tracks go down to their ends.
    if (name == "Crown rotation") {
      EXPECT_GT(reduced.times.size(), 12u);
    } else {
      EXPECT_EQ(reduced.times.size(), 2u);
    }
    for (std::size_t k = 0; k < reduced.times.size(); ++k) {
      // Exact float equality is intended: a reduced track may drop keys but not move them in time.
      // The position found gives the source key to compare with.
      const auto at = std::find(original.times.begin(), original.times.end(), reduced.times[k]);
      ASSERT_NE(at, original.times.end()) << "time " << reduced.times[k];
      const std::array<double, 4> kept = key(reduced, k), was = key(original, std::size_t(at - original.times.begin()));
      for (std::size_t c = 0; c < reduced.width; ++c) EXPECT_NEAR(kept[c], was[c], 1e-7);
    }
    // Track names end in the animated path, so the name tells which tolerance applies.
    const double tolerance = name.find("rotation") != std::string::npos ? 1e-5 : 1e-6;
    // Goes through the dropped keys too, not just the kept ones. The factor 1.5 leaves room for
    // float rounding: 1.5e-5 for rotations and 1.5e-6 for the rest.
    for (std::size_t j = 0; j < original.times.size(); ++j) {
      const std::array<double, 4> value = sample(reduced, original.times[j]), was = key(original, j);
      for (std::size_t c = 0; c < reduced.width; ++c) EXPECT_NEAR(value[c], was[c], 1.5 * tolerance) << "key " << j;
    }
  }

  // glTF-Transform reads the same material and extensions, the base colour
  // now as KTX2, and the normal map's PNG bytes as they were.
  const auto before = gltfTransform(folder + "/helmet.glb"), after = gltfTransform(document);
  if (!before.empty()) {
    EXPECT_EQ(linesStarting(after, "material"), linesStarting(before, "material"));
    EXPECT_EQ(linesStarting(before, "material"), (std::vector<std::string>{"material 0 HelmetShell "}));
    EXPECT_EQ(linesStarting(before, "extensions"),
              (std::vector<std::string>{"extensions KHR_lights_punctual KHR_texture_transform"}));
    EXPECT_EQ(linesStarting(after, "extensions"),
              (std::vector<std::string>{"extensions KHR_lights_punctual KHR_texture_basisu KHR_texture_transform"}));
    EXPECT_EQ(linesStarting(after, "lights"), linesStarting(before, "lights"));
    EXPECT_EQ(linesStarting(after, "lights"), (std::vector<std::string>{"lights 1"}));
    std::set<std::string> mimeTypes;
    // Cuts out the text between the second and the last blank. The search starts at 8, just past
    // "texture ", so in a line like "texture 0 image/png 570" it finds the blank at 9, the last
    // one is at 19, and the 9 characters from 10 are "image/png".
    for (const std::string& line : linesStarting(after, "texture"))
      mimeTypes.insert(line.substr(line.find(' ', 8) + 1, line.rfind(' ') - line.find(' ', 8) - 1));
    EXPECT_EQ(mimeTypes, (std::set<std::string>{"image/ktx2", "image/png"})) << ::testing::PrintToString(after);
  }
  // Compares the size only, but also runs where Node is not installed.
  EXPECT_EQ(readText(folder + "/out/material0_normal.png").size(), 570u);
  expectFixtureValid(document);
}

TEST(GltfFixturesEndToEnd, HelmetFromStandardInputEqualsTheFileImport) {
  const std::string folder = fixtureFolder("helmet_stdin", {"helmet.glb"});
  const auto piped = runTsnx(folder, {"-i", "-", "-e", "out/stdin.glb"}, "helmet.glb");
  ASSERT_EQ(piped.exitCode, 0) << piped.out << piped.err;
  for (const std::string& line : std::vector<std::string>{"Defaulting to \"model/gltf-binary\" stdin format.\n", "Loading glTF binary asset from stdin.\n",
                                 "Read " + std::to_string(fs::file_size(folder + "/helmet.glb")) + " bytes from stdin\n"}) {
    EXPECT_TRUE(contains(piped.out, line)) << line << piped.out;
  }
  const auto fromFile = runTsnx(folder, {"-i", "helmet.glb", "-e", "out/file.glb"});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.out << fromFile.err;
  const std::string written = readText(folder + "/out/stdin.glb");
  // Rules out two empty or truncated files passing as equal below.
  EXPECT_GT(written.size(), 1000u);
  // Byte equality means that nothing about the way the model came in, such as its name, reaches
  // the output. Validating one of the two files is then enough.
  EXPECT_TRUE(written == readText(folder + "/out/file.glb"));
  expectFixtureValid(folder + "/out/stdin.glb");
}

TEST(GltfFixturesEndToEnd, SpecularGlossinessConvertedToMetalRoughWithItsExternalImages) {
  const std::string folder = fixtureFolder("specgloss", kSpecGlossFiles);
  const auto glb = runTsnx(folder, {"-i", "specgloss.gltf", "-s", "export:convertToMetalRough", "true", "-e", "out/mr.glb"});
  ASSERT_EQ(glb.exitCode, 0) << glb.out << glb.err;
  // The same export as .gltf, with a blank in the texture file names (the
  // prefix) and in the binary file's name.
  const std::string document = folder + "/out/spec gloss/mr model.gltf";
  const auto gltf = runTsnx(folder, {"-i", "specgloss.gltf", "-s", "export:convertToMetalRough", "true", "-s",
                                     "export:textureMapFilePrefix", "spec gloss ", "-e", "out/spec gloss/mr model.gltf"});
  ASSERT_EQ(gltf.exitCode, 0) << gltf.out << gltf.err;

  // "spec%20gloss.png" was found as "spec gloss.png": no image failed, and
  // the glossiness it holds became the roughness of a metallic-roughness
  // texture.
  for (const auto* run : {&glb, &gltf}) {
    // Both streams are searched, so the check does not depend on which one carries the message.
    EXPECT_FALSE(contains(run->out + run->err, "Failed to load external")) << run->out << run->err;
    EXPECT_FALSE(contains(run->out + run->err, "not found")) << run->out << run->err;
  }
  const auto json = fixtureGlbJson(folder + "/out/mr.glb");
  // Searching the dumped text covers the material as well as the lists of extensions.
  EXPECT_FALSE(contains(json.dump(), "KHR_materials_pbrSpecularGlossiness")) << json.dump();
  const auto& pbr = json.at("materials").at(0).at("pbrMetallicRoughness");
  EXPECT_TRUE(pbr.contains("baseColorTexture")) << json.dump();
  EXPECT_TRUE(pbr.contains("metallicRoughnessTexture")) << json.dump();
  // The glossiness factor (0.8) is part of the roughness texture, not a
  // roughness factor of 1 - 0.8 on top of it.
  EXPECT_EQ(pbr.value("roughnessFactor", 1.0), 1.0) << json.dump();
  // One image for the base colour and one for metallic-roughness; the source's specular-glossiness
  // image is not carried along as a third.
  EXPECT_EQ(json.at("images").size(), 2u);

  const auto text = nlohmann::json::parse(readText(document));
  EXPECT_FALSE(contains(text.dump(), "KHR_materials_pbrSpecularGlossiness"));
  // The binary file takes its name from the document, and its blank has to be encoded in the URI.
  EXPECT_EQ(text.at("buffers").at(0).at("uri"), "mr%20model.data.bin");
  for (const auto& image : text.at("images")) {
    // The blank that ends the prefix is encoded too, so it appears as "%20" right before
    // "material0_".
    EXPECT_EQ(image.at("uri").get<std::string>().rfind("spec%20gloss%20material0_", 0), 0u) << image.dump();
  }
  expectEncodedUrisOfExistingFiles(document);

  // glTF-Transform sees the same material in both outputs, without the
  // specular-glossiness extension the source has, and two textures.
  const auto source = gltfTransform(folder + "/specgloss.gltf");
  if (!source.empty()) {
    EXPECT_EQ(linesStarting(source, "material"),
              (std::vector<std::string>{"material 0 SpecGloss KHR_materials_pbrSpecularGlossiness"}));
    EXPECT_EQ(linesStarting(source, "extensions"),
              (std::vector<std::string>{"extensions KHR_materials_pbrSpecularGlossiness"}));
    for (const std::string& output : {folder + "/out/mr.glb", document}) {
      SCOPED_TRACE(output);
      const auto read = gltfTransform(output);
      EXPECT_EQ(linesStarting(read, "material"), (std::vector<std::string>{"material 0 SpecGloss "}));
      // Nothing follows the blank, so the list of extensions is empty.
      EXPECT_EQ(linesStarting(read, "extensions"), (std::vector<std::string>{"extensions "}));
      EXPECT_EQ(linesStarting(read, "texture").size(), 2u) << ::testing::PrintToString(read);
    }
  }
  expectFixtureValid(folder + "/out/mr.glb");
  expectFixtureValid(document);

  // Without the file the import names it, so the checks above are not vacuous.
  fs::remove(folder + "/spec gloss.png");
  const auto missing = runTsnx(folder, {"-i", "specgloss.gltf", "-e", "out/missing.glb"});
  // The message gives the decoded name, with the blank, as the import looks for it on disk. The
  // exit code is left unchecked.
  EXPECT_TRUE(contains(missing.out + missing.err, "File not found : spec gloss.png")) << missing.out << missing.err;
}

} // namespace
