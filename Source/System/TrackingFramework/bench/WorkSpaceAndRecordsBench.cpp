// Workspace pose generation (poses per second of the default Simple
// definition) and the binary and XML forms of 10^5 point correspondences
// with covariance, the binary one against a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "DataBases/KRVJsonUtils.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"
#include "TrackingFramework/PoseCalculation/WorkSpace/KRVWorkSpace.h"

using namespace KRV;

namespace {

// The configuration is parsed before the loop, so the measured time covers pose generation alone.
// The count accumulates over the iterations and kIsRate divides it by the elapsed time: 10
// iterations of 50 poses in 2 s would show 250 poses/s.
void BM_WorkSpacePoses(benchmark::State& state) {
  const std::vector<WorkSpace::Definition> definitions = WorkSpace::parseWorkSpacesConfig(JsonUtils::parse(
      R"({"type":"KorvelleWorkSpacesConfig","version":1,"workSpaces":[{"type":"Simple","upVector":[0,1,0],)"
      R"("destination":{"parameters":{"boundingBoxMin":[-1,-1,-1],"boundingBoxMax":[1,1,1]}}}]})"));
  std::size_t poses = 0;
  for (auto _ : state) {
    const std::vector<EuclideanTransform> list = WorkSpace::getAllPoses(definitions);
    poses += list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["poses/s"] = benchmark::Counter(static_cast<double>(poses), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WorkSpacePoses);

// Builds the input shared by the three correspondence benchmarks. They call it before their loops,
// so its cost stays out of the timings. The coordinates grow with i, so the records differ.
CorrespondencyContainerT<HomgPointsCovCorrespondency> container() {
  CorrespondencyContainerT<HomgPointsCovCorrespondency> c;
  for (int i = 0; i < 100000; ++i)
    c.push_back(HomgPointsCovCorrespondency(HomgPoint2d(i, 2.0 * i, 1.0), HomgPoint3d(0.1 * i, 1, 2, 1)));
  return c;
}

void BM_CorrespondenceBinary(benchmark::State& state) {
  const auto source = container();
  int64_t bytes = 0;
  for (auto _ : state) {
    BinarySerializerOutputStream out;
    source.writeBinary(out);
    BinarySerializerInputStream in(out.getData(), out.getSize(), false);
    CorrespondencyContainerT<HomgPointsCovCorrespondency> back;
    back.readBinary(in);
    // The size counts twice because the bytes are written once and read once per iteration. A 4 MB
    // record is reported as 8 MB of work.
    bytes += 2 * out.getSize();
    benchmark::DoNotOptimize(back.size());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CorrespondenceBinary)->Unit(benchmark::kMillisecond);

void BM_CorrespondenceBinary_Reference(benchmark::State& state) {
  const auto source = container();
  // Serialised once outside the loop, so the copy handles exactly the bytes that
  // BM_CorrespondenceBinary produces and nothing but memcpy is timed.
  BinarySerializerOutputStream out;
  source.writeBinary(out);
  std::vector<uint8_t> copy(static_cast<std::size_t>(out.getSize()));
  int64_t bytes = 0;
  for (auto _ : state) {
    std::memcpy(copy.data(), out.getData(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    // Doubled like the binary benchmark, here for one read and one write of the buffer, so that
    // the two rates compare directly.
    bytes += 2 * static_cast<int64_t>(copy.size());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CorrespondenceBinary_Reference)->Unit(benchmark::kMillisecond);

void BM_CorrespondenceXml(benchmark::State& state) {
  const auto source = container();
  int64_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream text;
    {
      // The inner scope destroys the writer before the text is read, and a second XMLSupport does
      // the parsing.
      XMLSupport xml;
      xml.openWriteStream(&text);
      xml.addChild("HomgPointsCovCorrespondencyContainer");
      source.write(xml);
      xml.leaveElement();
      xml.close();
    }
    std::istringstream in(text.str());
    XMLSupport xml;
    xml.parse(in);
    // Must be the element name given to addChild above, since the container's records sit below
    // that element.
    xml.enterChild("HomgPointsCovCorrespondencyContainer");
    CorrespondencyContainerT<HomgPointsCovCorrespondency> back;
    back.read(xml);
    // str() returns a copy of the whole document, so this line and the one that fills the input
    // stream add copying to the measured time.
    bytes += 2 * static_cast<int64_t>(text.str().size());
    benchmark::DoNotOptimize(back.size());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CorrespondenceXml)->Unit(benchmark::kMillisecond);

}  // namespace
