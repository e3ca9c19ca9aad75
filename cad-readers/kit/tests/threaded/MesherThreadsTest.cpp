// The mesher feeds and meshes a model's parts on several threads: the parts
// get the meshes and the log gets the lines a run on one thread gives, in
// the same order, whatever order the threads finish in (run under
// ThreadSanitizer too).
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Pnt.hxx>

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_Threads.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelG/ModelG_ReaderHelper.h"

namespace ferrox_mesher_threads_test {

using namespace ferrox;

class Lines : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    std::lock_guard<std::mutex> lock(myMutex);
    lines.push_back(std::to_string(level) + " " + text.ToUTF8().String());
  }
  std::vector<std::string> lines;

private:
  std::mutex myMutex;
};

void Warn(const std::string& text) {
  Base_Logger::GlobalInstance().ForcedLog(Base_Logger::Warning, Base_UTF16String(text.c_str()), {__FILE__, "", 0});
}

// The B-rep of part i: i % 3 + 1 boxes side by side, fed after a wait that is
// longest for the first parts (so on several threads the later parts are
// done first), with a warning before and after. The part numbered `broken` fails its
// feed after its first warning.
class Boxes : public ModelData_BRepRepresentation::Provider {
public:
  Boxes(int index, int count, int broken) : myIndex(index), myCount(count), myBroken(broken) {}
  void Feed(ModelData_BRepRepresentation& representation) override {
    Warn("feeding part " + std::to_string(myIndex));
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * (myCount - myIndex)));
    if (myIndex == myBroken) throw std::runtime_error("part " + std::to_string(myIndex) + " is broken");
    for (int b = 0; b <= myIndex % 3; ++b) {
      representation.Add(BRepPrimAPI_MakeBox(gp_Pnt(3.0 * b, 0, 0), 1.0 + 0.1 * myIndex, 2.0, 0.5 + b).Shape());
    }
    Warn("fed part " + std::to_string(myIndex));
  }

private:
  int myIndex, myCount, myBroken;
};

struct Result {
  std::vector<std::string> log;
  std::vector<std::vector<float>> positions;  // per part, every set's in order
};

// Parts 0 to 15 as above, and a twin of part 4 that shares its B-rep, each
// placed once.
ModelData_Model MakeModel(std::vector<ModelData_Part>& parts) {
  constexpr int kParts = 16, kBroken = 9;
  ModelData_Assembly root = ModelData_Assembly::Create("root");
  for (int i = 0; i < kParts; ++i) {
    ModelData_Part part = ModelData_Part::Create(Base_UTF16String(("part" + std::to_string(i)).c_str()));
    ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
    brep.AddProvider(boost::intrusive_ptr<Boxes>(new Boxes(i, kParts, kBroken)));
    part.AddRepresentation(brep);
    parts.push_back(part);
    root.AddInstance(part, ModelData_Transformation());
  }
  ModelData_Part twin = ModelData_Part::Create("twin");
  twin.AddRepresentation(parts[4].BRepRepresentation());
  parts.push_back(twin);
  root.AddInstance(twin, ModelData_Transformation());
  ModelData_Model model;
  model.AddRoot(root);
  return model;
}

// What the model's parts are fed and meshed into by `run` on at most
// `threads` threads, and the lines logged meanwhile.
template <typename Run>
Result RunOn(unsigned threads, Run&& run) {
  std::vector<ModelData_Part> parts;
  const ModelData_Model model = MakeModel(parts);
  auto lines = std::make_shared<Lines>();
  Base_Logger::GlobalInstance().AddListener(lines);
  Base_Threads::SetLimit(threads);
  run(model);
  Base_Threads::SetLimit(0);
  Base_Logger::GlobalInstance().RemoveListener(lines);

  Result result{lines->lines, {}};
  for (const ModelData_Part& part : parts) {
    std::vector<float> positions;
    const ModelData_PolyRepresentation poly = part.FinestPolyRepresentation();
    if (!poly.IsNull()) {
      const ModelData_PolyShapeList sets = poly.Get();
      for (std::size_t s = 0; s < sets.Size(); ++s) {
        const auto& set = sets.Element(s).Positions();
        positions.insert(positions.end(), set.begin(), set.end());
      }
    }
    result.positions.push_back(positions);
  }
  return result;
}

void Mesh(const ModelData_Model& model) {
  ModelAlgo_BRepMesher(ModelAlgo_BRepMesherParameters(1, true)).Compute(model, true);
}

TEST(FerroxMesherThreads, PartsFedAndMeshedOnSeveralThreadsAsOnOne) {
  const Result serial = RunOn(1, Mesh);
  // One thread: each part's feed lines, the broken part's failure in its
  // place; the twin's B-rep fed once, with part 4.
  ASSERT_EQ(serial.log.size(), 16u * 2 - 1 + 1);
  EXPECT_EQ(serial.log[0], "3 feeding part 0");
  EXPECT_EQ(serial.log[1], "3 fed part 0");
  EXPECT_EQ(serial.log[18], "3 feeding part 9");
  EXPECT_EQ(serial.log[19], "4 Failed to read the content of part9: part 9 is broken");
  EXPECT_EQ(serial.log[20], "3 feeding part 10");
  EXPECT_TRUE(serial.positions[9].empty());
  EXPECT_FALSE(serial.positions[4].empty());
  EXPECT_EQ(serial.positions[16], serial.positions[4]);
  for (const unsigned threads : {2u, 8u}) {
    const Result parallel = RunOn(threads, Mesh);
    EXPECT_EQ(parallel.log, serial.log) << threads << " threads";
    EXPECT_EQ(parallel.positions, serial.positions) << threads << " threads";
  }
}

// The last step of a transfer, for a reader whose parts may be fed side by
// side: the same feeds and log lines as the feed on one thread, the broken
// part's failure in its place; the mesher then has nothing left to feed.
TEST(FerroxMesherThreads, ConcurrentFeedsOfATransferLogAsOneThread) {
  const auto feedAndMesh = [](bool concurrent) {
    return [concurrent](const ModelData_Model& model) {
      ModelG_ReaderHelper::FinalizeImport(model, false, concurrent);
      Mesh(model);
    };
  };
  const Result serial = RunOn(1, feedAndMesh(false));
  ASSERT_EQ(serial.log.size(), 34u);
  EXPECT_EQ(serial.log[19], "4 Failed to read the content of part9: part 9 is broken");
  // The failed feed is tried again by the mesher, which logs it again.
  EXPECT_EQ(serial.log[32], "3 feeding part 9");
  EXPECT_EQ(serial.log[33], "4 Failed to read the content of part9: part 9 is broken");
  for (const unsigned threads : {1u, 8u}) {
    const Result parallel = RunOn(threads, feedAndMesh(true));
    EXPECT_EQ(parallel.log, serial.log) << threads << " threads";
    EXPECT_EQ(parallel.positions, serial.positions) << threads << " threads";
  }
}

}  // namespace ferrox_mesher_threads_test
