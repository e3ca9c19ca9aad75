// Threads: correspondence ids stay distinct and point-set refinements on
// several threads each get their own answer.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "TrackingFramework/Correspondency/KRVCorrespondency.h"
#include "TrackingFramework/Correspondency/KRVTransformationOfPointCorrespondences.h"

using namespace KRV;
using T = TransformationOfPointCorrespondences;

namespace {

// The fixed seed makes the point set repeatable; coordinates lie between -2 and 2, with w = 1.
T::Points somePoints(int n, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  T::Points points;
  for (int i = 0; i < n; ++i) points.emplace_back(u(engine), u(engine), u(engine), 1.0);
  return points;
}

}  // namespace

TEST(CorrespondencyThreads, IdsStayDistinctAcrossThreads) {
  // The four lists exist before any thread starts, so the captured references stay valid, and each
  // thread writes to its own list without a lock.
  std::vector<std::vector<uint32_t>> ids(4);
  std::vector<std::thread> threads;
  for (auto& list : ids)
    threads.emplace_back([&list] {
      for (int i = 0; i < 2000; ++i) list.push_back(Correspondency().getID());
    });
  // The lists may be read only once their writers have ended.
  for (auto& t : threads) t.join();
  std::set<uint32_t> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  // The set drops duplicates, so 4 threads times 2000 ids give 8000 entries only if no id came up
  // twice.
  EXPECT_EQ(all.size(), 8000u);
}

TEST(PointSetTransformationThreads, NllsRunsOnSeveralThreadsAtOnce) {
  const T::Points first = somePoints(20, 9);
  const Eigen::Matrix3d r0 = Eigen::AngleAxisd(0.7, Eigen::Vector3d(0.3, -0.5, 0.8).normalized()).toRotationMatrix();
  const Eigen::Vector3d t0(0.5, -1.5, 2.0);
  // The threads share only input they read; second, r, t and s are locals of each call.
  auto run = [&](double scale, double& result) {
    T::Points second;
    for (const HomgPoint3d& p : first) {
      const Eigen::Vector3d y = scale * r0 * Eigen::Vector3d(p.x(), p.y(), p.z()) + t0;
      second.emplace_back(y.x(), y.y(), y.z(), 1.0);
    }
    T::Matrix3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r(i, j) = r0(i, j);
    T::Vector3 t(t0.x(), t0.y(), t0.z());
    // Only the scale starts off the truth, by 2 %: 0.51 for 0.5 and 3.06 for 3.0.
    double s = scale * 1.02;
    for (int i = 0; i < 5; ++i) T::calculateTransformation_NLLS(first, second, r, t, s);
    result = s;
  };
  double a = 0, b = 0;
  // std::thread copies its arguments, so std::ref is needed to get the result out.
  std::thread ta(run, 0.5, std::ref(a));
  std::thread tb(run, 3.0, std::ref(b));
  ta.join();
  tb.join();
  EXPECT_NEAR(a, 0.5, 1e-4);
  EXPECT_NEAR(b, 3.0, 1e-4);
}
