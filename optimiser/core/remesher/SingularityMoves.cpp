/*
 * Shifts a singularity across the edge shared by faces f and g by changing the integer rotation or
 * translation kept on that edge, which alters the sums around both faces. An edge is stored as two
 * directed links, one in each end's list, with their sides swapped, so both copies must change
 * together. Both moves first sum around f and return false, with nothing changed, when there is
 * nothing they can move. They work on level 0 and in quarter turns.
 */
#include "remesher/SingularityMoves.h"

#include "remesher/Compat.h"

#include <stdexcept>
#include <vector>

namespace instantMeshes {
namespace {

Vector3f normalisedOrZero(const Vector3f& v) {
  const float sq = v.squaredNorm();
  return sq > 0.0f ? Vector3f(v / std::sqrt(sq)) : v;
}

// Side 0 belongs to the vertex whose list holds the link, side 1 to the neighbour named by its id.
int rot0(const Link& l) { return ivar::rot(ivar::half(l.ivar, 0)); }
int rot1(const Link& l) { return ivar::rot(ivar::half(l.ivar, 1)); }
Vector2i t0(const Link& l) { return Vector2i(ivar::tx(ivar::half(l.ivar, 0)), ivar::ty(ivar::half(l.ivar, 0))); }
Vector2i t1(const Link& l) { return Vector2i(ivar::tx(ivar::half(l.ivar, 1)), ivar::ty(ivar::half(l.ivar, 1))); }
// The mask wraps any turn into 0..3: 4 becomes 0 and -1 becomes 3.
void setRot(Link& l, int side, int r) { l.ivar = ivar::withHalf(l.ivar, side, ivar::withRot(ivar::half(l.ivar, side), r & 3)); }
void setT(Link& l, int side, const Vector2i& t) {
  l.ivar = ivar::withHalf(l.ivar, side, ivar::withTranslation(ivar::half(l.ivar, side), t.x(), t.y()));
}

} // namespace

// The result refers into the adjacency itself, so writing through it changes the hierarchy.
// Callers make sure that level 0 exists.
Link& search_adjacency(MultiResolutionHierarchy& mRes, uint32_t a, uint32_t b) {
  const AdjacencyMatrix& adj = mRes.adj[0];
  if (a < adj.vertexCount())
    for (Link* l = adj[a]; l != adj[a + 1]; ++l)
      if (l->id == b) return *l;
  throw std::runtime_error("search_adjacency: failure!");
}

bool move_orientation_singularity(MultiResolutionHierarchy& mRes, uint32_t f, uint32_t g) {
  const MatrixXu& F = mRes.F;
  if (f >= F.cols() || g >= F.cols() || mRes.adj.empty())
    throw std::runtime_error("move_orientation_singularity: invalid argument");
  std::vector<uint32_t> shared;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (F(i, f) == F(j, g)) shared.push_back(F(i, f));
  // Two common vertices make a shared edge. Faces that touch in one vertex, or f equal to g, are
  // refused.
  if (shared.size() != 2) throw std::runtime_error("move_orientation_singularity: invalid argument");
  int index = 0;
  for (int c = 0; c < 3; ++c) {
    const Link& l = search_adjacency(mRes, F(c, f), F((c + 1) % 3, f));
    index += rot1(l) - rot0(l);
  }
  if (((index % 4) + 4) % 4 == 0) return false;
  const uint32_t u = shared[0], w = shared[1];
  Link& s = search_adjacency(mRes, u, w);
  Link& r = search_adjacency(mRes, w, u);
  // Makes r the mirror image of s before either changes; where the two disagreed, s wins.
  setRot(r, 0, rot1(s));
  setRot(r, 1, rot0(s));
  const MatrixXf &Q = mRes.Q[0], &N = mRes.N[0];
  const Vector3f nu = N.col(u), nw = N.col(w);
  const Vector3f a = rotate90_by(normalisedOrZero(Q.col(u)), nu, rot0(s));
  const Vector3f b = rotate90_by(normalisedOrZero(Q.col(w)), nw, rot1(s));
  // Each value tells how far, and to which side, the other end's direction lies from this one. The
  // end with the larger magnitude is turned, by one step towards the other.
  const float du = nu.cross(a).dot(b), dw = nw.cross(b).dot(a);
  if (std::abs(du) > std::abs(dw)) {
    // Adding 3 is one step back modulo 4: from 0 it gives 3, while a forward step from 3 gives 0.
    const int value = (rot0(s) + (du > 0.0f ? 1 : 3)) % 4;
    setRot(s, 0, value);
    setRot(r, 1, value);
  } else {
    const int value = (rot1(s) + (dw > 0.0f ? 1 : 3)) % 4;
    setRot(s, 1, value);
    setRot(r, 0, value);
  }
  return true;
}

bool move_position_singularity(MultiResolutionHierarchy& mRes, uint32_t f, uint32_t g) {
  const MatrixXu& F = mRes.F;
  if (f >= F.cols() || g >= F.cols() || mRes.adj.empty())
    throw std::runtime_error("move_position_singularity: invalid argument");
  const MatrixXf &Q = mRes.Q[0], &N = mRes.N[0];
  Vector3f q[3], n[3];
  for (int c = 0; c < 3; ++c) {
    q[c] = normalisedOrZero(Q.col(F(c, f)));
    n[c] = N.col(F(c, f));
  }
  // Starting at 0 means that a combination counts only if all three pairs agree to some degree;
  // otherwise no corner is turned.
  float best = 0.0f;
  int k[3] = {0, 0, 0};
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c) {
        const Vector3f w0 = rotate90_by(q[0], n[0], a), w1 = rotate90_by(q[1], n[1], b),
                       w2 = rotate90_by(q[2], n[2], c);
        const float score = std::min(std::min(w0.dot(w1), w1.dot(w2)), w2.dot(w0));
        if (score > best) {
          best = score;
          k[0] = a;
          k[1] = b;
          k[2] = c;
        }
      }
  Vector2i t = Vector2i::Zero();
  for (int c = 0; c < 3; ++c) {
    const int d = (c + 1) % 3;
    const Link& l = search_adjacency(mRes, F(c, f), F(d, f));
    // (4 - k) % 4 undoes a turn by k, for example 3 for k = 1, which brings the translations of
    // all corners into one frame before they are added.
    t += rshift90(t1(l), (4 - k[d]) % 4) - rshift90(t0(l), (4 - k[c]) % 4);
  }
  // Only a single unit step is moved: (0, -1) goes on, (1, 1) and (2, 0) do not.
  if (t == Vector2i::Zero() || std::abs(t.x()) + std::abs(t.y()) != 1) return false;
  std::vector<int> corners;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (F(i, f) == F(j, g)) corners.push_back(i);
  if (corners.size() != 2) throw std::runtime_error("Internal error!");
  int cA = corners[0], cB = corners[1];
  // Corners are found in rising order, but the face runs from 2 to 0. The swap makes u to w follow
  // the direction of the sum above, on which the signs of A and B depend.
  if (cA == 0 && cB == 2) std::swap(cA, cB);
  const uint32_t u = F(cA, f), w = F(cB, f);
  Link& s = search_adjacency(mRes, u, w);
  Link& r = search_adjacency(mRes, w, u);
  // The update writes one side of s and the matching side of r, so the copies must agree
  // beforehand.
  if (t1(s) != t0(r) || t0(s) != t1(r)) throw std::runtime_error("Non-symmetry detected!");
  // Either change alone cancels t around f; the one with the smaller largest component is stored,
  // and a tie goes to B. With no turns, t = (1, 0), t0 = (0, 0) and t1 = (1, 0), A is (1, 0) and B
  // is (0, 0), so B is written.
  const Vector2i A = t0(s) + rshift90(t, k[cA]);
  const Vector2i B = t1(s) - rshift90(t, k[cB]);
  if (std::max(std::abs(A.x()), std::abs(A.y())) < std::max(std::abs(B.x()), std::abs(B.y()))) {
    setT(s, 0, A);
    setT(r, 1, A);
  } else {
    setT(s, 1, B);
    setT(r, 0, B);
  }
  return true;
}

} // namespace instantMeshes
