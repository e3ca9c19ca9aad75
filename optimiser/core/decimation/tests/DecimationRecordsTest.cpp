#include <gtest/gtest.h>

#include "decimation/DecimationContext.h"
#include "decimation/Quadric.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

TEST(QuadricTest, TriangleQuadricMeasuresSquaredPlaneDistance) {
    const tsn::Quadric<3> q = tsn::triangleQuadric<3>({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    for (int i = 0; i < tsn::Quadric<3>::kSize; ++i) EXPECT_DOUBLE_EQ(q.values[i], i == 5 ? 1.0 : 0.0) << i;
    EXPECT_DOUBLE_EQ(q.evaluate({3, -2, 0.5}), 0.25);
    // In the joint space of position and texture coordinates a flat region
    // with one texture mapping has no error at its own vertices.
    const tsn::Quadric<5> q5 = tsn::triangleQuadric<5>((tsn::AttributeVector<5>() << 0, 0, 0, 0, 0).finished(),
                                                       (tsn::AttributeVector<5>() << 1, 0, 0, 1, 0).finished(),
                                                       (tsn::AttributeVector<5>() << 0, 1, 0, 0, 1).finished());
    EXPECT_NEAR(q5.evaluate((tsn::AttributeVector<5>() << 0.5, 0.5, 0, 0.5, 0.5).finished()), 0.0, 1e-12);
    EXPECT_EQ(tsn::Quadric<8>::at(8, 0), 36);
    EXPECT_EQ(tsn::Quadric<8>::kSize - 1, 44);
}

TEST(QuadricTest, SegmentSearchAndThreePointChoice) {
    tsn::Quadric<3> zero;
    double t = -1.0;
    EXPECT_FALSE(zero.minimizeOnSegment({0, 0, 0}, {1, 0, 0}, t));
    EXPECT_EQ(tsn::chooseEndpointOrMidpoint<3>(zero, {0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}), 2);
    // (x - 3)^2: the stationary point lies beyond x0 = (1, 0, 0), so t = 1.
    tsn::Quadric<3> q;
    q.values[0] = 1.0;
    q.values[tsn::Quadric<3>::at(3, 0)] = -3.0;
    q.values[9] = 9.0;
    ASSERT_TRUE(q.minimizeOnSegment({1, 0, 0}, {0, 0, 0}, t));
    EXPECT_DOUBLE_EQ(t, 1.0);
    // A concave quadric -(x - 0.25)^2 still reports its stationary point.
    tsn::Quadric<3> concave;
    concave.values[0] = -1.0;
    concave.values[tsn::Quadric<3>::at(3, 0)] = 0.25;
    concave.values[9] = -0.0625;
    ASSERT_TRUE(concave.minimizeOnSegment({1, 0, 0}, {0, 0, 0}, t));
    EXPECT_DOUBLE_EQ(t, 0.25);
    // Equal endpoint errors below the midpoint's, above 1e-8: the midpoint.
    tsn::Quadric<3> bowl; // error 1 + x - x^2
    bowl.values[0] = -1.0;
    bowl.values[tsn::Quadric<3>::at(3, 0)] = 0.5;
    bowl.values[9] = 1.0;
    EXPECT_EQ(tsn::chooseEndpointOrMidpoint<3>(bowl, {0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}), 2);
}

TEST(QuadricTest, OptimalPlacementAcceptsOnlyNearbyRegularSolutions) {
    // Three orthogonal planes through (0.2, 0.3, 0.4): a regular system.
    tsn::Quadric<3> q;
    const double p[3] = {0.2, 0.3, 0.4};
    for (int i = 0; i < 3; ++i) {
        q.values[tsn::Quadric<3>::at(i, i)] = 1.0;
        q.values[tsn::Quadric<3>::at(3, i)] = -p[i];
        q.values[9] += p[i] * p[i];
    }
    const Eigen::Vector3d x = q.optimalPlacement({0, 0, 0}, {1, 0, 0});
    EXPECT_NEAR((x - Eigen::Vector3d(0.2, 0.3, 0.4)).norm(), 0.0, 1e-12);
    // The same optimum is too far from a tiny edge: the segment decides.
    const Eigen::Vector3d y = q.optimalPlacement({0, 0, 0}, {0.01, 0, 0});
    EXPECT_NEAR(y.y(), 0.0, 1e-12);
    EXPECT_GE(y.x(), 0.0);
    EXPECT_LE(y.x(), 0.01);
    // Identical ends: the midpoint, which is both.
    EXPECT_EQ(q.optimalPlacement({2, 2, 2}, {2, 2, 2}), Eigen::Vector3d(2, 2, 2));
}

TEST(QuadricTest, PivotOrderFollowsTheDiagonalsSize) {
    struct Case {
        std::array<double, 5> diagonal;
        std::array<int, 5> order;
    };
    const Case cases[] = {
        {{3, -5, 0, 5, 1}, {1, 3, 0, 4, 2}},  // sizes, not signs; equal sizes in index order
        {{0, 0, 0, 0, 0}, {0, 1, 2, 3, 4}},
        {{-0.0, 0.0, 2, 2, -2}, {2, 3, 4, 0, 1}},
        {{1, std::numeric_limits<double>::infinity(), 1, 7, 1}, {1, 3, 0, 2, 4}},
    };
    for (const Case& c : cases) {
        double diagonal[5];
        int order[5], rank[5];
        for (int i = 0; i < 5; ++i) diagonal[i] = c.diagonal[i];
        ASSERT_TRUE(tsn::detail::symmetricPivotOrder<5>(diagonal, order, rank));
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(order[i], c.order[i]) << c.diagonal[0] << " " << i;
            EXPECT_EQ(rank[order[i]], i) << c.diagonal[0] << " " << i;
        }
    }
    double withNaN[5] = {1, 2, std::numeric_limits<double>::quiet_NaN(), 4, 5};
    int order[5], rank[5];
    EXPECT_FALSE(tsn::detail::symmetricPivotOrder<5>(withNaN, order, rank));
}

// The checked inverse against the library's LDLT solve, which pivots by the
// same rule: the same decision wherever the library's residual lies clearly
// on one side of the bar, and then the same inverse and stationary point to
// within those residuals. Regular, badly scaled and indefinite matrices of
// each size; rank-deficient ones, an all-zero diagonal, a zero row,
// infinities and NaNs are refused. Indefinite matrices of small integers have
// equal diagonal sizes, which the two break in different orders; there one
// order may meet a zero pivot where the other does not, so only an accepted
// inverse is checked (it must pass the residual test itself).
// Trial matrices of the checked inverse, by kind (trial % 8): positive
// definite, badly scaled, indefinite, rank two, small integers with signed
// zeros (exact ties and cancellations), a zero diagonal, a zero row and
// column, and an infinity or a NaN.
template <int N>
Eigen::Matrix<double, N, N> checkedInverseTrialMatrix(int trial, std::mt19937_64& random,
                                                      std::normal_distribution<double>& normal) {
    using Matrix = Eigen::Matrix<double, N, N>;
    std::uniform_real_distribution<double> exponent(-6.0, 6.0);
    std::uniform_int_distribution<int> pick(0, 5);
    Matrix a;
    Eigen::Matrix<double, N, 2> thin;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) a(i, j) = normal(random);
    switch (trial % 8) {
    case 0: a = (a * a.transpose()).eval(); break;
    case 1:
        for (int i = 0; i < N; ++i)
            for (int j = 0; j <= i; ++j) a(i, j) = a(j, i) = normal(random) * std::pow(10.0, exponent(random));
        break;
    case 2: a = (a + a.transpose()).eval(); break;
    case 3:
        for (int i = 0; i < N; ++i) thin.row(i) << normal(random), normal(random);
        a = thin * thin.transpose();
        break;
    case 4: // small integers and signed zeros: exact ties and cancellations
        for (int i = 0; i < N; ++i)
            for (int j = 0; j <= i; ++j) {
                const int v = pick(random);
                a(i, j) = a(j, i) = v == 0 ? 0.0 : v == 1 ? -0.0 : double(v - 3);
            }
        break;
    case 5: // a zero diagonal, so the first pivot is zero
        a = (a + a.transpose()).eval();
        a.diagonal().setZero();
        break;
    case 6: // a zero row and column somewhere
    {
        a = (a * a.transpose()).eval();
        const int r = trial % N;
        a.row(r).setZero();
        a.col(r).setZero();
        break;
    }
    default: // an infinity or a NaN on or off the diagonal
    {
        a = (a * a.transpose()).eval();
        const double bad = (trial / 8) % 2 ? std::numeric_limits<double>::infinity()
                                           : std::numeric_limits<double>::quiet_NaN();
        const int i = trial % N, j = (trial / 3) % N;
        a(i, j) = a(j, i) = bad;
    }
    }
    return a;
}

template <int N>
void expectCheckedInverseAgreesWithTheLibrary() {
    using Matrix = Eigen::Matrix<double, N, N>;
    using Vector = Eigen::Matrix<double, N, 1>;
    std::mt19937_64 random(11);
    std::normal_distribution<double> normal(0.0, 1.0);
    int accepted = 0, refused = 0;
    for (int trial = 0; trial < 800; ++trial) {
        const Matrix a = checkedInverseTrialMatrix<N>(trial, random, normal);
        Vector b;
        for (int i = 0; i < N; ++i) b(i) = normal(random);
        const Matrix expected = a.ldlt().solve(Matrix::Identity());
        const double residual = (a * expected - Matrix::Identity()).norm();
        Matrix inverse = Matrix::Constant(-1.0);
        const bool ok = tsn::Quadric<N>::invertLinearPart(a, inverse);
        Vector x = Vector::Constant(-1.0);
        const bool solved = tsn::detail::solveSymmetricChecked<N>(a, b, x, nullptr);
        ASSERT_EQ(ok, solved) << "size " << N << " trial " << trial;
        const int kind = trial % 8;
        if (ok) {
            EXPECT_LT((a * inverse - Matrix::Identity()).norm(), 1e-6) << "size " << N << " trial " << trial;
            EXPECT_LT((x + inverse * b).norm(), 1e-12 * (inverse.norm() * b.norm() + 1.0))
                << "size " << N << " trial " << trial;
        }
        if (kind == 3 || kind == 5 || kind == 6 || kind == 7) {
            EXPECT_FALSE(ok) << "size " << N << " trial " << trial;
            ++refused;
        } else if (kind != 4 && residual < 1e-9) {
            ASSERT_TRUE(ok) << "size " << N << " trial " << trial << " residual " << residual;
            EXPECT_LT((inverse - expected).norm(), 1e-8 * expected.norm()) << "size " << N << " trial " << trial;
            const Vector point = -(expected * b);
            EXPECT_LT((x - point).norm(), 1e-8 * (expected.norm() * b.norm())) << "size " << N << " trial " << trial;
            ++accepted;
        } else if (kind != 4 && !(residual < 1e-3)) {
            EXPECT_FALSE(ok) << "size " << N << " trial " << trial << " residual " << residual;
        }
    }
    // Both sides of the bar are reached, by every kind of matrix above.
    EXPECT_GT(accepted, 200);
    EXPECT_GT(refused, 200);
}

TEST(QuadricTest, CheckedInverseAgreesWithTheLibrarysSolve) {
    expectCheckedInverseAgreesWithTheLibrary<5>();
    expectCheckedInverseAgreesWithTheLibrary<6>();
    expectCheckedInverseAgreesWithTheLibrary<8>();
}

// Where AVX runs, the solve works in quadruples; its decision, stationary
// point and inverse must be the bits of the solve in pairs, on every kind of
// trial matrix, so that a model decimates to the same bytes on every
// processor (the test above checks the path this processor takes).
template <int N>
void expectWideSolveGivesThePairsBits() {
    using Matrix = Eigen::Matrix<double, N, N>;
    using Vector = Eigen::Matrix<double, N, 1>;
    std::mt19937_64 random(23);
    std::normal_distribution<double> normal(0.0, 1.0);
    int accepted = 0;
    for (int trial = 0; trial < 1600; ++trial) {
        const Matrix a = checkedInverseTrialMatrix<N>(trial, random, normal);
        Vector b;
        for (int i = 0; i < N; ++i) b(i) = normal(random) * (trial % 5 == 0 ? 1e6 : 1.0);
        Vector pairsPoint = Vector::Constant(-1.0), widePoint = Vector::Constant(-1.0);
        Matrix pairsInverse = Matrix::Constant(-1.0), wideInverse = Matrix::Constant(-1.0);
        const bool pairs =
            tsn::detail::solveSymmetricCheckedIn<N, tsn::detail::DoublePair>(a, b, pairsPoint, &pairsInverse);
        const bool wide = tsn::detail::solveSymmetricCheckedWide<N>(a, b, widePoint, &wideInverse);
        ASSERT_EQ(pairs, wide) << "size " << N << " trial " << trial;
        EXPECT_EQ(std::memcmp(pairsPoint.data(), widePoint.data(), sizeof(double) * N), 0)
            << "size " << N << " trial " << trial;
        EXPECT_EQ(std::memcmp(pairsInverse.data(), wideInverse.data(), sizeof(double) * N * N), 0)
            << "size " << N << " trial " << trial;
        accepted += pairs;
    }
    EXPECT_GT(accepted, 400);
}

TEST(QuadricTest, WideSolveGivesThePairsBits) {
#if defined(TSN_DECIMATION_WIDE_LANES)
    if (!tsn::detail::wideLanesAvailable()) GTEST_SKIP() << "no AVX here";
    expectWideSolveGivesThePairsBits<5>();
    expectWideSolveGivesThePairsBits<6>();
    expectWideSolveGivesThePairsBits<8>();
#else
    GTEST_SKIP() << "no wide solve on this platform";
#endif
}

// The solve refuses most matrices from one column of the residual before it
// forms the whole of it; that shortcut must decide as the whole residual
// does and leave the accepted results' bits alone. The trial matrices above,
// and positive semidefinite ones (as sums of quadrics are) whose condition
// sweeps across the bar: their residuals fall on both sides of 1e-6 and
// close to it.
template <int N>
void expectOneColumnRefusalDecidesAsTheWholeResidual() {
    using Matrix = Eigen::Matrix<double, N, N>;
    using Vector = Eigen::Matrix<double, N, 1>;
    std::mt19937_64 random(31);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> smallest(-16.0, -4.0);
    int accepted = 0, refused = 0;
    for (int trial = 0; trial < 2400; ++trial) {
        Matrix a;
        if (trial % 2 == 0) {
            a = checkedInverseTrialMatrix<N>(trial / 2, random, normal);
        } else {
            Matrix g;
            for (int i = 0; i < N; ++i)
                for (int j = 0; j < N; ++j) g(i, j) = normal(random);
            const Matrix q = Eigen::HouseholderQR<Matrix>(g).householderQ();
            Vector d;
            for (int i = 0; i < N; ++i) d(i) = std::pow(10.0, i < trial % N ? smallest(random) : normal(random));
            a = q * d.asDiagonal() * q.transpose();
            a = (0.5 * (a + a.transpose())).eval();
        }
        Vector b;
        for (int i = 0; i < N; ++i) b(i) = normal(random);
        Vector early = Vector::Constant(-1.0), whole = Vector::Constant(-1.0);
        Matrix earlyInverse = Matrix::Constant(-1.0), wholeInverse = Matrix::Constant(-1.0);
        const bool byColumn = tsn::detail::solveSymmetricCheckedIn<N, tsn::detail::DoublePair, true>(a, b, early,
                                                                                                      &earlyInverse);
        const bool byWhole = tsn::detail::solveSymmetricCheckedIn<N, tsn::detail::DoublePair, false>(a, b, whole,
                                                                                                      &wholeInverse);
        ASSERT_EQ(byColumn, byWhole) << "size " << N << " trial " << trial;
        EXPECT_EQ(std::memcmp(early.data(), whole.data(), sizeof(double) * N), 0) << "size " << N << " trial " << trial;
        EXPECT_EQ(std::memcmp(earlyInverse.data(), wholeInverse.data(), sizeof(double) * N * N), 0)
            << "size " << N << " trial " << trial;
        (byWhole ? accepted : refused) += 1;
    }
    EXPECT_GT(accepted, 600);
    EXPECT_GT(refused, 600);
}

TEST(QuadricTest, OneColumnRefusalDecidesAsTheWholeResidual) {
    expectOneColumnRefusalDecidesAsTheWholeResidual<5>();
    expectOneColumnRefusalDecidesAsTheWholeResidual<6>();
    expectOneColumnRefusalDecidesAsTheWholeResidual<8>();
}

TEST(CollapseGraphTest, EdgeListNormalisationKeepsRealEdges) {
    std::vector<tsn::CollapseEdge> edges = {{0, 7, 3, 5}, {0, 3, 7, -1}, {0, 1, 2, -1}, {0, 2, 1, -1}, {0, 0, 4, 1}};
    tsn::normalizeEdgeList(edges);
    ASSERT_EQ(edges.size(), 3u);
    EXPECT_EQ(edges[0].vertexA, 0u);
    EXPECT_EQ(edges[1].vertexA, 1u);
    EXPECT_EQ(edges[1].halfedge, -1);
    EXPECT_EQ(edges[2].vertexA, 3u);
    EXPECT_EQ(edges[2].vertexB, 7u);
    EXPECT_EQ(edges[2].halfedge, 5);
}

TEST(CollapseGraphTest, VirtualEdgeFilterRejectsRingPartnersOtherPartsAndUVGaps) {
    tsn::DecimationParams params;
    tsn::DecimationContext c;
    c.params = &params;
    std::vector<std::uint32_t> coordEnds = {9, 18};
    c.partCoordEnds = &coordEnds;
    c.ringNext = {1, 0, -1, -1, -1, -1};
    const std::vector<double> uvs = {0, 0, 0, 0, 0, 0, 0.001, 0, 0.0001, 0, 0, 0};
    const std::vector<tsn::CollapseEdge> pairs = {{0, 0, 1, -1}, {0, 1, 2, -1}, {0, 2, 3, -1}, {0, 3, 4, -1}, {0, 4, 5, -1}};
    std::vector<tsn::CollapseEdge> out;
    tsn::filterVirtualEdges(c, pairs.data(), pairs.data() + pairs.size(), out, nullptr);
    ASSERT_EQ(out.size(), 3u); // (0,1) ring partners, (2,3) crosses parts
    EXPECT_EQ(out[0].vertexA, 1u);
    out.clear();
    tsn::filterVirtualEdges(c, pairs.data(), pairs.data() + pairs.size(), out, &uvs);
    // (3,4): u differs by 0.001 - 0.0001; (4,5): by 0.0001, accepted.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].vertexA, 4u);
}

TEST(CollapseGraphTest, QueuePurgeKeepsExactlyTheValidEntries) {
    std::vector<tsn::CollapseEdge> edges(3);
    std::vector<tsn::CollapseCandidate> queue;
    tsn::pushCollapseCandidate(queue, {&edges[0], 0, 3.0f});
    tsn::pushCollapseCandidate(queue, {&edges[1], 0, 1.0f});
    tsn::pushCollapseCandidate(queue, {&edges[2], 0, 2.0f});
    edges[1].stamp = 1;
    tsn::purgeCollapseQueue(queue);
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(tsn::popCollapseCandidate(queue).cost, 2.0f);
    EXPECT_EQ(tsn::popCollapseCandidate(queue).cost, 3.0f);
    tsn::pushCollapseCandidate(queue, {&edges[1], 0, 1.0f});
    tsn::purgeCollapseQueue(queue);
    EXPECT_TRUE(queue.empty());
}

// Pushes, pops, purges and a rebuild over queues of many sizes, so that the
// last level of the heap is full, nearly empty and in between: every pop
// gives the lowest cost left, and a purge keeps exactly the entries whose
// stamp is their edge's, as a sorted multiset of the entries says.
TEST(CollapseGraphTest, QueuePopsInCostOrderThroughPushesPurgesAndRebuilds) {
    using Entry = std::tuple<float, const tsn::CollapseEdge*, std::int32_t>;
    auto entriesOf = [](const std::vector<tsn::CollapseCandidate>& queue) {
        std::multiset<Entry> entries;
        for (const tsn::CollapseCandidate& c : queue) entries.insert({c.cost, c.edge, c.stamp});
        return entries;
    };
    std::mt19937 random(7);
    for (const std::size_t size : {1u, 2u, 8u, 9u, 10u, 73u, 585u, 5000u}) {
        std::vector<tsn::CollapseEdge> edges(size);
        std::vector<tsn::CollapseCandidate> queue;
        // A few distinct values, so that many costs are equal.
        std::uniform_int_distribution<int> cost(0, 40);
        for (std::size_t i = 0; i < size; ++i) queue.push_back({&edges[i], 0, float(cost(random))});
        tsn::heapifyCollapseQueue(queue);
        std::multiset<Entry> expected = entriesOf(queue);
        for (std::size_t round = 0; round < 3 * size; ++round) {
            const int action = int(random() % 4);
            if (action == 0 && !expected.empty()) {
                const tsn::CollapseCandidate front = tsn::popCollapseCandidate(queue);
                ASSERT_EQ(front.cost, std::get<0>(*expected.begin())) << size << " " << round;
                const auto it = expected.find(Entry{front.cost, front.edge, front.stamp});
                ASSERT_NE(it, expected.end());
                expected.erase(it);
            } else if (action == 1 && round % 16 == 0) {
                for (std::size_t k = 0; k < size; k += 3) ++edges[k].stamp;
                std::erase_if(expected, [](const Entry& e) { return std::get<2>(e) != std::get<1>(e)->stamp; });
                tsn::purgeCollapseQueue(queue);
                ASSERT_EQ(entriesOf(queue), expected) << size << " " << round;
            } else {
                tsn::CollapseEdge& e = edges[random() % size];
                const float value = float(cost(random));
                tsn::pushCollapseCandidate(queue, {&e, e.stamp, value});
                expected.insert({value, &e, e.stamp});
            }
        }
        while (!expected.empty()) {
            ASSERT_EQ(tsn::popCollapseCandidate(queue).cost, std::get<0>(*expected.begin())) << size;
            expected.erase(expected.begin());
        }
        EXPECT_TRUE(queue.empty());
    }
}

TEST(CollapseGraphTest, RingMergeAndRemovalKeepAscendingCycles) {
    tsn::DecimationParams params;
    tsn::DecimationContext c;
    c.params = &params;
    c.ringNext.assign(10, -1);
    c.ringNext[2] = 9;
    c.ringNext[9] = 2;
    tsn::mergeColocationRings(c, 2, 4);
    EXPECT_EQ(c.ringNext[2], 4);
    EXPECT_EQ(c.ringNext[4], 9);
    EXPECT_EQ(c.ringNext[9], 2);
    tsn::removeFromRing(c.ringNext, 4);
    EXPECT_EQ(c.ringNext[4], -1);
    EXPECT_EQ(c.ringNext[2], 9);
    tsn::removeFromRing(c.ringNext, 9);
    EXPECT_EQ(c.ringNext[2], -1);
    EXPECT_EQ(c.ringNext[9], -1);
}

TEST(CollapseGraphTest, SeamRingMembersComeAscendingWhateverTheLinkOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::int32_t>> links; // vertex, next
        std::uint32_t from;
        std::vector<std::uint32_t> members;
    };
    const Case cases[] = {
        {"ascending cycle from its middle", {{1, 3}, {3, 6}, {6, 8}, {8, 1}}, 6, {1, 3, 8}},
        {"ascending cycle from its smallest", {{1, 3}, {3, 6}, {6, 8}, {8, 1}}, 1, {3, 6, 8}},
        {"ascending cycle from its largest", {{1, 3}, {3, 6}, {6, 8}, {8, 1}}, 8, {1, 3, 6}},
        // Two ascending runs whose second does not lie below the first: no rotation orders them.
        {"cycle in welding order", {{2, 7}, {7, 4}, {4, 9}, {9, 2}}, 2, {4, 7, 9}},
        {"cycle of two", {{5, 0}, {0, 5}}, 5, {0}},
        {"open chain", {{3, 8}, {8, 1}}, 3, {1, 8}},
        // A walk that never comes back stops after as many steps as there
        // are vertices, with each member once.
        {"loop that misses the start", {{0, 4}, {4, 2}, {2, 4}}, 0, {2, 4}},
        {"alone", {}, 3, {}},
    };
    for (const Case& t : cases) {
        tsn::DecimationContext c;
        c.ringNext.assign(10, -1);
        for (const auto& [v, next] : t.links) c.ringNext[v] = next;
        std::vector<std::uint32_t> members = {99}; // replaced, not appended to
        tsn::collectSeamRing(c, t.from, members);
        EXPECT_EQ(members, t.members) << t.name;
    }
}

} // namespace
