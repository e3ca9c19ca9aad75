// The frame history's stored forms and lookups against plain peers: the
// binary and XML records against Boost.Serialization archives of the same
// values as plain structs, and the lookup and class walk of entity features
// against a std::map of the same features.
#include <benchmark/benchmark.h>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/vector.hpp>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "KwBenchBrief.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

using namespace KRV;

namespace {

// The id of the base class's container form, so a walk over it takes in the subclasses as well.
// Being a namespace-scope constant, it triggers the type registry during static initialisation,
// before the benchmarks run.
const int32_t kEntities = TypeIDResolver::resolveID<SFHContainerItem<SFHEntityFeature>>();

// Both builders take their sizes from these two functions, which keeps the history and its plain
// peer equally large.
int frameCount() { return kw::benchSize(200, 20); }
int pointCount() { return kw::benchSize(1000, 100); }
constexpr int kSeenIn = 20;  // frames per point: 20,000 relations in the full run

std::unique_ptr<SparseFrameHistory> makeHistory() {
  auto h = std::make_unique<SparseFrameHistory>();
  h->writeEntityFeatureTypes = "SFHHomgPointEntityFeature";
  // Positions are collected while more frames are still being created, so the relation loop below
  // relies on createFrame() leaving earlier positions valid.
  std::vector<SparseFrameHistory::FramePosition> frames;
  for (int f = 0; f < frameCount(); ++f) {
    auto frame = h->createFrame<SFHFrame>(f);
    frame->second.item->getCamera().getExtrinsicData().setTranslation(OXM::Math::VectorF<double, 3>(f, 0.0, 1.0));
    frames.push_back(frame);
  }
  for (int p = 0; p < pointCount(); ++p) {
    auto e = h->createEntityFeature<SFHHomgPointEntityFeature>(p);
    // The item is held through a base pointer. The unchecked cast is correct because the line
    // above created exactly this class; the two template arguments have to change together.
    std::static_pointer_cast<SFHHomgPointEntityFeature>(e->second.item)->setPoint(HomgPoint3T<double>(p, 1, 2, 1));
    for (int k = 0; k < kSeenIn; ++k) {
      // Steps of 7 spread a point's relations over the frames: with 20 frames, point 3 is linked
      // to 3, 10, 17, 4 and so on. The frames of one point are all different as long as the frame
      // count is at least kSeenIn and not a multiple of 7.
      auto link = h->createRelationFeature<SFHHomgPointRelationFeature>(frames[(p + 7 * k) % frames.size()], e);
      std::static_pointer_cast<SFHHomgPointRelationFeature>(link.first->second.relationFeature)->imagePoint =
          HomgPoint2T<double>(p, k, 1);
    }
  }
  return h;
}

// The peer: the same values as plain structs.
struct PlainFrame {
  int32_t id = 0;
  bool key = false;
  std::vector<double> camera = std::vector<double>(16, 0.0);
  // One template serves saving and loading, since & writes on an output archive and reads on an
  // input archive. The name-value pairs are what the XML archives require, and the order of the
  // members fixes the order of the data in both formats.
  template <class A>
  void serialize(A& a, unsigned) {
    a& BOOST_SERIALIZATION_NVP(id) & BOOST_SERIALIZATION_NVP(key) & BOOST_SERIALIZATION_NVP(camera);
  }
};
struct PlainObservation {
  int32_t frame = 0, feature = 0, state = 0;
  double error = 0.0;
  bool inlier = true;
  double x = 0, y = 0, w = 1;
  template <class A>
  void serialize(A& a, unsigned) {
    a& BOOST_SERIALIZATION_NVP(frame) & BOOST_SERIALIZATION_NVP(feature) & BOOST_SERIALIZATION_NVP(state) &
        BOOST_SERIALIZATION_NVP(error) & BOOST_SERIALIZATION_NVP(inlier) & BOOST_SERIALIZATION_NVP(x) &
        BOOST_SERIALIZATION_NVP(y) & BOOST_SERIALIZATION_NVP(w);
  }
};
struct PlainPoint {
  int32_t id = 0;
  bool key = false;
  double x = 0, y = 0, z = 0, w = 1;
  int32_t state = 0, outliers = 0;
  std::vector<PlainObservation> observations;
  template <class A>
  void serialize(A& a, unsigned) {
    a& BOOST_SERIALIZATION_NVP(id) & BOOST_SERIALIZATION_NVP(key) & BOOST_SERIALIZATION_NVP(x) &
        BOOST_SERIALIZATION_NVP(y) & BOOST_SERIALIZATION_NVP(z) & BOOST_SERIALIZATION_NVP(w) &
        BOOST_SERIALIZATION_NVP(state) & BOOST_SERIALIZATION_NVP(outliers) & BOOST_SERIALIZATION_NVP(observations);
  }
};
struct PlainHistory {
  std::vector<PlainFrame> frames;
  std::vector<PlainPoint> points;
  template <class A>
  void serialize(A& a, unsigned) {
    a& BOOST_SERIALIZATION_NVP(frames) & BOOST_SERIALIZATION_NVP(points);
  }
};

// Mirrors makeHistory() in shape: the same number of frames and points, and kSeenIn observations
// per point, here nested in the point instead of being linked to a frame.
PlainHistory makePlain() {
  PlainHistory h;
  for (int f = 0; f < frameCount(); ++f) h.frames.push_back(PlainFrame{f, false, std::vector<double>(16, 0.5)});
  for (int p = 0; p < pointCount(); ++p) {
    PlainPoint point;
    point.id = p;
    point.x = p;
    for (int k = 0; k < kSeenIn; ++k)
      point.observations.push_back(PlainObservation{(p + 7 * k) % frameCount(), p, 2, 0.0, true, double(p), double(k), 1});
    h.points.push_back(point);
  }
  return h;
}

void BM_SFHBinaryWrite(benchmark::State& state) {
  auto h = makeHistory();
  for (auto _ : state) {
    // A new stream per pass keeps output from piling up across iterations; its construction and
    // growth are part of the measured time, as they are for the string stream in the reference.
    BinarySerializerOutputStream out;
    h->writeBinary(out);
    benchmark::DoNotOptimize(out.getSize());
  }
}
BENCHMARK(BM_SFHBinaryWrite)->Unit(benchmark::kMillisecond);

void BM_SFHBinaryWrite_Reference(benchmark::State& state) {
  const PlainHistory h = makePlain();
  for (auto _ : state) {
    std::ostringstream text;
    boost::archive::binary_oarchive archive(text);
    archive << h;
    benchmark::DoNotOptimize(text.tellp());
  }
}
BENCHMARK(BM_SFHBinaryWrite_Reference)->Unit(benchmark::kMillisecond);

void BM_SFHBinaryRead(benchmark::State& state) {
  auto h = makeHistory();
  // Written once outside the timed loop. It has to outlive the loop because each input stream is
  // built from its getData() pointer.
  BinarySerializerOutputStream out;
  h->writeBinary(out);
  for (auto _ : state) {
    BinarySerializerInputStream in(out.getData(), out.getSize(), false);
    SparseFrameHistory back;
    back.readBinary(in);
    benchmark::DoNotOptimize(back.getNbrFrames());
  }
}
BENCHMARK(BM_SFHBinaryRead)->Unit(benchmark::kMillisecond);

void BM_SFHBinaryRead_Reference(benchmark::State& state) {
  std::ostringstream text;
  {
    const PlainHistory h = makePlain();
    boost::archive::binary_oarchive archive(text);
    archive << h;
  }
  // Taken after the inner block, so the archive has been destroyed and the plain history freed
  // before timing starts. Each pass then copies these bytes into a fresh string stream, which
  // counts towards the measured time.
  const std::string bytes = text.str();
  for (auto _ : state) {
    std::istringstream in(bytes);
    boost::archive::binary_iarchive archive(in);
    PlainHistory back;
    archive >> back;
    benchmark::DoNotOptimize(back.points.size());
  }
}
BENCHMARK(BM_SFHBinaryRead_Reference)->Unit(benchmark::kMillisecond);

void BM_SFHXmlWrite(benchmark::State& state) {
  auto h = makeHistory();
  for (auto _ : state) {
    // Declared before xml, so it is destroyed after it and the pointer given to openWriteStream()
    // stays valid. leaveElement() balances addChild(), and close() comes before the size is read.
    std::ostringstream text;
    XMLSupport xml;
    xml.openWriteStream(&text);
    xml.addChild("SparseFrameHistory");
    h->write(xml);
    xml.leaveElement();
    xml.close();
    benchmark::DoNotOptimize(text.tellp());
  }
}
BENCHMARK(BM_SFHXmlWrite)->Unit(benchmark::kMillisecond);

void BM_SFHXmlWrite_Reference(benchmark::State& state) {
  const PlainHistory h = makePlain();
  for (auto _ : state) {
    std::ostringstream text;
    {
      // The extra scope matters: xml_oarchive writes its closing tag in the destructor, so the
      // document is complete only after this block.
      boost::archive::xml_oarchive archive(text);
      archive << boost::serialization::make_nvp("history", h);
    }
    benchmark::DoNotOptimize(text.tellp());
  }
}
BENCHMARK(BM_SFHXmlWrite_Reference)->Unit(benchmark::kMillisecond);

void BM_SFHXmlRead(benchmark::State& state) {
  auto h = makeHistory();
  std::ostringstream text;
  {
    XMLSupport xml;
    xml.openWriteStream(&text);
    xml.addChild("SparseFrameHistory");
    h->write(xml);
    xml.leaveElement();
    xml.close();
  }
  // Both XML read benchmarks keep the finished text in a string and wrap it in a new string stream
  // per pass, so this copy weighs on both sides alike.
  const std::string document = text.str();
  for (auto _ : state) {
    XMLSupport xml;
    std::istringstream in(document);
    xml.parse(in);
    // The name must match the element added while writing; read() then starts from inside that
    // element, just as write() did.
    xml.enterChild("SparseFrameHistory");
    SparseFrameHistory back;
    back.read(xml);
    benchmark::DoNotOptimize(back.getNbrFrames());
  }
}
BENCHMARK(BM_SFHXmlRead)->Unit(benchmark::kMillisecond);

void BM_SFHXmlRead_Reference(benchmark::State& state) {
  std::ostringstream text;
  {
    const PlainHistory h = makePlain();
    boost::archive::xml_oarchive archive(text);
    archive << boost::serialization::make_nvp("history", h);
  }
  const std::string document = text.str();
  for (auto _ : state) {
    std::istringstream in(document);
    boost::archive::xml_iarchive archive(in);
    PlainHistory back;
    // Loading names the same "history" element as the writer, because an XML input archive checks
    // tag names and throws on a mismatch.
    archive >> boost::serialization::make_nvp("history", back);
    benchmark::DoNotOptimize(back.points.size());
  }
}
BENCHMARK(BM_SFHXmlRead_Reference)->Unit(benchmark::kMillisecond);

// 10,000 features of one class without subclasses.
constexpr int kFeatures = 10000;

std::unique_ptr<SparseFrameHistory> featureHistory() {
  auto h = std::make_unique<SparseFrameHistory>();
  for (int p = 0; p < kFeatures; ++p) h->createEntityFeature<SFHHomgPointCovEntityFeature>(p);
  return h;
}

void BM_SFHFindEntityFeature(benchmark::State& state) {
  auto h = featureHistory();
  // Resolved before the loop, so only the lookup itself and the step to the next id are timed.
  const int32_t cls = TypeIDResolver::resolveID<SFHContainerItem<SFHHomgPointCovEntityFeature>>();
  int32_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(h->findEntityFeature(cls, id));
    // 7919 shares no factor with 10,000, so the ids run 0, 7919, 5838, 3757 and on through all
    // features before one repeats. This avoids a sequential access pattern without the cost of a
    // random generator.
    id = (id + 7919) % kFeatures;
  }
}
BENCHMARK(BM_SFHFindEntityFeature);

void BM_SFHFindEntityFeature_Reference(benchmark::State& state) {
  std::map<int32_t, std::shared_ptr<SFHEntityFeature>> map;
  for (int p = 0; p < kFeatures; ++p) map.emplace(p, std::make_shared<SFHHomgPointCovEntityFeature>());
  int32_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(id));
    // The same id sequence as in the history benchmark, so both sides look up the same ids in the
    // same order.
    id = (id + 7919) % kFeatures;
  }
}
BENCHMARK(BM_SFHFindEntityFeature_Reference);

void BM_SFHClassWalk(benchmark::State& state) {
  auto h = featureHistory();
  for (auto _ : state) {
    int32_t sum = 0;
    // Walks by the base class although the features are of a derived class, so the class range is
    // exercised. The end position is requested again at each step, and that cost is included in
    // the result.
    for (auto e = h->entityFeaturesBegin(kEntities); e != h->entityFeaturesEnd(kEntities); ++e) sum += e->first;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SFHClassWalk);

void BM_SFHClassWalk_Reference(benchmark::State& state) {
  std::map<int32_t, std::shared_ptr<SFHEntityFeature>> map;
  for (int p = 0; p < kFeatures; ++p) map.emplace(p, std::make_shared<SFHHomgPointCovEntityFeature>());
  for (auto _ : state) {
    int32_t sum = 0;
    // The ids 0 to 9,999 add up to 49,995,000, which fits an int32_t; a much larger kFeatures,
    // from about 65,000 on, would overflow it.
    for (const auto& [id, feature] : map) sum += id;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SFHClassWalk_Reference);

}  // namespace
