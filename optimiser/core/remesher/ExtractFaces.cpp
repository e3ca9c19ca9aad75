/*
 * Turns the output graph into faces by walking its links as closed loops and passing each loop to
 * split_polygon. ExtractionState refers to the caller's matrices, which may hold spare columns
 * beyond fc and vc until extract_faces trims them. Flags on the directed links steer the work: a
 * used link cannot be walked again, and the hole pass keeps only border links. Everything that
 * appends faces or vertices runs before the trim, and smoothing, normals and renumbering follow
 * it.
 */
#include "remesher/ExtractFaces.h"

#include "remesher/Reorder.h"

namespace instantMeshes {

ExtractionState::ExtractionState(OutputGraph& adj_, MatrixXf& O_, MatrixXf& N_, MatrixXu& F_,
                                 std::set<uint32_t>& creases_, int posy_)
    : adj(adj_), O(O_), N(N_), F(F_), creases(creases_), posy(posy_) {
  // vc grows as vertices are appended while n stays, so loops over adj stop at the graph's own
  // vertices.
  n = vc = uint32_t(O.cols());
}

uint32_t ExtractionState::append_face() {
  const uint32_t f = fc++;
  // Doubling keeps repeated appends cheap, and the maximum with fc covers an empty matrix, where
  // doubling gives 0. Growth may move the storage, so column references do not survive an append.
  if (uint64_t(F.cols()) < fc) F.conservativeResize(F.rows(), std::max<Eigen::Index>(2 * F.cols(), fc));
  return f;
}

uint32_t ExtractionState::append_vertex() {
  const uint32_t v = vc++;
  // O and N grow together so that one index serves both; the new columns hold no defined values
  // until written.
  if (uint64_t(O.cols()) < vc) {
    const Eigen::Index cols = std::max<Eigen::Index>(2 * O.cols(), vc);
    O.conservativeResize(3, cols);
    N.conservativeResize(3, cols);
  }
  return v;
}

// Links are marked only once the loop has closed at an accepted length, so a failed walk leaves
// the graph unchanged and the loop empty.
bool walk_face(OutputGraph& adj, uint32_t s, uint32_t k, uint32_t target, Loop& loop, uint64_t stepLimit) {
  loop.clear();
  uint32_t cur = s;
  for (uint64_t steps = 0;; ++steps) {
    if (steps >= stepLimit || adj[cur][k].used() || (target != 0 && loop.size() == target)) {
      loop.clear();
      return false;
    }
    loop.emplace_back(cur, k);
    const uint32_t next = adj[cur][k].id;
    const auto& list = adj[next];
    uint32_t back = INVALID;
    for (uint32_t j = 0; j < list.size(); ++j)
      if (list[j].id == cur) {
        back = j;
        break;
      }
    // With no second link the walk could only turn back, and without the reverse link it has no
    // place in the ring to continue from.
    if (list.size() <= 1 || back == INVALID) {
      loop.clear();
      return false;
    }
    // Takes the neighbour after the one just left, wrapping round: with 4 links and back = 3 the
    // next is 0. This keeps the walk along one face.
    k = (back + 1) % uint32_t(list.size());
    if (next == s) break;
    cur = next;
  }
  if (target != 0 && loop.size() != target) {
    loop.clear();
    return false;
  }
  for (const auto& [v, link] : loop) adj[v][link].markUsed();
  return true;
}

void drop_reversals(Loop& loop) {
  // A stack pass removes the reversals inside the sequence; those across its
  // ends (the loop is cyclic) are removed afterwards.
  Loop kept;
  kept.reserve(loop.size());
  for (const auto& corner : loop) {
    kept.push_back(corner);
    // For a b c b the top equals the corner two below, so b and c go and a b remains.
    while (kept.size() >= 3 && kept[kept.size() - 1].first == kept[kept.size() - 3].first) {
      kept.pop_back();
      kept.pop_back();
    }
  }
  for (;;) {
    const size_t m = kept.size();
    if (m < 3) break;
    // Example: a b c d a t becomes b c d a.
    if (kept[m - 2].first == kept[0].first) {
      // The tip is the last corner; the first stays as the repeated vertex's copy.
      kept.pop_back();
      kept.erase(kept.begin());
      continue;
    }
    // Here the first corner is the tip: t a b c a becomes b c a.
    if (kept[m - 1].first == kept[1].first) {
      kept.erase(kept.begin(), kept.begin() + 2);
      continue;
    }
    break;
  }
  loop = std::move(kept);
}

namespace {

uint32_t linkBack(const OutputGraph& adj, uint32_t from, uint32_t to) {
  const auto& list = adj[to];
  for (uint32_t j = 0; j < list.size(); ++j)
    if (list[j].id == from) return j;
  return INVALID;
}

void splitAndRecord(Loop& loop, ExtractionState& state) {
  std::vector<uint32_t> fan = split_polygon(loop, state);
  if (!fan.empty()) state.fans.push_back(std::move(fan));
}

} // namespace

void extract_faces(OutputGraph& adj, MatrixXf& O, MatrixXf& N, MatrixXf& Nf, MatrixXu& F, int posy, float scale,
                   std::set<uint32_t>& creases, bool fillHoles, bool pureQuad, const BVH* bvh, int smoothIterations) {
  ExtractionState state(adj, O, N, F, creases, posy);
  const uint32_t n = state.n;
  // Starting capacity only: about one quad or two triangles per vertex; append_face enlarges it
  // when needed.
  F.resize(posy, posy == 4 ? Eigen::Index(n) : 2 * Eigen::Index(n));

  Loop loop;
  for (uint32_t d = 3; d <= 8; ++d)
    for (uint32_t v = 0; v < n; ++v)
      for (uint32_t k = 0; k < adj[v].size(); ++k)
        if (walk_face(adj, v, k, d, loop)) {
          drop_reversals(loop);
          splitAndRecord(loop, state);
        }

  if (fillHoles) {
    for (uint32_t i = 0; i < n; ++i)
      for (TaggedLink& link : adj[i]) {
        if (link.used()) continue;
        const uint32_t back = linkBack(adj, i, link.id);
        // A border link is unused while its reverse is used, so a face lies on one side only. Both
        // directions are marked, because walk_face needs the reverse link to find its way.
        if (back == INVALID || !adj[link.id][back].used()) continue;
        link.markHoleBorder();
        adj[link.id][back].markHoleBorder();
      }
    uint64_t links = 0;
    for (uint32_t i = 0; i < n; ++i) {
      auto& list = adj[i];
      // Erasing keeps the ring order but shifts link indices, so those in earlier loops no longer
      // apply.
      list.erase(std::remove_if(list.begin(), list.end(), [](const TaggedLink& e) { return !e.holeBorder(); }),
                 list.end());
      links += list.size();
    }
    // A walk on well-formed lists returns to its start; on lists without
    // proper twins it gives up after visiting as many links as there are.
    // A hole is filled when its border, spikes left out, has at most 6 links.
    for (uint32_t v = 0; v < n; ++v)
      for (uint32_t k = 0; k < adj[v].size(); ++k)
        if (walk_face(adj, v, k, 0, loop, links)) {
          drop_reversals(loop);
          if (loop.size() <= 6) splitAndRecord(loop, state);
        }
  }

  if (posy == 4 && pureQuad) pure_quad_subdivision(state);

  F.conservativeResize(posy, state.fc);
  N.conservativeResize(3, state.vc);
  O.conservativeResize(3, state.vc);

  if (smoothIterations > 0) smooth_vertices(state, scale, bvh, smoothIterations, pureQuad);
  // Computed after smoothing, which moves the vertices the normals depend on.
  compute_face_normals(state, Nf, pureQuad);

  // The matrices are moved out for renumbering, so state.O and state.N must not be read until they
  // are moved back in the same order.
  std::vector<MatrixXf> vertexAttributes{std::move(O), std::move(N)};
  std::vector<MatrixXf> faceAttributes{std::move(Nf)};
  reorder_mesh(F, vertexAttributes, faceAttributes);
  O = std::move(vertexAttributes[0]);
  N = std::move(vertexAttributes[1]);
  Nf = std::move(faceAttributes[0]);
}

} // namespace instantMeshes
