/*
 * Checks the byte layout of the asset cache and how reading it back behaves. An asset is turned
 * into a string by the fixture, in some tests patched or cut short, and then read back through one
 * helper that returns the status. The layout tests build the expected bytes by hand with a small
 * chained writer; the damage tests find their targets by adding up the sizes of the fields in
 * front of them. Such an offset moves when a field is added or resized before it, so a format
 * change means updating the sums as well as the expected bytes.
 */
#include "WorkshopFixture.h"

#include "cache/AssetCache.h"
#include "cache/AssetRecords.h"
#include "archive/BoundedBinaryIArchive.h"

#include <gtest/gtest.h>

#include <boost/archive/binary_oarchive.hpp>

#include <cstring>
#include <filesystem>
#include <sstream>

namespace tsnx {
namespace {

// Little-endian byte strings of archive fields.
struct Bytes {
    std::string text;
    Bytes& u8(std::uint8_t v) { text.push_back(char(v)); return *this; }
    // Copies the value's bytes as they lie in memory, so the string is little-endian because the
    // machine running the test is.
    Bytes& i32(std::int32_t v) { return raw(&v, 4); }
    Bytes& u64(std::uint64_t v) { return raw(&v, 8); }
    Bytes& f64(double v) { return raw(&v, 8); }
    // A string is an 8-byte length followed by its characters with no terminator: "slots" would
    // take 8 + 5 = 13 bytes.
    Bytes& str(const std::string& s) { u64(s.size()); text += s; return *this; }
    // Tracking flag and class version, written before a type's first object.
    Bytes& classInfo(std::uint8_t tracking, std::int32_t version) { return u8(tracking).i32(version); }
    // An empty collection: count and item version (the class version of
    // the items: 1 for shared pointers, 0 for the records).
    Bytes& emptyCollection(std::int32_t itemVersion = 0) { return u64(0).i32(itemVersion); }
    Bytes& raw(const void* p, std::size_t n) { text.append(static_cast<const char*>(p), n); return *this; }
};

// The 40 bytes boost puts before the first object: the signature with its length (8 + 22), the
// library version in two bytes, the sizes of int, long, float and double, and a 32-bit 1 that
// shows the byte order. Offsets in the tests below start from this 40.
std::string header() {
    Bytes b;
    b.str("serialization::archive").u8(18).u8(0).u8(4).u8(8).u8(4).u8(8).i32(1);
    return b.text;
}

// Passes the exact string length as the size of the file. The string outlives the read, so a
// temporary such as a substr result may be passed in.
tsn::Status readBytes(const std::string& bytes, Asset& asset) {
    MemoryInputBuffer in(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return readAssetCache(in, bytes.size(), asset);
}

// A save and load in one step. It uses EXPECT because ASSERT needs a function returning void;
// after a failed load the caller still gets an asset, which is why tests assert list sizes before
// indexing.
Asset reloaded(const Asset& asset) {
    const std::string bytes = test::saveToBytes(asset);
    Asset loaded;
    const tsn::Status status = readBytes(bytes, loaded);
    EXPECT_EQ(status.code(), 0) << status.message();
    return loaded;
}

TEST(AssetCache, HeaderAndAssetClassInfoAreBoostsBinaryArchive) {
    const std::string bytes = test::saveToBytes(Asset());
    ASSERT_GE(bytes.size(), 45u);
    EXPECT_EQ(bytes.size() >= 40 ? bytes.substr(0, 40) : "", header());
    // One tracking byte of 0, then version 9 in 32 bits. The explicit length of 5 is needed
    // because the literal starts with a zero byte and would otherwise end there.
    EXPECT_EQ(bytes.substr(40, 5), std::string("\x00\x09\x00\x00\x00", 5));
}

// Pins the order and width of the fields of an asset with nothing in it. A field added to, dropped
// from or moved within the archive fails here first, and the version expected in the class info
// should be considered with it.
TEST(AssetCache, EmptyAssetArchiveFieldByField) {
    Asset asset;
    // A new asset already holds a material, which would add a whole record to the expected bytes.
    asset.materials.clear();
    // Node ids come from a running counter, so the root's id would otherwise depend on the tests
    // that ran before.
    asset.root.id = 0;
    Bytes b;
    b.raw(header().data(), 40).classInfo(0, 9);
    b.i32(-1);                                  // defaultMaterialIndex
    b.classInfo(0, 0).emptyCollection(1);       // meshes
    b.classInfo(0, 0).emptyCollection(1);       // skins
    b.classInfo(0, 0);                          // root node
    b.classInfo(0, 0);                          //   its instance part
    b.i32(-1).i32(-1).i32(Instance::TrsForm);   //   mesh, skin, transform mode
    b.classInfo(0, 0);                          //   matrix, column by column
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) b.f64(r == c ? 1 : 0);
    b.classInfo(0, 0).f64(0).f64(0).f64(0);     //   translation
    b.classInfo(0, 0).f64(0).f64(0).f64(0).f64(1); // rotation x, y, z, w
    // Boost writes a class's info once per archive, before its first object. The translation has
    // already brought it for this vector type, so the scale is three bare doubles.
    b.f64(1).f64(1).f64(1);                     //   scale (class info given)
    b.classInfo(0, 0).emptyCollection();        //   children
    b.str("").i32(0).i32(-1);                   //   name, id, light index
    b.classInfo(0, 0).emptyCollection();        // lights
    b.classInfo(0, 0).emptyCollection(1);       // materials
    b.classInfo(0, 0).emptyCollection();        // animations
    b.u8(0).u8(0);                              // skinned animations, morph targets
    b.classInfo(0, 0).emptyCollection();        // animation names
    b.f64(0).f64(0).str("");                    // displacement references, copyright
    // Compares the whole string, so extra bytes at the end fail as well as wrong ones.
    EXPECT_EQ(test::saveToBytes(asset), b.text);
}

TEST(AssetCache, RecordBodiesHaveTheirDocumentedSizes) {
    // Leaves out the 40-byte header, so that the sizes below count from the first class info. Each
    // call uses a fresh archive, and therefore class and object ids start again from 0.
    auto noHeader = [](auto&& write) {
        std::stringbuf out;
        boost::archive::binary_oarchive archive(out, boost::archive::no_header);
        write(archive);
        return out.str();
    };
    // Class info (5 bytes) before an index array's body of count and values.
    const tsn::UIntVector six(6, 7);
    // 6 values of 4 bytes make the 24, for 37 bytes in all. Unlike the collections of records, the
    // array has no item version after its count.
    EXPECT_EQ(noHeader([&](auto& a) { a << six; }).size(), 5u + 8 + 24);
    // Value arrays are tracked: an object id follows the class info.
    const tsn::DoubleVector nine(9, 0.5);
    // 9 doubles make the 72, and the object id adds 4, for 89 bytes in all. The id is what lets
    // two meshes refer to one positions array.
    EXPECT_EQ(noHeader([&](auto& a) { a << nine; }).size(), 5u + 4 + 8 + 72);
    // An empty buffer behind its pointer preamble: 16 bytes of record.
    const std::shared_ptr<BufferData> empty = std::make_shared<BufferDataT<float>>(BufferData::Vec3);
    const std::string key = "tsnx::BufferDataT<float>";
    Bytes preamble;
    // The pointer's class info and the buffer class's id (1, after the
    // pointer's own 0), key and class info, then its object id.
    preamble.classInfo(0, 1).u8(1).u8(0).str(key).classInfo(1, 0).i32(0);
    // The pointer is to the base class, so the archive must name the real class by its key. The
    // preamble is 5 + 2 + (8 + 24) + 5 + 4 = 48 bytes, and the record of 8 + 4 + 4 brings the
    // string to 64.
    const std::string buffer = noHeader([&](auto& a) { a << empty; });
    ASSERT_EQ(buffer.size(), preamble.text.size() + 16);
    EXPECT_EQ(buffer.substr(0, preamble.text.size()), preamble.text);
    EXPECT_EQ(buffer.substr(preamble.text.size()), Bytes().u64(0).i32(BufferData::Vec3).i32(3).text);
}

TEST(AssetCache, DecodedRgb8ImageWritesItsPixelBlockLast) {
    Asset asset = test::makeWorkshopAsset("absent.png");
    const std::string bytes = test::saveToBytes(asset);
    std::string block;
    // The same formula as the fixture's pixels: 5, 15, up to 175 for 3 x 2 pixels of 3 bytes.
    // Change both together, or the search finds nothing.
    for (int i = 0; i < 18; ++i) block.push_back(char(10 * i + 5));
    // Width 3, height 2, six doubles, decoded, option flag, then the block
    // after the source record.
    const std::size_t at = bytes.find(block);
    // Must stop the test here: npos + 1 wraps to 0, and the next search would start from the
    // beginning again.
    ASSERT_NE(at, std::string::npos);
    // Two textures use this image, so a second match would mean that its pixels were written once
    // per texture.
    EXPECT_EQ(bytes.find(block, at + 1), std::string::npos);
    EXPECT_NE(bytes.find(Bytes().u64(3).u64(2).u64(6).text), std::string::npos);
}

// Compares values through the pointers and sharing by the pointers themselves. Both are needed: a
// loader that made a copy for each user would pass the value checks and still multiply the memory
// used.
TEST(AssetCache, WorkshopRoundTripKeepsFieldsAndSharing) {
    const Asset original = test::makeWorkshopAsset("absent.png");
    const Asset loaded = reloaded(original);
    EXPECT_TRUE(loaded.valid);
    ASSERT_EQ(loaded.meshes.size(), 3u);
    for (std::size_t m = 0; m < 3; ++m) {
        const Mesh& a = *original.meshes[m];
        const Mesh& b = *loaded.meshes[m];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.nonTriangular, b.nonTriangular);
        EXPECT_EQ(a.materialIndex, b.materialIndex);
        EXPECT_EQ(*a.positions, *b.positions);
        EXPECT_EQ(a.indices, b.indices);
        EXPECT_EQ(a.normals, b.normals);
        EXPECT_EQ(a.normalIndices, b.normalIndices);
        EXPECT_EQ(a.colors, b.colors);
        EXPECT_EQ(a.quality, b.quality);
        EXPECT_EQ(a.faceMaterials, b.faceMaterials);
        EXPECT_EQ(a.polygonIds, b.polygonIds);
        EXPECT_EQ(a.jointIndices, b.jointIndices);
        EXPECT_EQ(a.jointWeights, b.jointWeights);
        EXPECT_EQ(a.uvSets, b.uvSets);
        EXPECT_EQ(a.uvIndexSets, b.uvIndexSets);
    }
    // One positions array for the first two meshes, the third its own.
    EXPECT_EQ(loaded.meshes[0]->positions, loaded.meshes[1]->positions);
    EXPECT_NE(loaded.meshes[0]->positions, loaded.meshes[2]->positions);

    EXPECT_EQ(loaded.root.children.size(), original.root.children.size());
    // The root, its six children and the two joints under the first child, 9 nodes in all.
    EXPECT_EQ(loaded.countNodes(), original.countNodes());
    const Node& right = loaded.root.children[1];
    EXPECT_EQ(right.id, original.root.children[1].id);
    EXPECT_EQ(right.rotation.coeffs(), original.root.children[1].rotation.coeffs());
    EXPECT_EQ(right.scale, original.root.children[1].scale);
    // The path left, jointA, jointB, which leads to the node kept in matrix form.
    EXPECT_EQ(loaded.root.children[0].children[0].children[0].matrix,
              original.root.children[0].children[0].children[0].matrix);
    EXPECT_EQ(loaded.root.children[5].lightIndex, 1);

    ASSERT_EQ(loaded.skins.size(), 1u);
    // Joints are node ids and not positions in a list, so they stay meaningful because the nodes'
    // own ids come back unchanged.
    EXPECT_EQ(loaded.skins[0]->joints, original.skins[0]->joints);
    EXPECT_EQ(loaded.skins[0]->skeleton, original.skins[0]->skeleton);
    // The skin holds its matrices by the base class. The cast succeeds only if the loader created
    // the float buffer named in the file.
    auto* matrices = dynamic_cast<BufferDataT<float>*>(loaded.skins[0]->inverseBindMatrices.get());
    ASSERT_NE(matrices, nullptr);
    EXPECT_EQ(matrices->values, dynamic_cast<BufferDataT<float>&>(*original.skins[0]->inverseBindMatrices).values);
    EXPECT_EQ(matrices->type, BufferData::Mat4);

    ASSERT_EQ(loaded.lights.size(), 2u);
    EXPECT_EQ(loaded.lights[1].color, original.lights[1].color);
    EXPECT_EQ(loaded.lights[1].type, Light::Spot);
    EXPECT_EQ(loaded.lights[1].outerConeAngle, original.lights[1].outerConeAngle);

    ASSERT_EQ(loaded.animations.size(), 2u);
    const Animation& slide = loaded.animations[0];
    EXPECT_EQ(slide.name, "slide");
    EXPECT_EQ(slide.channels[1].target.path, "scale");
    EXPECT_EQ(slide.channels[1].sampler, 1);
    EXPECT_EQ(slide.samplers[0].input, slide.samplers[1].input); // one key buffer
    // 1.5 lies between the keys at 1 and 2, so the result depends on key times and output values
    // together.
    EXPECT_EQ(slide.samplers[0].sampleLinear(1.5), original.animations[0].samplers[0].sampleLinear(1.5));
    EXPECT_EQ(loaded.animationNames, original.animationNames);
    EXPECT_TRUE(loaded.hasSkinnedAnimations);
    EXPECT_EQ(loaded.copyright, "Workshop fixture");
    EXPECT_EQ(loaded.displacementReferenceMin, -0.25);
    EXPECT_EQ(loaded.displacementReferenceMax, 0.75);

    ASSERT_EQ(loaded.materials.size(), 3u);
    const Material& painted = *loaded.materials[0];
    EXPECT_EQ(painted.name, "painted");
    EXPECT_TRUE(painted.doubleSided);
    EXPECT_EQ(painted.values, original.materials[0]->values);
    const auto& instance = *painted.textures.at(BaseColor);
    EXPECT_EQ(instance.transform.offset[0], 0.25);
    EXPECT_EQ(instance.transform.rotation, 0.5);
    EXPECT_EQ(instance.transform.scale[1], 2);
    EXPECT_EQ(instance.transform.texCoord, -1);
    EXPECT_EQ(instance.texture->sampler, (TextureSampler{9729, 9987, 33071, 10497, ""}));
    EXPECT_EQ(instance.texture->sampler.name, "clamp");
    // One image in two textures, with its pixels.
    const auto& image = instance.texture->image;
    EXPECT_EQ(image, painted.namedTextures.at("detail")->texture->image);
    EXPECT_EQ(image->state, TextureImage::Loaded);
    EXPECT_EQ(image->usedChannels, 0);
    ASSERT_NE(image->imageNoLoad().data, nullptr);
    EXPECT_EQ(std::memcmp(image->imageNoLoad().data, original.materials[0]->textures.at(BaseColor)->texture->image->imageNoLoad().data, 18), 0);
    // The file texture is still to be read from its path.
    const auto& file = *loaded.materials[1]->textures.at(BaseColor)->texture->image;
    // The path names a file that no test here creates. Saving must therefore keep the path and
    // leave the image unread, without failing the cache.
    EXPECT_EQ(file.state, TextureImage::NotLoaded);
    EXPECT_EQ(file.source.kind, TextureImage::ImageSource::File);
    EXPECT_EQ(file.source.path, "absent.png");
    EXPECT_EQ(loaded.materials[1]->alphaMode, Material::Mask);
    EXPECT_EQ(loaded.materials[1]->alphaCutoff, 0.25);
    // One texture instance in two slots, its bytes in memory.
    const Material& shared = *loaded.materials[2];
    EXPECT_EQ(shared.textures.at(Emissive), shared.textures.at(Occlusion));
    const auto& memory = shared.textures.at(Emissive)->texture->image->source;
    EXPECT_EQ(memory.kind, TextureImage::ImageSource::Memory);
    ASSERT_NE(memory.data, nullptr);
    EXPECT_EQ(*memory.data, test::workshopPngBytes());
    EXPECT_EQ(shared.packedLayout, Material::OcclusionRoughnessMetallic);
    EXPECT_TRUE(shared.unlit);

    // Saving the loaded asset gives the same bytes.
    EXPECT_EQ(test::saveToBytes(loaded), test::saveToBytes(original));
}

// Null is a valid entry in the skin list and for a sampler's buffers. The loader must keep its
// place in the list, because nodes refer to skins by index.
TEST(AssetCache, NullEntriesAndNullBuffersComeBack) {
    Asset asset;
    asset.skins = {nullptr, std::make_shared<Skin>()};
    Animation animation;
    animation.samplers.push_back({"STEP", nullptr, nullptr});
    asset.animations = {animation};
    const Asset loaded = reloaded(asset);
    ASSERT_EQ(loaded.skins.size(), 2u);
    EXPECT_EQ(loaded.skins[0], nullptr);
    EXPECT_EQ(loaded.skins[1]->inverseBindMatrices, nullptr);
    EXPECT_EQ(loaded.skins[1]->skeleton, -1);
    EXPECT_EQ(loaded.animations[0].samplers[0].input, nullptr);
    EXPECT_EQ(loaded.animations[0].samplers[0].output, nullptr);
    EXPECT_EQ(loaded.animations[0].samplers[0].interpolation, "STEP");
}

TEST(AssetCache, OneMeshTwiceInTheListLoadsShared) {
    Asset asset = test::makeWorkshopAsset("absent.png");
    asset.meshes.push_back(asset.meshes[0]);
    const Asset loaded = reloaded(asset);
    ASSERT_EQ(loaded.meshes.size(), 4u);
    // The fourth entry must be a reference to the first mesh, not a second mesh with equal arrays.
    EXPECT_EQ(loaded.meshes[3], loaded.meshes[0]);
}

TEST(AssetCache, ImagesWithoutPixelsAreDecodedOrWrittenEmpty) {
    // Pixels known only from the header: decoded from memory on saving.
    auto decodable = std::make_shared<TextureImage>();
    decodable->setSource(std::make_shared<std::vector<std::uint8_t>>(test::workshopPngBytes()), "png", 7);
    // Either the header was read or the image is still untouched; both are states without pixels
    // from which the save has to start.
    ASSERT_TRUE(decodable->loadHeader() || decodable->state == TextureImage::NotLoaded);
    // A header that claims a size but has no decodable pixels behind it.
    auto broken = std::make_shared<TextureImage>();
    broken->setSource(std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3}), "png", 7);
    TextureImage::Image record = broken->imageNoLoad();
    record.width = 4;
    record.height = 4;
    record.format = TextureImage::RGB8;
    // The state is set after the record, so that the image ends up as HeaderLoaded whatever
    // setImage leaves behind.
    broken->setImage(record);
    broken->state = TextureImage::HeaderLoaded;

    Asset asset;
    auto material = asset.materials[0];
    material->setTexture(BaseColor, std::make_shared<Texture>(decodable, TextureSampler{}), 0, TextureTransform{});
    material->setTexture(Emissive, std::make_shared<Texture>(broken, TextureSampler{}), 0, TextureTransform{});
    const Asset loaded = reloaded(asset);
    const TextureImage& first = *loaded.materials[0]->textures.at(BaseColor)->texture->image;
    // The material shares this image, so the save inside reloaded can change its state. If the
    // pixels were decoded then, the file must hold them, with the fixture PNG's width of 2.
    if (decodable->state == TextureImage::Loaded) {
        EXPECT_EQ(first.state, TextureImage::Loaded);
        EXPECT_EQ(first.imageNoLoad().width, 2u);
        EXPECT_NE(first.imageNoLoad().data, nullptr);
    }
    const TextureImage& second = *loaded.materials[0]->textures.at(Emissive)->texture->image;
    // The claimed 4 x 4 must not survive without pixels: the size comes back as 0 x 0 with no
    // data, while the source bytes are kept.
    EXPECT_EQ(second.state, TextureImage::Failed);
    EXPECT_EQ(second.imageNoLoad().width, 0u);
    EXPECT_EQ(second.imageNoLoad().height, 0u);
    EXPECT_EQ(second.imageNoLoad().data, nullptr);
    EXPECT_EQ(second.source.kind, TextureImage::ImageSource::Memory);
}

TEST(AssetCache, LoadRaisesTheNodeIdCounterPastLoadedIds) {
    Asset asset;
    asset.root.children.emplace_back();
    // Writing the field directly does not move the counter, so it is still 5000 behind when the
    // asset is saved. Only the load can raise it, without which later nodes would in time repeat a
    // loaded id.
    asset.root.children[0].id = peekNextNodeId() + 5000;
    const std::int32_t stored = asset.root.children[0].id;
    const Asset loaded = reloaded(asset);
    EXPECT_EQ(loaded.root.children[0].id, stored);
    // Looks at the counter before the next line creates a node, which takes an id itself.
    EXPECT_GT(peekNextNodeId(), stored);
    EXPECT_GT(Node().id, stored);
}

TEST(AssetCache, OtherAssetVersionsAreOutOfDate) {
    const std::string bytes = test::saveToBytes(test::makeWorkshopAsset("absent.png"));
    for (char version : {8, 10}) {
        std::string patched = bytes;
        // Byte 41 is the low byte of the version, after the 40-byte header and the tracking byte.
        // 8 and 10 are the neighbours of the current 9, so both older and newer files are refused.
        patched[41] = version;
        Asset asset;
        asset.copyright = "untouched";
        const tsn::Status status = readBytes(patched, asset);
        EXPECT_EQ(status.code(), 1);
        EXPECT_STREQ(status.message(), "TSNCache file is out of date and cannot be read.");
        // The target was given a value before the read, which shows that a refused file changes
        // nothing in it.
        EXPECT_EQ(asset.copyright, "untouched");
    }
}

TEST(AssetCache, EveryTruncationIsCorruption) {
    const std::string bytes = test::saveToBytes(test::makeWorkshopAsset("absent.png"));
    // Starts at the empty file and stops one byte short of the full one. A cut inside the version
    // field must also report corruption, not an out-of-date file.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        Asset asset;
        const tsn::Status status = readBytes(bytes.substr(0, size), asset);
        ASSERT_EQ(status.code(), 4) << size;
        ASSERT_STREQ(status.message(), kCacheCorruptedMessage);
    }
}

TEST(AssetCache, DamagedContentIsCorruption) {
    const std::string workshop = test::saveToBytes(test::makeWorkshopAsset("absent.png"));
    // The meshes' count, just after the asset's and the vector's headers.
    const std::size_t meshCount = 40 + 5 + 4 + 5;
    ASSERT_EQ(workshop.substr(meshCount, 8), Bytes().u64(3).text);
    std::string hugeCount = workshop;
    // A count of 2 to the power of 60 cannot be backed by the file. It has to end as corruption,
    // not as a failed allocation.
    std::memcpy(hugeCount.data() + meshCount, Bytes().u64(std::uint64_t(1) << 60).text.data(), 8);
    std::string foreignSizes = workshop;
    foreignSizes[32] = 8; // sizeof(int)
    // 72 bytes, longer than a cache header, so it is refused for its content and not for being
    // short.
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(64, '\0');
    for (const std::string& bytes : {hugeCount, foreignSizes, png, std::string()}) {
        Asset asset;
        const tsn::Status status = readBytes(bytes, asset);
        EXPECT_EQ(status.code(), 4);
        EXPECT_STREQ(status.message(), kCacheCorruptedMessage);
    }
}

// Class and object ids from the file are checked before boost indexes its
// tables with them.
TEST(AssetCache, ForeignClassIdsAndObjectReferencesAreCorruption) {
    const std::string workshop = test::saveToBytes(test::makeWorkshopAsset("absent.png"));
    // The first mesh pointer: the shared pointer's class info, then the
    // class id of the mesh class (3) and the mesh's object id.
    const std::size_t meshClass = 40 + 5 + 4 + 5 + 8 + 4 + 5;
    ASSERT_EQ(workshop.substr(meshClass - 5, 7), std::string("\x00\x01\x00\x00\x00\x03\x00", 7));
    struct Case {
        const char* what;
        std::size_t at;
        std::string bytes;
    };
    // The two bytes are a signed 16-bit id, low byte first: 0, 32767 and -5. Boost marks a null
    // pointer with -1, so that value would not test a foreign id.
    const Case cases[] = {
        {"a class stored by value", meshClass, std::string("\x00\x00", 2)},
        {"a class id beyond the known ones", meshClass, std::string("\xff\x7f", 2)},
        {"a negative class id", meshClass, std::string("\xfb\xff", 2)},
    };
    for (const Case& c : cases) {
        std::string bytes = workshop;
        bytes.replace(c.at, c.bytes.size(), c.bytes);
        Asset asset;
        EXPECT_EQ(readBytes(bytes, asset).code(), 4) << c.what;
    }
    // The second mesh's positions (after its name) refer back to the first
    // mesh's array, object 1; object 0 is the first mesh itself.
    const std::size_t positions = workshop.find("two-tone") + 8;
    ASSERT_EQ(workshop.substr(positions, 6), std::string("\x05\x00\x01\x00\x00\x00", 6));
    std::string reference = workshop;
    // Turns the object id from 1 into 0, making the positions refer to a mesh. Ids alone would
    // resolve; the type of the object behind them has to be checked too.
    reference[positions + 2] = 0;
    Asset asset;
    EXPECT_EQ(readBytes(reference, asset).code(), 4);
}

// Fixes the limit from both sides: 1024 levels, counting the root, load and 1025 do not. The same
// asset is used for both reads, so its unchanged node count shows that the failed one left it
// alone.
TEST(AssetCache, NodeTreesDeeperThanTheLimitAreCorruption) {
    Asset asset;
    EXPECT_EQ(readBytes(test::saveToBytes(test::makeNodeChainAsset(1024)), asset).code(), 0);
    EXPECT_EQ(asset.countNodes(), 1024u);
    const tsn::Status status = readBytes(test::saveToBytes(test::makeNodeChainAsset(1025)), asset);
    EXPECT_EQ(status.code(), 4);
    EXPECT_EQ(asset.countNodes(), 1024u);
}

} // namespace
} // namespace tsnx
