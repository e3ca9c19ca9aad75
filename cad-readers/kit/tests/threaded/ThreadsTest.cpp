// The logger and counted objects used from several threads (run under
// ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <boost/intrusive_ptr.hpp>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/Base/Base_HandledObject.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_ProgressScope.h"
#include "kit/Base/Base_ProgressStatus.h"
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <STEPControl_Writer.hxx>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "kit/Exchange/STEP_Reader.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"
#include "kit/ModelData/ModelData_AppearanceRepository.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/STEP/STEP_TranslatorSetup.h"

namespace ferrox_threads_test {

using namespace ferrox;

// Fails when two threads are inside Log at once; keeps every line.
class Serial : public Base_Logger::Listener {
public:
  void Log(int, const Base_UTF16String& text, const Base_Logger::Location&) override {
    // The exchange returns the old flag, so true means another thread has not yet left this
    // method. The vector has no lock of its own: it relies on the logger calling a listener from
    // one thread at a time, which is what the test checks.
    if (myInside.exchange(true)) {
      overlaps.fetch_add(1);
    }
    lines.push_back(text.ToUTF8().String());
    myInside.store(false);
  }
  std::vector<std::string> lines;
  std::atomic<int> overlaps{0};

private:
  std::atomic<bool> myInside{false};
};

TEST(FerroxThreads, LoggerFromEightThreadsKeepsLinesWhole) {
  Base_Logger logger;
  auto listener = std::make_shared<Serial>();
  logger.AddListener(listener);
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < kLines; ++i) {
        logger.ForcedLog(3, "thread " + std::to_string(t) + " line " + std::to_string(i), {});
      }
    });
  }
  // Listeners come and go while lines are delivered.
  for (int i = 0; i < 50; ++i) {
    // The passing listener gets whichever lines happen to be delivered between the two calls, so
    // its content is not checked. What matters is that the changes to the listener list neither
    // lose nor repeat a line for the lasting listener.
    auto passing = std::make_shared<Serial>();
    logger.AddListener(passing);
    logger.RemoveListener(passing);
  }
  for (auto& thread : threads) {
    thread.join();
  }
  logger.RemoveListener(listener);
  EXPECT_EQ(listener->overlaps.load(), 0);
  // 8 threads of 200 lines give 1600. This is an ASSERT because the checks after it make sense
  // only for a full log.
  ASSERT_EQ(listener->lines.size(), std::size_t(kThreads * kLines));
  // Every text differs in its thread or line number, so a line delivered twice in place of another
  // makes the set smaller than the list.
  std::set<std::string> unique(listener->lines.begin(), listener->lines.end());
  EXPECT_EQ(unique.size(), listener->lines.size());
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(unique.count("thread " + std::to_string(t) + " line " + std::to_string(kLines - 1)), 1u);
  }
}

// Reports its destruction to a counter outside the object, which therefore has to outlive every
// reference to it.
class Shared : public Base_HandledObject {
public:
  explicit Shared(std::atomic<int>* destructions) : myDestructions(destructions) {}
  ~Shared() override { myDestructions->fetch_add(1); }
  int payload = 0;

private:
  std::atomic<int>* myDestructions;
};

TEST(FerroxThreads, CountedObjectsReleasedFromSeveralThreads) {
  std::atomic<int> destructions{0};
  constexpr int kObjects = 200;
  constexpr int kThreads = 4;
  std::vector<boost::intrusive_ptr<Shared>> objects;
  for (int i = 0; i < kObjects; ++i) {
    objects.emplace_back(new Shared(&destructions));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread gets its own references and drops them at its end.
    std::vector<boost::intrusive_ptr<Shared>> mine = objects;
    // The copy is made on the main thread and moved into the closure, so each worker holds its
    // references before objects is cleared below. Copying inside the worker would race with that
    // clear.
    threads.emplace_back([mine = std::move(mine), t]() mutable {
      for (auto& object : mine) {
        // Raises and lowers the count of an object that other threads are counting at the same
        // moment.
        boost::intrusive_ptr<Shared> extra = object;
        (void)t;
      }
      mine.clear();
    });
  }
  // The main thread lets go while the workers may still run, so the last reference to an object
  // can be dropped on any of the five threads.
  objects.clear();
  for (auto& thread : threads) {
    thread.join();
  }
  // One destruction per object, 200 in all: a lost decrement would leave objects alive and the
  // count short.
  EXPECT_EQ(destructions.load(), kObjects);
}

TEST(FerroxThreads, ProgressScopesOnTwoThreadsAndCancellation) {
  Base_ProgressStatus status;
  std::atomic<bool> seen{false};
  // The worker gets its own copy of the status, and the cancellation below goes through yet
  // another copy. The test relies on all of them standing for one shared state.
  std::thread worker([status, &seen] {
    Base_ProgressScope scope(status);
    scope.SetRange(0, 1000);
    // The loop ends after 1000 steps or at the cancellation, whichever comes first, so the test
    // may not depend on how far it got.
    for (int i = 0; i < 1000 && !scope.WasCanceled(); ++i) {
      Base_ProgressScope step(scope, 1);
    }
    seen.store(true);
  });
  Base_ProgressStatus(status).Cancel();
  worker.join();
  EXPECT_TRUE(seen.load());
  // The value is expected to be 100 even after a cancelled loop. It is read after the join, when
  // the worker's scopes are gone.
  EXPECT_DOUBLE_EQ(status.Value(), 100);
}

// Adds one triangle set per feed, of the given colour, through the shared
// repository.
class TriangleProvider : public ModelData_PolyRepresentation::Provider {
public:
  TriangleProvider(ModelData_AppearanceRepository repository, float red) : myRepository(repository), myRed(red) {}
  void Feed(ModelData_PolyRepresentation& representation) const override {
    feeds.fetch_add(1);
    // i % 5 gives five blue values, so the 50 sets of one feed share five colours, ten sets each.
    for (int i = 0; i < 50; ++i) {
      ModelData_IndexedTriangleSet set({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2});
      set.SetAppearance(myRepository.Insert(ModelData_Color(myRed, 0.5f, static_cast<float>(i % 5))));
      representation.Add(std::move(set));
    }
  }
  mutable std::atomic<int> feeds{0};

private:
  // Mutable because Feed is const but inserts into it. The member is a copy of the caller's
  // repository, and the tests count on both having the same content.
  mutable ModelData_AppearanceRepository myRepository;
  float myRed;
};

TEST(FerroxThreads, FourThreadsFirstAccessFeedsOnce) {
  ModelData_AppearanceRepository repository;
  ModelData_Part part = ModelData_Part::Create("Part");
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
  boost::intrusive_ptr<TriangleProvider> provider(new TriangleProvider(repository, 1));
  poly.AddProvider(provider);
  part.AddRepresentation(poly);
  std::vector<std::thread> threads;
  std::atomic<int> wrongCounts{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([part, &wrongCounts] {
      // Each thread reaches the representation through its own copy of the part. A thread that got
      // in before the feed was complete would see fewer than 50 sets.
      if (part.FinestPolyRepresentation().Get().Size() != 50) wrongCounts.fetch_add(1);
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(provider->feeds.load(), 1);
  EXPECT_EQ(wrongCounts.load(), 0);
}

TEST(FerroxThreads, TwoPartsFedOnTwoThreadsIntoOneRepository) {
  ModelData_AppearanceRepository repository;
  std::vector<ModelData_Part> parts;
  for (float red : {0.0f, 1.0f}) {
    ModelData_Part part = ModelData_Part::Create();
    ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
    poly.AddProvider(boost::intrusive_ptr<TriangleProvider>(new TriangleProvider(repository, red)));
    part.AddRepresentation(poly);
    parts.push_back(part);
  }
  std::vector<std::thread> threads;
  for (const ModelData_Part& part : parts) {
    // The result is dropped: the access is made for the feed it sets off.
    threads.emplace_back([part] { part.FinestPolyRepresentation().Get(); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(repository.Size(), 10u);  // two reds, five blues
  // Equal colours of the two parts are the one appearance of the repository.
  const auto first = parts[0].FinestPolyRepresentation().Get();
  // This is the colour of part 0's first set (red 0, i = 0), so the insert should give back the
  // existing appearance. It comes after the size check, which it would upset if it added an entry.
  const auto again = repository.Insert(ModelData_Color(0, 0.5f, 0));
  EXPECT_EQ(first.Element(0).Appearance().Object(), again.Object());
}

// Triangles of a read and meshed file, part by part.
std::vector<std::size_t> ReadAndMesh(const std::string& path) {
  STEP_Reader reader;
  ModelData_Model model;
  // A failed read or transfer gives an empty list, which the caller's check for one part turns
  // into a test failure. Reader and model are local, so concurrent calls share only the file and
  // the libraries' own global state.
  if (!reader.ReadFile(Base_UTF16String(path)) || !reader.Transfer(model)) return {};
  ModelAlgo_BRepMesher(ModelAlgo_BRepMesherParameters(1, true)).Compute(model);
  std::vector<std::size_t> counts;
  for (ModelData_Model::ElementIterator it(model); it.HasNext();) {
    const ModelData_Part part(it.Next());
    const ModelData_PolyShapeList sets = part.FinestPolyRepresentation().Get();
    std::size_t count = 0;
    for (std::size_t i = 0; i < sets.Size(); ++i) count += sets.Element(i).NumberOfFaces();
    counts.push_back(count);
  }
  return counts;
}

TEST(FerroxThreads, TwoStepReadsOnTwoThreadsEqualOneRead) {
  // Done once on the main thread, before any reader runs on another.
  STEP_TranslatorSetup::Init();
  // The process id keeps test processes running at the same time out of each other's folder.
  const boost::filesystem::path folder =
      boost::filesystem::temp_directory_path() / ("ferroxThreads-" + std::to_string(::getpid()));
  boost::filesystem::create_directories(folder);
  const std::string path = (folder / "cylinder.step").native();
  STEPControl_Writer writer;
  writer.Transfer(BRepPrimAPI_MakeCylinder(10, 30).Shape(), STEPControl_AsIs);
  ASSERT_EQ(writer.Write(path.c_str()), IFSelect_RetDone);
  // The read on one thread comes first and serves as the reference. Two concurrent reads compared
  // just with each other could agree on a wrong result.
  const std::vector<std::size_t> single = ReadAndMesh(path);
  ASSERT_EQ(single.size(), 1u);
  // Each thread writes its own element and the main thread reads them after the joins, so no lock
  // is needed.
  std::vector<std::size_t> results[2];
  std::thread first([&] { results[0] = ReadAndMesh(path); });
  std::thread second([&] { results[1] = ReadAndMesh(path); });
  first.join();
  second.join();
  EXPECT_EQ(results[0], single);
  EXPECT_EQ(results[1], single);
  boost::filesystem::remove_all(folder);
}

}  // namespace ferrox_threads_test
