// The line-model cache: nearest-entry lookup, trimming, and its file (the
// entry list record, plain or ".binz") with its checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVBinaryRecords.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCache.h"
#include "EdgeTestScene.h"
#include "FileIO/KRVBinarySerializerUtils.h"
#include "TestSupport/KRVTestScratchFolder.h"

using namespace KRV;
using namespace KRV::EdgeAndDepthTracking;

namespace {

// Both focal lengths come to `fx` pixels, since the intrinsics are normalised by width and height:
// 600 gives 600/640 and 600/480. `x` is the translation along the first axis and `turn` the second
// rotation angle, so a test can vary position, focal length and rotation separately.
Camera cameraAt(double x, double fx = 600.0, double turn = 0.0) {
  const IntrinsicData intrinsics(Resolution(640, 480), fx / 640.0, fx / 480.0, 0.5, 0.5, 0.0);
  return Camera(intrinsics, EdgeTest::pose(0.0, turn, 0.0, x, 0.0, 0.5));
}

// A line model of `count` points with the given model ids, made for `camera`.
CorrespondencyCreator::TrackingCorrespondencies lineModel(const Camera& camera, std::size_t count,
                                                          ModelIDs ids = ModelIDs(7), bool points = false) {
  // The tests tell entries apart by their number of correspondences, so models sharing a cache get
  // different counts wherever a test has to name the one it found.
  CorrespondencyCreator::TrackingCorrespondencies model;
  for (std::size_t i = 0; i < count; ++i) {
    LineControlPointCorrespondency c;
    c.setControlPoint(0.01 * double(i), -0.02, 0.03);
    c.setDirection3D(0.0, 0.01, 0.0);
    c.setModelIDs(ids);
    c.hypotheses().push_back({10.0 + double(i), 20.0, 55.0f, 1.0});
    model.correspondences.push_back(c);
  }
  // An empty container is enough: the round trip compares only whether the pointer is set.
  if (points) model.orientedPoints = std::make_shared<DataT__OrientedPoint3DContainer>();
  // insert() is given the model alone, so the pose and focal length an entry is looked up by come
  // from this camera.
  model.camera = camera;
  return model;
}

// Distances are counted in tolerances, with 1 as the limit of a hit: 0.05 along x is 0.05 / 0.1 =
// 0.5. The focal length tolerance keeps its default.
CorrespondencyCache::Configuration tolerances() {
  CorrespondencyCache::Configuration c;
  c.rotationTolerance = 20.0;
  c.positionTolerance = 0.1;
  return c;
}

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string, which then fails against the expected content.
std::string bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string pathURI(const std::filesystem::path& file) { return "file:" + file.string(); }

// `dir`, from the base class, is the scratch folder the files of these tests go to.
class CorrespondencyCacheFile : public Testing::ScratchFolderTest {
 protected:
  CorrespondencyCacheFile() : ScratchFolderTest("kwCorrespondencyCache_") {}

  // Writes raw bytes under `name` and gives its URI.
  std::string writeBytes(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the URI is handed to a reader. Opening truncates, which lets one name serve several cases in
    // turn.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return pathURI(dir / name);
  }
};

}  // namespace

TEST(CorrespondencyCache, LookupAnswersTheNearestEntryAndMovesItToTheFront) {
  CorrespondencyCache cache;
  // Empty: a default line model, no hit, the distance of the largest double.
  const auto empty = cache.lookup(cameraAt(0.0), tolerances());
  EXPECT_FALSE(empty.hit);
  EXPECT_EQ(empty.value.correspondences.size(), 0u);
  // The number is the square root of the largest double, about 1.8e308. Dividing by it turns the
  // check into a relative one, as an absolute tolerance means nothing at this size.
  EXPECT_NEAR(cache.getLastDistance() / 1.3407807929942596e154, 1.0, 1e-12);

  // Each insertion goes to the front, so the list starts as 3, 2, 1 points and the first lookup
  // has to bring its entry up from the back.
  cache.insert(lineModel(cameraAt(0.0), 1));
  cache.insert(lineModel(cameraAt(0.5), 2));
  cache.insert(lineModel(cameraAt(1.0), 3));
  // 0.05 from the entry at 0: within the 0.1 tolerance, half of it.
  const auto near = cache.lookup(cameraAt(0.05), tolerances());
  EXPECT_TRUE(near.hit);
  EXPECT_EQ(near.value.correspondences.size(), 1u);
  EXPECT_NEAR(cache.getLastDistance(), 0.5, 1e-9);
  EXPECT_EQ(cache.getEntries().front().second.correspondences.size(), 1u);
  // Far from all: no hit, but the nearest (at 1.0) still comes to the front.
  const auto far = cache.lookup(cameraAt(1.3), tolerances());
  // The distance is 0.3 / 0.1 = 3, well past 1. The value is filled in all the same, so a caller
  // must check `hit` before relying on it.
  EXPECT_FALSE(far.hit);
  EXPECT_EQ(far.value.correspondences.size(), 3u);
  EXPECT_EQ(cache.getEntries().front().second.correspondences.size(), 3u);
  // A focal length 20 % off is two tolerances away.
  cache.lookup(cameraAt(1.0, 720.0), tolerances());
  // Position and rotation match the entry at 1.0 exactly, leaving only the focal length term. It
  // comes to 2 / 1.2, about 1.67, where 1.2 is the ratio 720 / 600.
  EXPECT_NEAR(cache.getLastDistance(), std::sqrt(4.0 / (1.2 * 1.2)), 1e-9);

  // Equal distances: the entry nearer the front wins.
  CorrespondencyCache ties;
  // Both entries end up 0.5 from the query at 0. The one with 5 points is inserted last and so
  // stands in front; swapping the insertions would swap the answer.
  ties.insert(lineModel(cameraAt(-0.05), 4));
  ties.insert(lineModel(cameraAt(0.05), 5));
  EXPECT_EQ(ties.lookup(cameraAt(0.0), tolerances()).value.correspondences.size(), 5u);
  // Tolerances below their limits drop every term: any entry is a hit.
  CorrespondencyCache::Configuration none;
  // If the position term still counted, 4.95 / 1e-6 would put the entries millions of tolerances
  // away. The query differs in focal length and rotation too, so every term has to drop out for a
  // hit.
  none.rotationTolerance = 1e-6;
  none.positionTolerance = 1e-6;
  none.focalLengthTolerance = 1e-12;
  EXPECT_TRUE(ties.lookup(cameraAt(5.0, 300.0, 1.0), none).hit);
}

TEST(CorrespondencyCache, AcceptedLookupTakesTheNearestAcceptedEntryWithinTheDistance) {
  CorrespondencyCache cache;
  // Entries 0.02, 0.04, 0.06 and 0.2 from the query at 0 (tolerance 0.1):
  // distances 0.2, 0.4, 0.6 and 2; the line models' sizes name them.
  for (auto [x, size] : {std::pair{0.2, 4}, {0.06, 3}, {0.04, 2}, {0.02, 1}})
    cache.insert(lineModel(cameraAt(x), size));
  // Maps "nothing found" to 0, which no inserted line model has as its size, so one integer covers
  // both outcomes.
  const auto sizeOf = [](const std::optional<CorrespondencyCreator::TrackingCorrespondencies>& found) {
    return found ? static_cast<int>(found->correspondences.size()) : 0;
  };
  const auto acceptSizes = [](std::vector<int> sizes) {
    return [sizes](const CorrespondencyCreator::TrackingCorrespondencies& model) {
      return std::find(sizes.begin(), sizes.end(), static_cast<int>(model.correspondences.size())) != sizes.end();
    };
  };
  // `maxDistance` is in tolerances and can only tighten the limit of a hit: entry 4 lies at 0.2 /
  // 0.1 = 2, so even a maximum of 5 does not reach it.
  struct Case {
    std::vector<int> accepted;
    double maxDistance;
    int found;  // 0: nothing
  } cases[] = {
      {{1, 2, 3, 4}, 1.0, 1},  // the nearest of all
      {{2, 3}, 1.0, 2},        // the nearest accepted one
      {{3}, 0.5, 0},           // accepted, but beyond the distance
      {{3}, 0.7, 3},
      {{4}, 5.0, 0},           // never farther than a hit
      {{}, 1.0, 0},
  };
  // The cache is shared by all cases and a found entry moves to the front, so the front and the
  // last distance are read anew for each case rather than assumed.
  for (const Case& c : cases) {
    const std::size_t frontBefore = cache.getEntries().front().second.correspondences.size();
    const double distanceBefore = cache.getLastDistance();
    // Asking whether it holds one moves nothing.
    EXPECT_EQ(cache.holdsAccepted(cameraAt(0.0), tolerances(), c.maxDistance, acceptSizes(c.accepted)), c.found != 0)
        << "max " << c.maxDistance;
    EXPECT_EQ(cache.getEntries().front().second.correspondences.size(), frontBefore);
    EXPECT_EQ(cache.getLastDistance(), distanceBefore);
    // Taking one removes just that entry, leaving the order of the others.
    {
      // Taking erases the entry, so it runs on a copy; the later cases need all four entries in
      // the original.
      CorrespondencyCache copy = cache;
      const auto taken = copy.takeAccepted(cameraAt(0.0), tolerances(), c.maxDistance, acceptSizes(c.accepted));
      EXPECT_EQ(sizeOf(taken), c.found);
      EXPECT_EQ(copy.size(), cache.size() - (c.found ? 1 : 0));
      EXPECT_EQ(copy.getLastDistance(), distanceBefore);
      // When the entry taken was itself the front, another one has to follow it, so the comparison
      // makes no sense. This is so in the first case, where entry 1 is both front and found.
      if (c.found != int(frontBefore)) {
        EXPECT_EQ(copy.getEntries().front().second.correspondences.size(), frontBefore);
      }
    }
    const auto found = cache.lookupAccepted(cameraAt(0.0), tolerances(), c.maxDistance, acceptSizes(c.accepted));
    EXPECT_EQ(sizeOf(found), c.found) << "max " << c.maxDistance;
    if (found) {
      // The entry found comes to the front, and its distance is the last one.
      EXPECT_EQ(cache.getEntries().front().second.correspondences.size(), std::size_t(c.found));
      // Entries 1 to 3 lie at 0.02 times their size, which over the tolerance of 0.1 gives 0.2
      // times the size. Entry 4 does not follow this rule, but no case finds it.
      EXPECT_NEAR(cache.getLastDistance(), 0.2 * c.found, 1e-9);
    } else {
      EXPECT_EQ(cache.getEntries().front().second.correspondences.size(), frontBefore);
      EXPECT_EQ(cache.getLastDistance(), distanceBefore);
    }
  }
  // `accept` is asked nearest first and no further than needed.
  std::vector<int> asked;
  // The cases above left entry 3 at the front, so being asked about 1 and then 2 shows an order by
  // distance, not by place in the list. Entry 3, at 0.6, is within reach but is not asked once 2
  // is accepted.
  cache.lookupAccepted(cameraAt(0.0), tolerances(), 1.0, [&](const CorrespondencyCreator::TrackingCorrespondencies& m) {
    asked.push_back(static_cast<int>(m.correspondences.size()));
    return m.correspondences.size() == 2;
  });
  EXPECT_EQ(asked, (std::vector<int>{1, 2}));
}

TEST(CorrespondencyCache, NearestHitIsTheLookupsHitWithoutMovingIt) {
  CorrespondencyCache cache;
  // Null stands for "no hit", on an empty cache as well as when the nearest entry is too far.
  EXPECT_EQ(cache.nearestHit(cameraAt(0.0), tolerances()), nullptr);
  // Entries 0.04 and 0.2 from the query at 0 (tolerance 0.1); the one at
  // 0.2 is at the front.
  cache.insert(lineModel(cameraAt(0.04), 1));
  cache.insert(lineModel(cameraAt(0.2), 2));
  const double distanceBefore = cache.getLastDistance();
  const CorrespondencyCreator::TrackingCorrespondencies* hit = cache.nearestHit(cameraAt(0.0), tolerances());
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->correspondences.size(), 1u);
  EXPECT_EQ(cache.getEntries().front().second.correspondences.size(), 2u);
  EXPECT_EQ(cache.getLastDistance(), distanceBefore);
  // Nearest, but too far for a hit.
  EXPECT_EQ(cache.nearestHit(cameraAt(0.5), tolerances()), nullptr);
  // The nearest entry is at 0.2, so the distance is 0.3 / 0.1 = 3 for both calls, and they must
  // agree that this is no hit.
  EXPECT_FALSE(cache.lookup(cameraAt(0.5), tolerances()).hit);
}

TEST(CorrespondencyCache, TrimKeepsTheFrontEntries) {
  struct Case {
    int32_t maxEntries;
    std::size_t kept;
  };
  // Zero empties the cache, a negative limit means no limit, and a limit above the size changes
  // nothing.
  for (const Case& c : {Case{2, 2}, Case{0, 0}, Case{-1, 3}, Case{5, 3}}) {
    CorrespondencyCache cache;
    for (int i = 0; i < 3; ++i) cache.insert(lineModel(cameraAt(double(i)), std::size_t(i) + 1));
    cache.trim(c.maxEntries);
    // Has to be an ASSERT: with a wrong size the test must stop before front() is called on a list
    // that may be empty.
    ASSERT_EQ(cache.size(), c.kept) << c.maxEntries;
    if (c.kept) {
      // The last model inserted has 3 points, so finding it in front shows that trimming drops
      // entries from the back, the oldest here.
      EXPECT_EQ(cache.getEntries().front().second.correspondences.size(), 3u);
    }
  }
}

TEST_F(CorrespondencyCacheFile, AnEmptyCacheWritesTenBytes) {
  CorrespondencyCache cache;
  cache.writeFile(pathURI(dir / "empty.bin"));
  // The length is passed explicitly because the literal contains zero bytes; without it the string
  // would end after the first byte.
  EXPECT_EQ(bytesOf(dir / "empty.bin"), std::string("\x04\x00\x01\x00\x05\x00\x00\x00\x00\x00", 10));
  CorrespondencyCache loaded;
  // Starts with an entry so that a size of 0 afterwards shows that reading replaces the content
  // instead of adding to it.
  loaded.insert(lineModel(cameraAt(0.0), 2));
  loaded.readFile(pathURI(dir / "empty.bin"), {});
  EXPECT_EQ(loaded.size(), 0u);
}

TEST_F(CorrespondencyCacheFile, EntriesRoundTripInOrderPlainAndCompressed) {
  CorrespondencyCache cache;
  cache.insert(lineModel(cameraAt(0.0), 2, ModelIDs(7, 9), true));
  cache.insert(lineModel(cameraAt(0.3, 650.0), 3));
  // Model id 0 is not among the ids given to readFile() below and does not show up in
  // getModelIDs() either, as it refers to no loaded model.
  auto deleted = lineModel(cameraAt(0.6), 2, ModelIDs(0));
  deleted.correspondences.begin()->setDeleted(true);
  cache.insert(deleted);
  for (const char* name : {"cache.bin", "cache.binz"}) {
    cache.writeFile(pathURI(dir / name));
    CorrespondencyCache loaded;
    loaded.readFile(pathURI(dir / name), {7, 9});
    ASSERT_EQ(loaded.size(), 3u) << name;
    auto a = cache.getEntries().begin();
    for (const auto& [key, model] : loaded.getEntries()) {
      // Keys must match exactly, without a tolerance: pose and focal length are stored as written,
      // in the plain and in the compressed file.
      EXPECT_TRUE(key == a->first) << name;
      ASSERT_EQ(model.correspondences.size(), a->second.correspondences.size());
      auto original = a->second.correspondences.begin();
      for (const LineControlPointCorrespondency& c : model.correspondences) {
        EXPECT_TRUE(c == *original);
        ++original;
      }
      // Deleted correspondences are in the file too. The points object comes back empty; the camera is not stored.
      EXPECT_EQ(model.orientedPoints != nullptr, a->second.orientedPoints != nullptr);
      // The pose a line model was made for survives in the entry's key; the model itself gets a
      // default camera, so code using a loaded model must not take the pose from it.
      EXPECT_EQ(model.camera.getExtrinsicData(), Camera().getExtrinsicData());
      EXPECT_EQ(model.camera.getIntrinsicData().getWidth(), 640u);
      ++a;
    }
    EXPECT_EQ(loaded.getModelIDs(), (std::set<uint32_t>{7, 9}));
  }
  // The same content: plain bytes, and zlib-compressed under ".binz".
  const std::string plain = bytesOf(dir / "cache.bin"), packed = bytesOf(dir / "cache.binz");
  EXPECT_NE(plain, packed);
  ASSERT_GE(packed.size(), 2u);
  // 0x78 is the usual first byte of a zlib stream, for deflate with a 32 KB window.
  EXPECT_EQ(uint8_t(packed[0]), 0x78);
}

namespace {

// An entry list of one entry whose container record is written by `container`.
std::string entryListWith(const std::function<void(BinarySerializerOutputStream&)>& container,
                          uint16_t listVersion = 1, int16_t poseVersion = 2) {
  BinarySerializerOutputStream out;
  // The writes follow the order in which the reader takes an entry list: version, count, then for
  // each entry the pose, the focal length, the container and a closing flag. Changing the order
  // breaks every file built here.
  out.writeInt16(listVersion);
  out.writeInt32(1);
  if (poseVersion == 2) {
    out << EdgeTest::pose(0.1, 0.2, 0.3, 0.01, 0.02, 0.5);
  } else {
    out.writeInt16(poseVersion);
  }
  out.writeDouble(600.0);
  container(out);
  out.writeBool(false);
  // Room for a whole entry after a pose record cut to its version.
  if (poseVersion != 2) {
    // The reader checks the announced count against the bytes that follow, so without padding the
    // cut record could be refused for its length before its pose version is looked at.
    const std::vector<uint8_t> padding(100, 0);
    out.writeUByteArray(padding.data(), int32_t(padding.size()));
  }
  // Copies by size, since the bytes contain zeros, and before `out` and its buffer go away.
  return std::string(reinterpret_cast<const char*>(out.getData()), std::size_t(out.getSize()));
}

// The older layout names its correspondence type in the file. `types` and `typeName` are
// parameters so that the refusals of several types and of a foreign type can be provoked with an
// otherwise valid record.
void versionOneContainer(BinarySerializerOutputStream& out, int32_t types, const std::string& typeName) {
  out.writeInt32(1);
  out.writeInt32(types);
  out.writeString(typeName);
  out.writeString("ignored");
  out.writeInt32(1);
  // The correspondence carries model id 3, so a file built with this loads only if 3 is among the
  // loaded ids.
  lineModel(Camera(), 1, ModelIDs(3)).correspondences.begin()->writeBinary(out);
}

}  // namespace

TEST_F(CorrespondencyCacheFile, AVersionOneContainerRecordReads) {
  const std::string uri = writeBytes(
      "v1.bin", entryListWith([](BinarySerializerOutputStream& out) {
        versionOneContainer(out, 1, "LineControlPointCorrespondency");
      }));
  CorrespondencyCache cache;
  cache.readFile(uri, {3});
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.getEntries().front().second.correspondences.size(), 1u);
  EXPECT_EQ(cache.getEntries().front().first.fx, 600.0);
}

TEST_F(CorrespondencyCacheFile, BadFilesAreRefusedAndLeaveTheCache) {
  const std::string prefix = "LineControlPointCorrespondencyContainer::readBinary: ";
  std::string truncated = entryListWith([](BinarySerializerOutputStream& out) { out.writeInt32(2), out.writeInt32(0); });
  // The file now ends before its only entry is complete, while everything up to there is valid.
  truncated.resize(truncated.size() - 2);
  BinarySerializerOutputStream hugeCount;
  hugeCount.writeInt16(uint16_t(1));
  // The count has to be refused from the bytes left, before anything is allocated or read for 200
  // million entries.
  hugeCount.writeInt32(200000000);
  struct Case {
    std::string bytes;
    std::string message;
  };
  const std::vector<Case> cases{
      {entryListWith([](BinarySerializerOutputStream& out) { out.writeInt32(2), out.writeInt32(0); }, 2),
       "BinarySerializerError: Unsupported version 2"},
      {entryListWith([](BinarySerializerOutputStream& out) { out.writeInt32(3), out.writeInt32(0); }),
       "BinarySerializerError: Unknown version when deserializing CorrespondencyContainer: 3"},
      {entryListWith([](BinarySerializerOutputStream& out) { versionOneContainer(out, 2, "LineControlPointCorrespondency"); }),
       "BinarySerializerError: " + prefix +
           "CorrespondencyContainer with multiple types of Correspondences are no longer supported."},
      {entryListWith([](BinarySerializerOutputStream& out) { versionOneContainer(out, 1, "HomgPointsCorrespondency"); }),
       "BinarySerializerError: " + prefix +
           "Expected serialized Correspondences of type LineControlPointCorrespondency but found Correspondences of "
           "type HomgPointsCorrespondency"},
      {entryListWith([](BinarySerializerOutputStream&) {}, 1, 3), "Cannot deserialize EuclideanTransform: Unsupported version 3"},
      {std::string(reinterpret_cast<const char*>(hugeCount.getData()), std::size_t(hugeCount.getSize())),
       "BinarySerializerError: CorrespondencyCache: the entry list announces 200000000 entries but only 0 bytes follow"},
  };
  for (const Case& c : cases) {
    CorrespondencyCache cache;
    // None of the bad files holds a model of 4 points, so finding one afterwards shows that the
    // old entry was kept, not replaced by a half-read one.
    cache.insert(lineModel(cameraAt(0.0), 4));
    try {
      // Ids 3 and 7 cover what these files contain, so a refusal is about the format and not about
      // models that are not loaded.
      cache.readFile(writeBytes("bad.bin", c.bytes), {3, 7});
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const InternalError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.getEntries().front().second.correspondences.size(), 4u);
  }
  // Cut short, or not zlib data under ".binz": the serialiser's errors.
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"short.bin", truncated},
                                    std::pair<std::string, std::string>{"plain.binz", cases[0].bytes}}) {
    CorrespondencyCache cache;
    cache.insert(lineModel(cameraAt(0.0), 4));
    try {
      cache.readFile(writeBytes(name, bytes), {});
      ADD_FAILURE() << name;
    } catch (const InternalError& e) {
      // rfind() with position 0 tests for a prefix; the rest of the message is left open here.
      EXPECT_EQ(std::string(e.what()).rfind("BinarySerializerError: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(cache.size(), 1u);
  }
  // A missing file.
  CorrespondencyCache cache;
  const std::string missing = pathURI(dir / "missing.bin");
  try {
    cache.readFile(missing, {});
    ADD_FAILURE() << "no exception";
  } catch (const BinarySerializerUtils::FileNotFoundException& e) {
    EXPECT_EQ(std::string(e.what()), "Could not read file " + missing);
  }
}

TEST_F(CorrespondencyCacheFile, ModelIDsMustBeLoaded) {
  CorrespondencyCache written;
  written.insert(lineModel(cameraAt(0.0), 2, ModelIDs(5, 6)));
  const std::string uri = pathURI(dir / "ids.bin");
  written.writeFile(uri);
  CorrespondencyCache cache;
  cache.insert(lineModel(cameraAt(0.0), 4));
  // Neither no id nor only one of the two is enough: every non-zero id in the file has to be
  // loaded.
  for (const std::vector<uint32_t>& loaded : {std::vector<uint32_t>{}, std::vector<uint32_t>{5}}) {
    try {
      cache.readFile(uri, loaded);
      ADD_FAILURE() << "no exception";
    } catch (const IssueException& e) {
      EXPECT_EQ(int(e.code), 99);
      EXPECT_EQ(e.message, "ModelIDs in " + uri + " do not match with currently loaded scene.");
      EXPECT_EQ(e.info, uri);
    }
    EXPECT_EQ(cache.getEntries().front().second.correspondences.size(), 4u);
  }
  // The order of the loaded ids and extra ones, here 1, do not matter. The same cache is used
  // after two refusals, so these must not have spoiled it either.
  cache.readFile(uri, {6, 5, 1});
  EXPECT_EQ(cache.getEntries().front().second.correspondences.size(), 2u);
  // Only model id 0: loads without any model.
  CorrespondencyCache zero;
  zero.insert(lineModel(cameraAt(0.0), 2, ModelIDs(0)));
  zero.writeFile(pathURI(dir / "zero.bin"));
  cache.readFile(pathURI(dir / "zero.bin"), {});
  EXPECT_EQ(cache.size(), 1u);
}

// The fuzz target's seed files are the writer's bytes for these caches: the
// committed plain files are compared byte for byte and the ".binz" one must
// read back. With KW_FUZZ_SEED_DIR set, the seeds are written there anew.
TEST_F(CorrespondencyCacheFile, FuzzSeedsAreTheWritersBytes) {
  const char* update = std::getenv("KW_FUZZ_SEED_DIR");
  // Without the variable the files go to the scratch folder and are merely compared with the
  // committed ones. A deliberate change of the format makes this test fail until the seeds are
  // written anew.
  const std::filesystem::path seeds = update ? std::filesystem::path(update) : dir;
  CorrespondencyCache().writeFile(pathURI(seeds / "empty.bin"));
  CorrespondencyCache cache;
  // The fuzz target loads with ids 1, 2 and 3, so the seeds keep to these; another id would have
  // them refused before the loaded entries are written back.
  cache.insert(lineModel(cameraAt(0.0), 2, ModelIDs(1, 2), true));
  cache.insert(lineModel(cameraAt(0.3), 1, ModelIDs(3)));
  cache.writeFile(pathURI(seeds / "two_entries.bin"));
  cache.writeFile(pathURI(seeds / "two_entries.binz"));
  std::ofstream(seeds / "container_v1.bin", std::ios::binary) << entryListWith([](BinarySerializerOutputStream& out) {
    versionOneContainer(out, 1, "LineControlPointCorrespondency");
  });
  const std::filesystem::path corpus(KW_EDGE_AND_DEPTH_CORPUS_DIR);
  // The compressed seed is left out because zlib may pack the same content into different bytes
  // from one version to the next; reading it back is the check that holds.
  for (const char* name : {"empty.bin", "two_entries.bin", "container_v1.bin"})
    EXPECT_EQ(bytesOf(seeds / name), bytesOf(corpus / name)) << name;
  CorrespondencyCache loaded;
  loaded.readFile(pathURI(corpus / "two_entries.binz"), {1, 2, 3});
  EXPECT_EQ(loaded.size(), 2u);
}
