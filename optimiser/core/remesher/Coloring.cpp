#include "remesher/Coloring.h"

#include "remesher/Pcg32.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/spin_mutex.h>

#include <stdexcept>

namespace instantMeshes {
namespace {

void startColoring(uint32_t size, Phases& phases, const ProgressCallback& progress, std::vector<uint32_t>& order) {
  if (progress) progress("Graph coloring", 0.0f);
  phases.clear();
  order.resize(size);
  for (uint32_t i = 0; i < size; ++i) order[i] = i;
}

template <typename ColorOf>
void fillClasses(uint32_t size, uint32_t nColors, const uint32_t* counts, ColorOf&& colorOf, Phases& phases) {
  phases.resize(nColors);
  for (uint32_t c = 0; c < nColors; ++c) phases[c].reserve(counts[c]);
  for (uint32_t i = 0; i < size; ++i) phases[colorOf(i)].push_back(i);
}

} // namespace

void generate_graph_coloring_deterministic(const AdjacencyMatrix& adj, uint32_t size, Phases& phases,
                                           const ProgressCallback& progress) {
  std::vector<uint32_t> order;
  startColoring(size, phases, progress, order);
  pcg32 rng;
  for (uint32_t k = size; k-- > 1;) std::swap(order[k], order[rng.nextUInt(k + 1)]);

  std::vector<int> color(size, -1);
  std::vector<uint8_t> possible;
  std::vector<uint32_t> counts;
  for (uint32_t i : order) {
    std::fill(possible.begin(), possible.end(), 1);
    for (const Link* l = adj[i]; l != adj[i + 1]; ++l) {
      const int c = color[l->id];
      if (c >= 0) possible[c] = 0;
    }
    int chosen = -1;
    for (size_t c = 0; c < possible.size(); ++c)
      if (possible[c]) { chosen = int(c); break; }
    if (chosen < 0) {
      chosen = int(possible.size());
      possible.push_back(1);
      counts.push_back(0);
    }
    color[i] = chosen;
    counts[chosen]++;
  }
  fillClasses(size, uint32_t(counts.size()), counts.data(), [&](uint32_t i) { return uint32_t(color[i]); }, phases);
}

void generate_graph_coloring(const AdjacencyMatrix& adj, uint32_t size, Phases& phases,
                             const ProgressCallback& progress) {
  std::vector<uint32_t> order;
  startColoring(size, phases, progress, order);
  std::vector<tbb::spin_mutex> locks(size);

  tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, size, 1024u), [&](const tbb::blocked_range<uint32_t>& r) {
    pcg32 rng;
    rng.advance(r.begin());
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      const uint32_t step = rng.nextUInt(size - i);
      if (step == 0) continue;
      const uint32_t j = i + step;
      tbb::spin_mutex::scoped_lock li(locks[i]);
      tbb::spin_mutex::scoped_lock lj(locks[j]);
      std::swap(order[i], order[j]);
    }
  });

  std::vector<uint8_t> color(size, 255);
  const ColorData result = tbb::parallel_reduce(
      tbb::blocked_range<uint32_t>(0u, size, 1024u), ColorData(),
      [&](const tbb::blocked_range<uint32_t>& r, ColorData data) {
        std::vector<uint32_t> neighbourhood;
        bool possible[256];
        for (uint32_t idx = r.begin(); idx != r.end(); ++idx) {
          const uint32_t i = order[idx];
          neighbourhood.clear();
          neighbourhood.push_back(i);
          for (const Link* l = adj[i]; l != adj[i + 1]; ++l) neighbourhood.push_back(l->id);
          std::sort(neighbourhood.begin(), neighbourhood.end());
          // A list naming a vertex twice (or its own vertex) must not take
          // one lock twice.
          neighbourhood.erase(std::unique(neighbourhood.begin(), neighbourhood.end()), neighbourhood.end());
          for (uint32_t v : neighbourhood) locks[v].lock();
          struct Unlock {
            std::vector<tbb::spin_mutex>& locks;
            const std::vector<uint32_t>& held;
            ~Unlock() { for (uint32_t v : held) locks[v].unlock(); }
          } unlock{locks, neighbourhood};

          std::fill(possible, possible + data.nColors, true);
          for (const Link* l = adj[i]; l != adj[i + 1]; ++l) {
            const uint8_t c = color[l->id];
            if (c == 255) continue;
            while (data.nColors <= c) {
              possible[data.nColors] = true;
              data.nNodes[data.nColors] = 0;
              data.nColors++;
            }
            possible[c] = false;
          }
          int chosen = -1;
          for (int c = 0; c < data.nColors; ++c)
            if (possible[c]) { chosen = c; break; }
          if (chosen < 0) {
            if (data.nColors == 254)
              throw std::runtime_error(
                  "Ran out of colors during graph coloring! The input mesh is very likely corrupt.");
            chosen = data.nColors;
            data.nNodes[chosen] = 0;
            data.nColors++;
          }
          data.nNodes[chosen]++;
          color[i] = uint8_t(chosen);
        }
        return data;
      },
      [](const ColorData& a, const ColorData& b) {
        ColorData r;
        r.nColors = std::max(a.nColors, b.nColors);
        for (int c = 0; c < r.nColors; ++c)
          r.nNodes[c] = (c < a.nColors ? a.nNodes[c] : 0) + (c < b.nColors ? b.nNodes[c] : 0);
        return r;
      });
  fillClasses(size, result.nColors, result.nNodes, [&](uint32_t i) { return uint32_t(color[i]); }, phases);
}

} // namespace instantMeshes
