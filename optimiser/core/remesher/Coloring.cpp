#include "remesher/Coloring.h"

#include "remesher/Pcg32.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/spin_mutex.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <bit>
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

void greedyColourSerially(const AdjacencyMatrix& adj, const std::vector<uint32_t>& order, std::vector<int>& color) {
  std::vector<uint8_t> possible;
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
    }
    color[i] = chosen;
  }
}

// The smallest colour that none of the given colours takes.
template <typename Colours>
int smallestFreeColour(Colours&& forEach) {
  uint64_t low = 0;
  bool high = false;
  forEach([&](int c) {
    if (c < 64) low |= uint64_t(1) << c;
    else high = true;
  });
  if (~low != 0 || !high) return std::countr_zero(~low);
  std::vector<int> taken;
  forEach([&](int c) { taken.push_back(c); });
  std::sort(taken.begin(), taken.end());
  int free = 0;
  for (int c : taken)
    if (c == free) ++free;
    else if (c > free) break;
  return free;
}

// The serial greedy colouring gives each vertex the smallest colour that its
// neighbours earlier in `order` do not have (the later ones are uncoloured
// when it comes). That defines every colour through the earlier neighbours
// alone, so the vertices are coloured in rounds instead: a vertex whose
// earlier neighbours all have colours from past rounds takes its colour now.
// Each vertex keeps a cursor past the links it has already found settled.
void greedyColourInRounds(const AdjacencyMatrix& adj, const std::vector<uint32_t>& order, std::vector<int>& color) {
  using Range = tbb::blocked_range<uint32_t>;
  const uint32_t size = uint32_t(order.size());
  constexpr uint32_t kUnsettled = 0xFFFFFFFFu;
  std::vector<uint32_t> rank(size), cursor(size, 0), pending(size);
  std::vector<std::atomic<uint32_t>> settled(size);
  tbb::parallel_for(Range(0u, size, 4096u), [&](const Range& r) {
    for (uint32_t k = r.begin(); k != r.end(); ++k) {
      rank[order[k]] = k;
      pending[k] = k;
      settled[k].store(kUnsettled, std::memory_order_relaxed);
    }
  });
  constexpr uint32_t kChunk = 512;
  std::vector<uint32_t> kept;
  for (uint32_t round = 0; !pending.empty(); ++round) {
    const uint32_t count = uint32_t(pending.size()), chunks = (count + kChunk - 1) / kChunk;
    kept.assign(chunks, 0);
    tbb::parallel_for(Range(0u, chunks, 1u), [&](const Range& r) {
      for (uint32_t chunk = r.begin(); chunk != r.end(); ++chunk) {
        const uint32_t begin = chunk * kChunk, end = std::min(count, begin + kChunk);
        uint32_t out = begin;
        for (uint32_t k = begin; k != end; ++k) {
          const uint32_t v = pending[k], rv = rank[v];
          const Link *const first = adj[v], *const last = adj[v + 1];
          const Link* l = first + cursor[v];
          for (; l != last; ++l) {
            const uint32_t u = l->id;
            if (rank[u] < rv && settled[u].load(std::memory_order_relaxed) >= round) break;
          }
          cursor[v] = uint32_t(l - first);
          if (l != last) {
            pending[out++] = v;
            continue;
          }
          color[v] = smallestFreeColour([&](auto&& take) {
            for (const Link* e = first; e != last; ++e)
              if (rank[e->id] < rv) take(color[e->id]);
          });
          settled[v].store(round, std::memory_order_relaxed);
        }
        kept[chunk] = out - begin;
      }
    });
    uint32_t total = 0;
    for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
      const uint32_t begin = chunk * kChunk;
      if (begin != total) std::copy(pending.begin() + begin, pending.begin() + begin + kept[chunk], pending.begin() + total);
      total += kept[chunk];
    }
    pending.resize(total);
  }
}

// A colouring avoids, for each vertex, the colours of the vertices its own
// list names. The sweeps read a vertex's listed neighbours while the rest of
// its class is written, so a link listed on one side only (non-manifold fans,
// and the coarser levels made from them, have a few) would let a sweep read a
// vertex while another thread writes it. Such a graph is coloured through its
// symmetric closure: each list also names the vertices that list it, after
// its own links. Every colour is decided by the set of a vertex's neighbours,
// so a graph whose links are all listed on both sides keeps its colours; it
// is returned as it stands.
const AdjacencyMatrix& symmetricClosure(const AdjacencyMatrix& adj, uint32_t size, AdjacencyMatrix& closure) {
  using Range = tbb::blocked_range<uint32_t>;
  const auto lists = [&](uint32_t v, uint32_t id) {
    for (const Link* l = adj[v]; l != adj[v + 1]; ++l)
      if (l->id == id) return true;
    return false;
  };
  // The links i -> j whose vertex j does not list i, as (j, i), by chunk of
  // vertices so that they come in vertex order.
  constexpr uint32_t kChunk = 4096;
  const uint32_t chunks = (size + kChunk - 1) / kChunk;
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> missing(chunks);
  tbb::parallel_for(Range(0u, chunks, 1u), [&](const Range& r) {
    for (uint32_t chunk = r.begin(); chunk != r.end(); ++chunk)
      for (uint32_t i = chunk * kChunk, end = std::min(size, i + kChunk); i != end; ++i)
        for (const Link* l = adj[i]; l != adj[i + 1]; ++l)
          if (l->id != i && !lists(l->id, i)) missing[chunk].emplace_back(l->id, i);
  });
  std::vector<std::pair<uint32_t, uint32_t>> added;
  for (const auto& part : missing) added.insert(added.end(), part.begin(), part.end());
  if (added.empty()) return adj;
  std::stable_sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  added.erase(std::unique(added.begin(), added.end()), added.end());
  closure = AdjacencyMatrix(size, uint64_t(adj[size] - adj[0]) + added.size());
  Link* out = closure.block();
  size_t next = 0;
  for (uint32_t v = 0; v < size; ++v) {
    closure.pointer(v) = out;
    out = std::copy(adj[v], adj[v + 1], out);
    for (; next < added.size() && added[next].first == v; ++next) *out++ = Link(added[next].second);
  }
  closure.pointer(size) = out;
  return closure;
}

} // namespace

void greedy_colour_in_order(const AdjacencyMatrix& adj, const std::vector<uint32_t>& order, std::vector<int>& color,
                            bool rounds) {
  color.assign(order.size(), -1);
  if (rounds) greedyColourInRounds(adj, order, color);
  else greedyColourSerially(adj, order, color);
}

void generate_graph_coloring_deterministic(const AdjacencyMatrix& graph, uint32_t size, Phases& phases,
                                           const ProgressCallback& progress) {
  AdjacencyMatrix closure;
  const AdjacencyMatrix& adj = symmetricClosure(graph, size, closure);
  std::vector<uint32_t> order;
  startColoring(size, phases, progress, order);
  pcg32 rng;
  for (uint32_t k = size; k-- > 1;) std::swap(order[k], order[rng.nextUInt(k + 1)]);

  // Rounds pay off once a level is large enough to share among workers.
  const bool rounds = size >= 8192 && tbb::this_task_arena::max_concurrency() > 1;
  std::vector<int> color;
  greedy_colour_in_order(adj, order, color, rounds);
  std::vector<uint32_t> counts;
  for (uint32_t i = 0; i < size; ++i) {
    if (size_t(color[i]) >= counts.size()) counts.resize(size_t(color[i]) + 1, 0);
    counts[color[i]]++;
  }
  fillClasses(size, uint32_t(counts.size()), counts.data(), [&](uint32_t i) { return uint32_t(color[i]); }, phases);
}

void generate_graph_coloring(const AdjacencyMatrix& graph, uint32_t size, Phases& phases,
                             const ProgressCallback& progress) {
  AdjacencyMatrix closure;
  const AdjacencyMatrix& adj = symmetricClosure(graph, size, closure);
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
