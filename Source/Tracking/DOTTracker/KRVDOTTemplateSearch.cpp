// The window search of a template container over one descriptor grid: a
// template-sized window slides over the grid column by column (updated
// incrementally) and, at every position, the template sharing the most
// orientation bits with it is looked for — through the cluster OR-templates
// first (clustered) or over all templates (linear). The last row and column
// positions are not visited.

#include <cstring>
#include <vector>

#include "DOTTracker/KRVDOTBitCount.h"
#include "DOTTracker/KRVDOTDescriptorsImage.h"
#include "DOTTracker/KRVDOTTemplateContainer.h"

namespace KRV {

namespace {

// A null entry with score 0 means that nothing was found. A hit has to exceed the current score,
// so a reported entry has a score of at least 1, even with a threshold of 0.
struct Best {
  uint32_t score = 0;
  const DOTTemplateEntry* entry = nullptr;
};

// The templates as the search reads them: descriptor data next to the entry
// to report, members of a cluster contiguous, built once per search.
struct MemberView {
  const uint8_t* data;
  const DOTTemplateEntry* entry;
};
// `first` and `count` select a range of SearchSet::members. If the first cluster has 4 members it
// covers indices 0 to 3, and the second cluster starts at 4.
struct ClusterView {
  const uint8_t* data;
  uint32_t first;
  uint32_t count;
};
// Holds pointers into the container and its templates, not copies, so it is valid only while the
// container stays unchanged. For a linear search `clusters` is empty.
struct SearchSet {
  std::vector<ClusterView> clusters;
  std::vector<MemberView> members;
};

// The best template of one window: clustered, the members of a cluster are
// compared only when the cluster's OR-template reaches the threshold and beats
// the best so far; linear, every template in list order. Stamped out once per
// instruction set, so that the whole comparison runs inside one call compiled
// for the bit count it uses.
#define KW_DOT_DEFINE_FINDER(NAME, ATTRIBUTES, COUNT)                                                        \
  ATTRIBUTES Best NAME(bool clustered, const SearchSet& set, const uint8_t* window, uint32_t bytes,          \
                       uint32_t threshold) {                                                                 \
    Best best;                                                                                               \
    if (clustered) {                                                                                         \
      for (const ClusterView& cl : set.clusters) {                                                           \
        const uint32_t cs = COUNT(window, cl.data, bytes);                                                   \
        if (cs < threshold || cs <= best.score) continue;                                                    \
        for (uint32_t m = cl.first; m < cl.first + cl.count; ++m) {                                          \
          const uint32_t ms = COUNT(window, set.members[m].data, bytes);                                     \
          if (ms >= threshold && ms > best.score) {                                                          \
            best.score = ms;                                                                                 \
            best.entry = set.members[m].entry;                                                               \
          }                                                                                                  \
        }                                                                                                    \
      }                                                                                                      \
    } else {                                                                                                 \
      for (const MemberView& m : set.members) {                                                              \
        const uint32_t s = COUNT(window, m.data, bytes);                                                     \
        if (s >= threshold && s > best.score) {                                                              \
          best.score = s;                                                                                    \
          best.entry = m.entry;                                                                              \
        }                                                                                                    \
      }                                                                                                      \
    }                                                                                                        \
    return best;                                                                                             \
  }

// Skipping a cluster loses nothing, because its OR-template has every bit of its members and so
// scores at least as high as each of them. With window 1011 and members 0011 and 1000, the
// OR-template 1011 scores 3 and the members 2 and 1; a best score of 3 or more rules out both. On
// equal scores the template met first stays. This instance has no target attribute and needs no
// processor check; the others may be called only after the matching one.
KW_DOT_DEFINE_FINDER(findPortable, , DOTBitCount::countAnd)
#if defined(__x86_64__) || defined(__i386__)
KW_DOT_DEFINE_FINDER(findPopcnt, [[gnu::target("popcnt")]], DOTBitCount::countAnd)
KW_DOT_DEFINE_FINDER(findAvx2, [[gnu::target("avx2,popcnt")]], DOTBitCount::countAndAvx2)
KW_DOT_DEFINE_FINDER(findAvx512, [[gnu::target("avx512f,avx512bw,avx512vpopcntdq,popcnt")]],
                     DOTBitCount::countAndAvx512)
#endif
#undef KW_DOT_DEFINE_FINDER

using Finder = Best (*)(bool, const SearchSet&, const uint8_t*, uint32_t, uint32_t);

// The clustered set takes the data pointers that clustering has set in the entries. The linear set
// goes to the templates themselves, so it also works on a container that is not clustered.
SearchSet makeSearchSet(const DOTTemplateContainer& container, bool clustered) {
  SearchSet set;
  const uint32_t bytes = container.getTemplateBytes();
  if (clustered) {
    set.clusters.reserve(container.getClusterList().size());
    set.members.reserve(container.getTemplateList().size());
    for (const DOTClusterEntry& cl : container.getClusterList()) {
      // Taken before the members are appended; the growth of the list since then is the member
      // count of the cluster.
      const uint32_t first = static_cast<uint32_t>(set.members.size());
      for (const DOTTemplateEntry* member = cl.firstMember; member; member = member->nextMember)
        set.members.push_back({member->data, member});
      set.clusters.push_back({cl.data, first, static_cast<uint32_t>(set.members.size()) - first});
    }
  } else {
    set.members.reserve(container.getTemplateList().size());
    for (const auto& entry : container.getTemplateList()) {
      const uint8_t* data = entry->dotTemplate->getTemplateData();
      // The finders read `bytes` bytes from every pointer, so a template with no data or too
      // little of it is left out.
      if (data && entry->dotTemplate->getTemplateDataSize() >= bytes) set.members.push_back({data, entry.get()});
    }
  }
  return set;
}

// Copies the window at column 0 of the given grid row, packing its rows without gaps: cell (r, c)
// lands at r · tw + c. The caller must ensure that row + th does not exceed the grid height.
void fillWindow(uint8_t* window, const uint8_t* grid, int gridWidth, int row, int tw, int th) {
  for (int r = 0; r < th; ++r) std::memcpy(window + std::size_t(r) * tw, grid + std::size_t(row + r) * gridWidth, tw);
}

// Grid width and height, then template width and height, all in cells. They are signed so that a
// difference such as gh - th can be compared with a signed row index.
struct SearchGeometry {
  int gw, gh, tw, th;
};

// Visits the rows firstRow, firstRow + rowStep and so on. Calls with the same rowStep and the
// first rows 0 to rowStep - 1 therefore cover each visited row exactly once between them.
void scan(Finder find, const DOTTemplateContainer& container, const SearchSet& set, bool clustered,
          const DOTDescriptorsImage& image, const SearchGeometry& g, unsigned threshold, unsigned rowStep,
          unsigned firstRow, uint8_t* window, DotCandidateList& result) {
  const uint8_t* grid = image.getDescriptorData();
  const uint32_t bytes = container.getTemplateBytes();
  const int cell = image.getCellSize();
  // Pixel position of grid cell 0, which lies the border's width before the image offset. With
  // offset 3, border 2 and cell size 7 it is 3 - 14 = -11, so column 5 is reported at 35 - 11 =
  // 24.
  const int baseX = image.getOffsetX() - image.getBorderX() * cell;
  const int baseY = image.getOffsetY() - image.getBorderY() * cell;
  fillWindow(window, grid, g.gw, static_cast<int>(firstRow), g.tw, g.th);
  for (int r = static_cast<int>(firstRow); r < g.gh - g.th; r += static_cast<int>(rowStep)) {
    for (int c = 0; c < g.gw - g.tw; ++c) {
      const Best best = find(clustered, set, window, bytes, threshold);
      if (best.entry && best.score != 0) {
        DotCandidate candidate;
        candidate.x = c * cell + baseX;
        candidate.y = r * cell + baseY;
        candidate.score = static_cast<int32_t>(best.score);
        candidate.scale = image.getScale();
        candidate.templateEntry = best.entry;
        result.add(candidate);
      }
      // Shifts the whole window by one byte in a single move. A window of two rows abc, def
      // becomes bcd, eff; the last cell of each row is then stale and is overwritten by the loop
      // below. The ranges overlap, which rules out memcpy.
      std::memmove(window, window + 1, std::size_t(g.tw) * g.th - 1);
      // The column that enters on the right. At the last visited c, gw - tw - 1, this is column gw
      // - 1, so the update stays inside the grid; visiting one position more would need the shift
      // to be skipped there.
      const uint8_t* column = grid + std::size_t(r) * g.gw + (c + g.tw);
      for (int k = 0; k < g.th; ++k) window[std::size_t(k) * g.tw + g.tw - 1] = column[std::size_t(k) * g.gw];
    }
    const int next = r + static_cast<int>(rowStep);
    // The window has moved to the right end of the row and must be reloaded from column 0. The
    // condition equals that of the row loop, so nothing is read for a row that will not be
    // visited.
    if (g.th + next < g.gh) fillWindow(window, grid, g.gw, next, g.tw, g.th);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The static keeps the answer after the first call, and its initialization is thread-safe, which
// matters because searches run in several pool threads. All three features are required, since
// findAvx512 is compiled for all of them.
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
  // A step of 0 would keep the row loop in scan() from advancing.
  if (rowStep == 0) rowStep = 1;
  // scan() loads its first window before testing the row, so a start row that does not fit must be
  // turned away here. The sum is 64-bit because firstRow may be any unsigned value. A grid exactly
  // as high as the template yields no candidates.
  if (int64_t(g.th) + firstRow >= g.gh || !image.getDescriptorData()) return result;
  // A template wider than the grid would make fillWindow read across row ends. At equal width the
  // column loop simply has no positions.
  if (g.tw > g.gw) return result;
  if (Clustered && (!clustered || blockCount == 0 || clusters.empty())) return result;
  DOTBuffers::ByteBuffer window = DOTBuffers::allocateBytes(templateBytes);
  // Built once and shared by all windows of this call; concurrent searches each build their own.
  const SearchSet set = makeSearchSet(*this, Clustered);
#if defined(__x86_64__) || defined(__i386__)
  // Tried from the most demanding instruction set down, and exactly one scan runs.
  if (hasAvx512())
    scan(findAvx512, *this, set, Clustered, image, g, threshold, rowStep, firstRow, window.get(), result);
  else if (hasAvx2())
    scan(findAvx2, *this, set, Clustered, image, g, threshold, rowStep, firstRow, window.get(), result);
  else if (hasPopcnt())
    scan(findPopcnt, *this, set, Clustered, image, g, threshold, rowStep, firstRow, window.get(), result);
  else
#endif
    scan(findPortable, *this, set, Clustered, image, g, threshold, rowStep, firstRow, window.get(), result);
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

// Compares a single query of templateBytes bytes, without a grid. `result` is overwritten in
// either case: on false it holds score 0 and a null entry. The search set is rebuilt on each call,
// so many queries cost as many passes over the container.
bool DOTTemplateContainer::findBestClustered(const uint8_t* query, unsigned threshold, SearchResult& result) const {
  Best best;
  if (clustered && blockCount != 0)
    best = findPortable(true, makeSearchSet(*this, true), query, templateBytes, threshold);
  result.score = best.score;
  result.entry = best.entry;
  return best.entry && best.score != 0;
}

// Needs no clusters, so it gives an answer where findBestClustered returns false for an
// unclustered container.
bool DOTTemplateContainer::findBestLinear(const uint8_t* query, unsigned threshold, SearchResult& result) const {
  const Best best = findPortable(false, makeSearchSet(*this, false), query, templateBytes, threshold);
  result.score = best.score;
  result.entry = best.entry;
  return best.entry && best.score != 0;
}

}  // namespace KRV
