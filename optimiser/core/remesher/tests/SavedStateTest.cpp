// The serializer's typed store and the saved solver state.
#include "remesher/Optimizer.h"
#include "remesher/Serializer.h"

#include "MeshGenerators.h"

#include <gtest/gtest.h>

using namespace instantMeshes;

namespace {

// Returns the text of a std::runtime_error raised by the call. An exception of a type not derived
// from it passes through and fails the calling test.
std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

} // namespace

TEST(Serializer, KeysTypesAndShapes) {
  Serializer s;
  s.set("a", 1.5f);
  s.set("a", 2.5f); // the first value stays
  float f = 0;
  EXPECT_TRUE(s.get("a", f));
  EXPECT_EQ(f, 1.5f);
  // Integers of the same width read across signedness: the bits 0xFFFFFFFF stored as unsigned come
  // back as int32_t -1. A float read into a double is refused, as the "a" case in the table below
  // shows.
  s.set("u", 0xFFFFFFFFu);
  int32_t i = 0;
  EXPECT_TRUE(s.get("u", i));
  EXPECT_EQ(i, -1);
  // Reading resizes a dynamic target to the stored shape, so the vector of three elements ends up
  // with none.
  s.set("empty", VectorXu());
  VectorXu v(3);
  EXPECT_TRUE(s.get("empty", v));
  EXPECT_EQ(v.size(), 0);
  VectorXf vf(4);
  vf << 1, 2, 3, 4;
  // A vector is stored as a single row, so four values come back as a 1 x 4 matrix. The 3 x 1
  // matrix under "col" therefore does not fit a vector, which the table below relies on.
  s.set("vf", vf);
  MatrixXf m;
  EXPECT_TRUE(s.get("vf", m));
  EXPECT_EQ(m.rows(), 1);
  EXPECT_EQ(m.cols(), 4);
  s.set("col", MatrixXf(MatrixXf::Ones(3, 1)));
  uint32_t u = 7;
  s.set("one", MatrixXu(MatrixXu::Constant(1, 1, 9u)));
  EXPECT_TRUE(s.get("one", u));
  EXPECT_EQ(u, 9u);
  double d = 0;
  // Pushed names are joined with dots in front of later keys, so "k" is stored as "2.a.k". After
  // both pops the full path finds it.
  s.push("2");
  s.push("a");
  EXPECT_EQ(s.prefix(), "2.a.");
  s.set("k", true);
  s.pop();
  EXPECT_EQ(s.prefix(), "2.");
  s.pop();
  EXPECT_TRUE(s.contains("2.a.k"));
  struct Case {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[&] { s.get("col", vf); }, "Serializer: element \"col\": size mismatch!"},
      {[&] { s.get("empty", u); }, "Serializer: element \"empty\": size mismatch!"},
      {[&] { s.get("a", d); }, "Serializer: element \"a\": type mismatch!"},
      {[&] { s.get("missing", d); }, "Serializer: could not find element \"missing\"!"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.call), c.message);
  EXPECT_EQ(vf.size(), 4); // unchanged by the failed read

  // In tolerant mode a missing key gives a warning and false instead of an exception, and the
  // target keeps its value of 3.0.
  Serializer tolerant(true);
  d = 3.0;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(tolerant.get("x", d));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Serializer: could not find element \"x\"!\n");
  EXPECT_EQ(d, 3.0);
}

TEST(SavedState, RoundTripOfHierarchyAndOptimizer) {
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(h, remesher_test::torus(24, 16), 0.2f);
  h.build(true);
  h.resetSolution();
  h.clearConstraints();
  // One nonzero weight, so that the comparison of CQw after loading checks more than cleared
  // arrays.
  h.CQw[0][3] = 1.0f;
  Serializer store;
  {
    Optimizer opt(h);
    opt.rosy = 4;
    opt.posy = 4;
    // Level -1 asks for a run over the whole hierarchy, which ends by itself. Saving after wait()
    // stores a finished state rather than one the solver thread is still changing.
    opt.optimizeOrientations(-1);
    opt.notify();
    opt.wait();
    opt.save(store);
    opt.shutdown();
  }
  h.save(store);
  EXPECT_TRUE(store.contains("0.V"));
  EXPECT_TRUE(store.contains("10.V") == (h.levels() > 10));
  // The links between levels exist only below the coarsest one: with 3 levels, "2.toLower" must be
  // absent. The loop below compares toUpper under the same condition.
  EXPECT_FALSE(store.contains(std::to_string(h.levels() - 1) + ".toLower"));

  MultiResolutionHierarchy back;
  back.load(store);
  ASSERT_EQ(back.levels(), h.levels());
  EXPECT_EQ(back.F, h.F);
  EXPECT_EQ(back.E2E, h.E2E);
  EXPECT_TRUE(back.frozenQ);
  for (int l = 0; l < h.levels(); ++l) {
    EXPECT_EQ(back.V[l], h.V[l]);
    EXPECT_EQ(back.Q[l], h.Q[l]);
    EXPECT_EQ(back.CQw[l], h.CQw[l]);
    EXPECT_EQ(back.phases[l], h.phases[l]);
    // Has to stop the test on a mismatch, because the loop below indexes both link blocks with the
    // count from h.
    ASSERT_EQ(back.adj[l].linkCount(), h.adj[l].linkCount());
    for (uint64_t k = 0; k < h.adj[l].linkCount(); ++k) {
      EXPECT_EQ(back.adj[l].block()[k].id, h.adj[l].block()[k].id);
      EXPECT_EQ(back.adj[l].block()[k].ivar, h.adj[l].block()[k].ivar);
    }
    if (l + 1 < h.levels()) EXPECT_EQ(back.toUpper[l], h.toUpper[l]);
  }
  // The loaded hierarchy solves on.
  Optimizer opt(back);
  opt.load(store);
  EXPECT_EQ(opt.rosy, 4);
  EXPECT_EQ(opt.level, -1);
  opt.optimizePositions(-1);
  opt.notify();
  opt.wait();
  opt.shutdown();
}

TEST(SavedState, InconsistentStoresAreRefused) {
  MultiResolutionHierarchy h;
  remesher_test::fillLevel0(h, remesher_test::grid(8), 1.0f);
  h.build(true);
  h.resetSolution();
  // Each case saves the hierarchy into a store that already holds one bad
  // entry (the first value under a key stays).
  struct Case {
    const char* name;
    // grid(8) has 8 x 8 = 64 vertices. 63 weight lists are thus one too few, and 64 is the first
    // vertex id past the end in the face case.
    std::function<void(Serializer&)> spoil;
  } cases[] = {
      {"adjacency lists disagree", [](Serializer& s) { s.set("0.adj_weight", Serializer::FloatLists(63)); }},
      {"id out of range", [](Serializer& s) { s.set("1.adj_id", Serializer::IndexLists(1, {999u})); }},
      {"positions short", [](Serializer& s) { s.set("0.V", MatrixXf(MatrixXf::Zero(3, 5))); }},
      {"phase repeats a vertex", [](Serializer& s) { s.set("0.phases", Serializer::IndexLists{{0u, 0u}}); }},
      {"toLower out of range", [](Serializer& s) { s.set("0.toLower", VectorXu(VectorXu::Constant(64, 5000u))); }},
      // No rows but columns: nothing may be read from it before the next
      // level's shape check.
      {"toUpper without rows", [](Serializer& s) { s.set("0.toUpper", MatrixXu(0, 40)); }},
      {"face out of range", [](Serializer& s) { s.set("F", MatrixXu(MatrixXu::Constant(3, 1, 64u))); }},
      {"too many levels", [](Serializer& s) { s.set("levels", 1000000u); }},
  };
  for (const Case& c : cases) {
    Serializer store;
    c.spoil(store);
    h.save(store);
    // A new target for each case, so nothing left by one refused load can affect the next.
    MultiResolutionHierarchy back;
    EXPECT_EQ(errorOf([&] { back.load(store); }), "Could not unserialize data") << c.name;
  }
  // Wrong types pass the serializer's errors through.
  Serializer typed;
  // Set before save(), so the float stays under "levels" and the integer written by save() is
  // dropped.
  typed.set("levels", 2.0f);
  h.save(typed);
  MultiResolutionHierarchy back;
  EXPECT_EQ(errorOf([&] { back.load(typed); }), "Serializer: element \"levels\": type mismatch!");
  // A tolerant store without "levels" loads no level.
  Serializer tolerant(true);
  testing::internal::CaptureStderr();
  back.load(tolerant);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(back.levels(), 0);
  // A hierarchy without levels round-trips to none.
  Serializer emptyStore;
  MultiResolutionHierarchy none;
  none.save(emptyStore);
  // With no levels, only the nine entries that do not belong to a level are written.
  EXPECT_EQ(emptyStore.size(), 9u);
  back.load(emptyStore);
  EXPECT_EQ(back.levels(), 0);
}

// Saved after the orientation run and restored into a fresh hierarchy and
// optimizer, the position run gives the same fields bit for bit as on the
// original.
TEST(SavedState, ResumedPositionRunIsBitIdentical) {
  MultiResolutionHierarchy h;
  remesher_test::Mesh mesh = remesher_test::icosphere(3);
  remesher_test::fillLevel0(h, mesh, 0.2f);
  h.build(true);
  h.resetSolution();
  Serializer store;
  // Used for both the original and the restored optimizer, so the two runs get the same requests.
  // It ends with shutdown(), after which the fields can be compared without a solver at work.
  auto positions = [](Optimizer& opt) {
    opt.optimizePositions(-1);
    opt.notify();
    opt.wait();
    opt.shutdown();
  };
  {
    Optimizer opt(h);
    opt.rosy = 4;
    opt.posy = 4;
    opt.optimizeOrientations(-1);
    opt.notify();
    opt.wait();
    // Both saves fall between the two runs: the orientations are finished and the position run has
    // not been requested, so the restored copy starts from the point where the original carries
    // on.
    h.save(store);
    opt.save(store);
    positions(opt);
  }
  MultiResolutionHierarchy resumed;
  resumed.load(store);
  Optimizer opt(resumed);
  opt.load(store);
  positions(opt);
  ASSERT_EQ(resumed.levels(), h.levels());
  for (int l = 0; l < h.levels(); ++l) {
    EXPECT_EQ(resumed.Q[l], h.Q[l]) << "level " << l;
    EXPECT_EQ(resumed.O[l], h.O[l]) << "level " << l;
  }
  EXPECT_EQ(resumed.frozenO, h.frozenO);
  EXPECT_EQ(resumed.iterations_O, h.iterations_O);
}
