// The window search of a template container over one descriptor grid: a
// template-sized window slides over the grid column by column (updated
// incrementally) and, at every position, the template sharing the most
// orientation bits with it is looked for — through the cluster OR-templates
// first (clustered) or over all templates (linear). The last row and column
// positions are not visited.

#include <cstring>

#include "DOTTracker/KRVDOTBitCount.h"
#include "DOTTracker/KRVDOTDescriptorsImage.h"
#include "DOTTracker/KRVDOTTemplateContainer.h"

namespace KRV {

namespace {

// The bit count of the search, chosen once per search by what the processor offers.
struct PortableCount {
  [[gnu::always_inline]] static uint32_t count(const uint8_t* a, const uint8_t* b, uint32_t bytes) {
    return DOTBitCount::countAnd(a, b, bytes);
  }
};
#if defined(__x86_64__) || defined(__i386__)
// Whole-buffer counts compiled for the instruction set they use; called (not
// inlined) from the search, whose own code stays portable.
struct PopcntCount {
  [[gnu::target("popcnt"), gnu::noinline]] static uint32_t count(const uint8_t* a, const uint8_t* b, uint32_t bytes) {
    return DOTBitCount::countAnd(a, b, bytes);
  }
};
struct Avx512Count {
  [[gnu::target("avx512f,avx512bw,avx512vpopcntdq"), gnu::noinline]] static uint32_t count(const uint8_t* a,
                                                                                          const uint8_t* b,
                                                                                          uint32_t bytes) {
    return DOTBitCount::countAndAvx512(a, b, bytes);
  }
};
struct Avx2Count {
  [[gnu::target("avx2"), gnu::noinline]] static uint32_t count(const uint8_t* a, const uint8_t* b, uint32_t bytes) {
    return DOTBitCount::countAndAvx2(a, b, bytes);
  }
};
#endif

struct Best {
  uint32_t score = 0;
  const DOTTemplateEntry* entry = nullptr;
};

template <typename Count>
[[gnu::always_inline]] inline Best bestClustered(const DOTTemplateContainer::ClusterList& clusters,
                                                 const uint8_t* window, uint32_t bytes, uint32_t threshold) {
  Best best;
  for (const DOTClusterEntry& cl : clusters) {
    const uint32_t cs = Count::count(window, cl.data, bytes);
    if (cs < threshold || cs <= best.score) continue;
    for (const DOTTemplateEntry* member = cl.firstMember; member; member = member->nextMember) {
      const uint32_t ms = Count::count(window, member->data, bytes);
      if (ms >= threshold && ms > best.score) {
        best.score = ms;
        best.entry = member;
      }
    }
  }
  return best;
}

template <typename Count>
[[gnu::always_inline]] inline Best bestLinear(const DOTTemplateContainer::TemplateList& templates,
                                              const uint8_t* window, uint32_t bytes, uint32_t threshold) {
  Best best;
  for (const auto& entry : templates) {
    const uint8_t* data = entry->dotTemplate->getTemplateData();
    if (!data || entry->dotTemplate->getTemplateDataSize() < bytes) continue;
    const uint32_t s = Count::count(window, data, bytes);
    if (s >= threshold && s > best.score) {
      best.score = s;
      best.entry = entry.get();
    }
  }
  return best;
}

void fillWindow(uint8_t* window, const uint8_t* grid, int gridWidth, int row, int tw, int th) {
  for (int r = 0; r < th; ++r) std::memcpy(window + std::size_t(r) * tw, grid + std::size_t(row + r) * gridWidth, tw);
}

struct SearchGeometry {
  int gw, gh, tw, th;
};

template <bool Clustered, typename Count>
void scan(const DOTTemplateContainer& container, const DOTDescriptorsImage& image,
                                        const SearchGeometry& g, unsigned threshold, unsigned rowStep,
                                        unsigned firstRow, uint8_t* window, DotCandidateList& result) {
  const uint8_t* grid = image.getDescriptorData();
  const uint32_t bytes = container.getTemplateBytes();
  const int cell = image.getCellSize();
  const int baseX = image.getOffsetX() - image.getBorderX() * cell;
  const int baseY = image.getOffsetY() - image.getBorderY() * cell;
  fillWindow(window, grid, g.gw, static_cast<int>(firstRow), g.tw, g.th);
  for (int r = static_cast<int>(firstRow); r < g.gh - g.th; r += static_cast<int>(rowStep)) {
    for (int c = 0; c < g.gw - g.tw; ++c) {
      const Best best = Clustered ? bestClustered<Count>(container.getClusterList(), window, bytes, threshold)
                                  : bestLinear<Count>(container.getTemplateList(), window, bytes, threshold);
      if (best.entry && best.score != 0) {
        DotCandidate candidate;
        candidate.x = c * cell + baseX;
        candidate.y = r * cell + baseY;
        candidate.score = static_cast<int32_t>(best.score);
        candidate.scale = image.getScale();
        candidate.templateEntry = best.entry;
        result.add(candidate);
      }
      std::memmove(window, window + 1, std::size_t(g.tw) * g.th - 1);
      const uint8_t* column = grid + std::size_t(r) * g.gw + (c + g.tw);
      for (int k = 0; k < g.th; ++k) window[std::size_t(k) * g.tw + g.tw - 1] = column[std::size_t(k) * g.gw];
    }
    const int next = r + static_cast<int>(rowStep);
    if (g.th + next < g.gh) fillWindow(window, grid, g.gw, next, g.tw, g.th);
  }
}

#if defined(__x86_64__) || defined(__i386__)
bool hasAvx512() {
  static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vpopcntdq");
  return supported;
}

bool hasAvx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

bool hasPopcnt() {
  static const bool supported = __builtin_cpu_supports("popcnt");
  return supported;
}
#endif

}  // namespace

template <bool Clustered>
DotCandidateList DOTTemplateContainer::search(const DOTDescriptorsImage& image, unsigned threshold, unsigned rowStep,
                                              unsigned firstRow) const {
  DotCandidateList result;
  const SearchGeometry g{image.getWidth(), image.getHeight(), static_cast<int>(templateWidth),
                         static_cast<int>(templateHeight)};
  if (rowStep == 0) rowStep = 1;
  if (int64_t(g.th) + firstRow >= g.gh || !image.getDescriptorData()) return result;
  if (g.tw > g.gw) return result;
  if (Clustered && (!clustered || blockCount == 0 || clusters.empty())) return result;
  DOTBuffers::ByteBuffer window = DOTBuffers::allocateBytes(templateBytes);
#if defined(__x86_64__) || defined(__i386__)
  if (hasAvx512())
    scan<Clustered, Avx512Count>(*this, image, g, threshold, rowStep, firstRow, window.get(), result);
  else if (hasAvx2())
    scan<Clustered, Avx2Count>(*this, image, g, threshold, rowStep, firstRow, window.get(), result);
  else if (hasPopcnt())
    scan<Clustered, PopcntCount>(*this, image, g, threshold, rowStep, firstRow, window.get(), result);
  else
#endif
    scan<Clustered, PortableCount>(*this, image, g, threshold, rowStep, firstRow, window.get(), result);
  return result;
}

DotCandidateList DOTTemplateContainer::searchClustered(const DOTDescriptorsImage& image, unsigned threshold,
                                                       unsigned rowStep, unsigned firstRow) const {
  return search<true>(image, threshold, rowStep, firstRow);
}

DotCandidateList DOTTemplateContainer::searchLinear(const DOTDescriptorsImage& image, unsigned threshold,
                                                    unsigned rowStep, unsigned firstRow) const {
  return search<false>(image, threshold, rowStep, firstRow);
}

bool DOTTemplateContainer::findBestClustered(const uint8_t* query, unsigned threshold, SearchResult& result) const {
  Best best;
  if (clustered && blockCount != 0) best = bestClustered<PortableCount>(clusters, query, templateBytes, threshold);
  result.score = best.score;
  result.entry = best.entry;
  return best.entry && best.score != 0;
}

bool DOTTemplateContainer::findBestLinear(const uint8_t* query, unsigned threshold, SearchResult& result) const {
  const Best best = bestLinear<PortableCount>(templates, query, templateBytes, threshold);
  result.score = best.score;
  result.entry = best.entry;
  return best.entry && best.score != 0;
}

}  // namespace KRV
