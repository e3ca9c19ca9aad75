// Saving the solver state into a Serializer and loading it back
// (MultiResolutionHierarchy::save/load, Optimizer::save/load). A loaded
// store is checked for what later stages index by, so an inconsistent store
// is refused instead of being read out of bounds later.
#include "remesher/Hierarchy.h"
#include "remesher/Optimizer.h"
#include "remesher/Serializer.h"

#include <stdexcept>
#include <string>

namespace instantMeshes {
namespace {

[[noreturn]] void refuse() { throw std::runtime_error("Could not unserialize data"); }

// Failed checks on a loaded store end in the same message, whichever array was at fault.
void require(bool condition) {
  if (!condition) refuse();
}

// Compares in 64 bits, so a bound of 3 * faces or a full vertex count cannot wrap. An empty matrix
// passes, and with a bound of 0 a non-empty one fails.
template <typename M>
bool allBelow(const M& m, uint64_t bound) {
  for (Eigen::Index i = 0; i < m.size(); ++i)
    if (uint64_t(m.data()[i]) >= bound) return false;
  return true;
}

// The arrays of level L agree with each other and with the level above.
void checkLevel(const MultiResolutionHierarchy& h, size_t L) {
  // The column count of V is the reference the other arrays of the level are measured against.
  const Eigen::Index n = h.V[L].cols();
  for (const MatrixXf* m : {&h.V[L], &h.N[L], &h.O[L], &h.Q[L]}) require(m->rows() == 3 && m->cols() == n);
  require(h.A[L].size() == n);
  // Constraint arrays are either absent (size 0) or cover the whole level; a partial one is
  // refused.
  for (const MatrixXf* m : {&h.CQ[L], &h.CO[L]}) require(m->size() == 0 || (m->rows() == 3 && m->cols() == n));
  for (const VectorXf* v : {&h.CQw[L], &h.COw[L]}) require(v->size() == 0 || v->size() == n);
  // Weights are read together with their constraint arrays (a position
  // constraint also reads the orientation constraint's direction).
  require(h.CQw[L].size() == 0 || h.CQ[L].cols() == n);
  require(h.COw[L].size() == 0 || (h.CO[L].cols() == n && h.CQ[L].cols() == n));
  const AdjacencyMatrix& adj = h.adj[L];
  // Keeping n below INVALID means that no vertex number can be mistaken for the "none" marker used
  // in toUpper and E2E.
  require(adj.vertexCount() == uint32_t(n) && uint64_t(n) < INVALID);
  for (const Link* l = adj[0]; l != adj[uint32_t(n)]; ++l) require(l->id < uint32_t(n));
  // A vertex may stand in one phase at most. The range test comes first in the condition, so
  // seen[v] is not read for a bad v. A vertex that is in no phase passes.
  std::vector<uint8_t> seen(size_t(n), 0);
  for (const auto& phase : h.phases[L])
    for (uint32_t v : phase) {
      require(v < uint32_t(n) && !seen[v]);
      seen[v] = 1;
    }
  // The maps between two levels are checked in two halves, because each half needs the vertex
  // count of a different level. This half runs once the coarser level is loaded. With 5 vertices
  // on level 0 and 3 on level 1, toLower[0] must have 5 entries below 3, and toUpper[0] must be 2
  // x 3 with entries that name vertices below 5.
  if (L > 0) {
    const VectorXu& lower = h.toLower[L - 1];
    const MatrixXu& upper = h.toUpper[L - 1];
    require(upper.rows() == 2 && upper.cols() == n && allBelow(lower, uint64_t(n)));
  }
  // The finer half of the same check. The last level has no maps of its own, hence the size test.
  if (L < h.toLower.size()) {
    const VectorXu& lower = h.toLower[L];
    const MatrixXu& upper = h.toUpper[L];
    require(lower.size() == n);
    require(upper.rows() == 2 || upper.cols() == 0);
    for (Eigen::Index j = 0; j < upper.cols(); ++j) {
      require(upper(0, j) < uint32_t(n));
      // The second entry may be INVALID, for a coarse vertex that stands for a single fine one;
      // the first must name a real vertex.
      require(upper(1, j) < uint32_t(n) || upper(1, j) == INVALID);
    }
  }
}

// Faces index the vertices of level 0, so this needs the levels in place; without any level only
// an empty F passes. E2E may be empty, otherwise it has one entry per face corner: 2 faces need 6
// entries, each below 6 or INVALID.
void checkMesh(const MultiResolutionHierarchy& h) {
  const uint64_t n0 = h.V.empty() ? 0 : uint64_t(h.V[0].cols());
  require(h.F.size() == 0 || (h.F.rows() == 3 && allBelow(h.F, n0)));
  if (h.E2E.size() == 0) return;
  const uint64_t edges = 3 * uint64_t(h.F.cols());
  require(uint64_t(h.E2E.size()) == edges);
  for (Eigen::Index e = 0; e < h.E2E.size(); ++e) require(h.E2E[e] < edges || h.E2E[e] == INVALID);
}

} // namespace

// The key names and the nesting by level number must stay in step with load. The store keeps the
// first value under a key, so saving twice under the same prefix leaves the older values in place.
void MultiResolutionHierarchy::save(Serializer& state) const {
  state.set("levels", uint32_t(V.size()));
  state.set("iterations_O", iterations_O);
  state.set("iterations_Q", iterations_Q);
  state.set("totalSize", totalSize);
  state.set("scale", scale);
  state.set("F", F);
  state.set("E2E", E2E);
  state.set("frozenO", frozenO);
  state.set("frozenQ", frozenQ);
  for (size_t L = 0; L < V.size(); ++L) {
    state.push(std::to_string(L));
    state.set("V", V[L]);
    state.set("N", N[L]);
    state.set("A", A[L]);
    state.set("O", O[L]);
    state.set("Q", Q[L]);
    // Maps lie between levels: three levels write them under "0." and "1." only.
    if (L + 1 < V.size()) {
      state.set("toLower", toLower[L]);
      state.set("toUpper", toUpper[L]);
    }
    state.set("CQ", CQ[L]);
    state.set("CQw", CQw[L]);
    state.set("CO", CO[L]);
    state.set("COw", COw[L]);
    const uint32_t n = uint32_t(V[L].cols());
    // The store has no payload for Link, so its fields go into three parallel lists per vertex.
    // The list lengths carry the row boundaries, and load rebuilds the pointers from them.
    Serializer::IndexLists ids(n), ivars(n);
    Serializer::FloatLists weights(n);
    const AdjacencyMatrix& a = adj[L];
    for (uint32_t i = 0; i < n; ++i) {
      const size_t count = size_t(a[i + 1] - a[i]);
      ids[i].reserve(count);
      ivars[i].reserve(count);
      weights[i].reserve(count);
      for (const Link* l = a[i]; l != a[i + 1]; ++l) {
        ids[i].push_back(l->id);
        weights[i].push_back(l->weight);
        ivars[i].push_back(l->ivar);
      }
    }
    state.set("phases", phases[L]);
    state.set("adj_id", ids);
    state.set("adj_ivar", ivars);
    state.set("adj_weight", weights);
    state.pop();
  }
}

void MultiResolutionHierarchy::load(const Serializer& state) {
  // The level arrays below are appended to, so they have to start empty. The former contents are
  // gone even if the new store is refused.
  free();
  // A tolerant store without "levels" loads no level.
  uint32_t levelCount = 0;
  state.get("levels", levelCount);
  state.get("iterations_O", iterations_O);
  state.get("iterations_Q", iterations_Q);
  state.get("totalSize", totalSize);
  state.get("scale", scale);
  state.get("F", F);
  state.get("E2E", E2E);
  state.get("frozenO", frozenO);
  state.get("frozenQ", frozenQ);
  // A hierarchy never has more levels than the coarsening makes.
  require(levelCount <= uint32_t(kMaxLevels));
  // Summed over the levels, so the 32-bit limit below holds for the whole hierarchy and not just
  // for one level.
  uint64_t totalLinks = 0;
  for (uint32_t L = 0; L < levelCount; ++L) {
    state.push(std::to_string(L));
    MatrixXf v, n, o, q, cq, co;
    VectorXf a, cqw, cow;
    Phases ph;
    state.get("V", v);
    state.get("N", n);
    state.get("A", a);
    state.get("O", o);
    state.get("Q", q);
    state.get("phases", ph);
    state.get("CQ", cq);
    state.get("CQw", cqw);
    state.get("CO", co);
    state.get("COw", cow);
    // One element is appended to each array per level, even where a tolerant store lacks the key,
    // so that index L means the same level everywhere. A missing "V" gives a matrix without rows,
    // which checkLevel refuses.
    V.push_back(std::move(v));
    N.push_back(std::move(n));
    A.push_back(std::move(a));
    O.push_back(std::move(o));
    Q.push_back(std::move(q));
    CQ.push_back(std::move(cq));
    CO.push_back(std::move(co));
    CQw.push_back(std::move(cqw));
    COw.push_back(std::move(cow));
    phases.push_back(std::move(ph));
    if (L + 1 < levelCount) {
      VectorXu lower;
      MatrixXu upper;
      state.get("toLower", lower);
      state.get("toUpper", upper);
      toLower.push_back(std::move(lower));
      toUpper.push_back(std::move(upper));
    }
    Serializer::IndexLists ids, ivars;
    Serializer::FloatLists weights;
    state.get("adj_id", ids);
    state.get("adj_ivar", ivars);
    state.get("adj_weight", weights);
    require(ids.size() == ivars.size() && ids.size() == weights.size() && ids.size() < INVALID);
    uint64_t links = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
      // The three lists are read with one index j below, so their lengths must match row by row.
      require(ids[i].size() == ivars[i].size() && ids[i].size() == weights[i].size());
      links += ids[i].size();
    }
    totalLinks += links;
    require(totalLinks < (uint64_t(1) << 32));
    AdjacencyMatrix rebuilt(uint32_t(ids.size()), links);
    Link* out = rebuilt.block();
    for (size_t i = 0; i < ids.size(); ++i) {
      // Pointer i is the start of row i and also the end of row i - 1. Rows of 2, 0 and 3 links
      // give the offsets 0, 2, 2, 5; the last one is set after the loop.
      rebuilt.pointer(i) = out;
      for (size_t j = 0; j < ids[i].size(); ++j) {
        out->id = ids[i][j];
        out->weight = weights[i][j];
        out->ivar = ivars[i][j];
        ++out;
      }
    }
    rebuilt.pointer(ids.size()) = out;
    adj.push_back(std::move(rebuilt));
    // Has to follow the appending of this level's maps and adjacency, since it reads them from the
    // members.
    checkLevel(*this, L);
    state.pop();
  }
  checkMesh(*this);
}

void Optimizer::save(Serializer& state) const {
  state.set("running", running);
  state.set("optimizeOrientations", orientationsRequested);
  state.set("optimizePositions", positionsRequested);
  state.set("hierarchical", hierarchical);
  state.set("progress", progress.load());
  state.set("extrinsic", extrinsic);
  state.set("levelIterations", levelIterations);
  state.set("rosy", rosy);
  state.set("posy", posy);
  state.set("lastUpdate", lastUpdate);
  state.set("level", level);
}

void Optimizer::load(const Serializer& state) {
  state.get("running", running);
  state.get("optimizeOrientations", orientationsRequested);
  state.get("optimizePositions", positionsRequested);
  state.get("hierarchical", hierarchical);
  // Read through a plain float, as get fills a float reference. On a tolerated miss progress keeps
  // its present value, like the other fields here.
  float fraction = progress.load();
  if (state.get("progress", fraction)) progress = fraction;
  state.get("extrinsic", extrinsic);
  state.get("levelIterations", levelIterations);
  state.get("rosy", rosy);
  state.get("posy", posy);
  state.get("lastUpdate", lastUpdate);
  state.get("level", level);
}

} // namespace instantMeshes
