/*
 * Reduces an image to a palette and one index byte per pixel. quantize counts the colours, sizes
 * the index image, builds the palette and diffuses the pixels onto it; toRgb then expands the
 * result. The steps share palette, indices, width and height, and their order matters: the
 * histogram must be taken before diffusion rewrites the pixels, and diffusion needs the palette
 * and the index image.
 */
#include "settings/ColorQuantizer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <random>

namespace tsnx {
namespace {

// Byte i lands at bit 8*i: the 3-byte pixel (10, 20, 30) gives 10 + (20 << 8) + (30 << 16) + (255
// << 24).
std::uint64_t pixelKey(const std::uint8_t* pixel, int bytesPerPixel) {
  std::uint64_t key = std::uint64_t{255} << 24;
  const int count = std::min(bytesPerPixel, 8);
  for (int i = 0; i < count; ++i) {
    // The byte is cleared first because byte 3 starts as 255, and a plain OR would leave it so.
    key = (key & ~(std::uint64_t{0xff} << (8 * i))) | (std::uint64_t{pixel[i]} << (8 * i));
  }
  return key;
}

int channel(std::uint64_t key, int index) { return static_cast<int>((key >> (8 * index)) & 0xff); }

using Centre = std::array<float, 3>;

// Exact nearest-centre search: centres sorted by red, scanned outwards from
// the query's red until the red distance alone exceeds the best distance.
// Ties go to the lower centre number, as in a plain scan over all centres.
class NearestCentre {
public:
  // Holds a reference, so the centres must outlive this object and stay unchanged while it is
  // used; assign builds a new one per pass. reds_[n] is the red of centre order_[n].
  explicit NearestCentre(const std::vector<Centre>& centres) : centres_(centres) {
    order_.reserve(centres.size());
    for (std::size_t i = 0; i < centres.size(); ++i) {
      order_.push_back(static_cast<int>(i));
    }
    std::sort(order_.begin(), order_.end(), [&](int a, int b) {
      return centres_[a][0] < centres_[b][0] || (centres_[a][0] == centres_[b][0] && a < b);
    });
    reds_.reserve(order_.size());
    for (int index : order_) {
      reds_.push_back(centres_[index][0]);
    }
  }

  // up starts at the first red not below the query's, down at the one before it. With no centres
  // the result is the largest int.
  int find(const Centre& p) const {
    const std::size_t start = std::lower_bound(reds_.begin(), reds_.end(), p[0]) - reds_.begin();
    float best = std::numeric_limits<float>::infinity();
    int bestIndex = std::numeric_limits<int>::max();
    auto visit = [&](std::size_t position) {
      const int index = order_[position];
      const Centre& c = centres_[index];
      const float dr = p[0] - c[0], dg = p[1] - c[1], db = p[2] - c[2];
      const float distance = dr * dr + dg * dg + db * db;
      if (distance < best || (distance == best && index < bestIndex)) {
        best = distance;
        bestIndex = index;
      }
    };
    std::size_t up = start;
    std::size_t down = start;
    bool upOpen = up < reds_.size();
    bool downOpen = down > 0;
    while (upOpen || downOpen) {
      if (upOpen) {
        const float dr = reds_[up] - p[0];
        // Strictly greater, so a centre at exactly the best distance can still win by its lower
        // number. With best 25 and query red 100, red 105 is visited and 106 closes this side.
        if (dr * dr > best) {
          upOpen = false;
        } else {
          visit(up);
          upOpen = ++up < reds_.size();
        }
      }
      if (downOpen) {
        const float dr = p[0] - reds_[down - 1];
        if (dr * dr > best) {
          downOpen = false;
        } else {
          visit(down - 1);
          downOpen = --down > 0;
        }
      }
    }
    return bestIndex;
  }

private:
  const std::vector<Centre>& centres_;
  std::vector<int> order_;
  std::vector<float> reds_;
};

// One assignment step over blocks of 100 entries; true when an entry moved.
bool assign(const std::vector<Centre>& points, const std::vector<Centre>& centres, std::vector<int>& assignment) {
  const NearestCentre nearest(centres);
  const long long count = static_cast<long long>(points.size());
  // The extra block takes the remainder: 250 points give blocks 0-99, 100-199 and 200-249, while
  // 200 points leave the third one empty.
  const long long blocks = count / 100 + 1;
  std::atomic<bool> changed{false};
#pragma omp parallel for schedule(dynamic, 4)
  for (long long block = 0; block < blocks; ++block) {
    const long long end = std::min(count, (block + 1) * 100);
    for (long long i = block * 100; i < end; ++i) {
      const int centre = nearest.find(points[i]);
      if (centre != assignment[i]) {
        assignment[i] = centre;
        // Threads write separate elements and share this flag alone, which is read after the loop
        // has joined them, so relaxed order suffices.
        changed.store(true, std::memory_order_relaxed);
      }
    }
  }
  return changed.load();
}

} // namespace

void buildColorHistogram(const std::uint8_t* pixels, std::uint64_t width, std::uint64_t height, int bytesPerPixel,
                         ColorHistogram& histogram) {
  histogram.entries.clear();
  histogram.positions.clear();
  const std::uint64_t count = width * height;
  std::uint64_t lastKey = 0;
  std::uint64_t lastPosition = std::numeric_limits<std::uint64_t>::max();
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t key = pixelKey(pixels + i * bytesPerPixel, bytesPerPixel);
    // A run of equal pixels skips the map lookup: A, A, B, A gives entries (A, 3), (B, 1) with
    // three lookups. The maximum marks the start, as 0 could be a real key.
    if (lastPosition == std::numeric_limits<std::uint64_t>::max() || key != lastKey) {
      auto [it, inserted] = histogram.positions.try_emplace(key, histogram.entries.size());
      if (inserted) {
        histogram.entries.emplace_back(key, 0);
      }
      lastKey = key;
      lastPosition = it->second;
    }
    ++histogram.entries[lastPosition].second;
  }
}

void ColorQuantizer::resizeIndexImage(std::uint64_t newWidth, std::uint64_t newHeight) {
  // Compared before the old size is overwritten below. An equal size keeps the buffer with its old
  // indices.
  if (indices && (newWidth != width || newHeight != height)) {
    indices.reset();
  }
  width = newWidth;
  height = newHeight;
  if (width != 0 && height != 0 && !indices) {
    indices.reset(new std::uint8_t[width * height]);
  }
}

void ColorQuantizer::buildPalette(const ColorHistogram& histogram, std::size_t maxColors) {
  palette.clear();
  paletteIndex.clear();
  const std::size_t distinct = histogram.entries.size();
  if (distinct <= maxColors) {
    for (const auto& entry : histogram.entries) {
      paletteIndex[entry.first] = palette.size();
      palette.push_back(entry.first);
    }
    return;
  }
  std::vector<Centre> points(distinct);
  for (std::size_t i = 0; i < distinct; ++i) {
    const std::uint64_t key = histogram.entries[i].first;
    points[i] = {static_cast<float>(channel(key, 0)), static_cast<float>(channel(key, 1)),
                 static_cast<float>(channel(key, 2))};
  }
  // A fixed seed keeps palettes repeatable.
  std::mt19937 random(0x5eed);
  std::vector<Centre> centres(maxColors);
  for (Centre& centre : centres) {
    // Picks may repeat; of two equal centres the lower number wins the ties and the other starts
    // empty. distinct exceeds maxColors here, so it is not zero.
    centre = points[random() % distinct];
  }
  std::vector<int> assignment(distinct, 0);
  // The result is ignored because the centres are still raw picks: an averaging round must follow
  // even if the assignment stayed all zero.
  assign(points, centres, assignment);
  for (int round = 0; round < 100; ++round) {
    std::vector<std::array<double, 3>> sums(maxColors, {0.0, 0.0, 0.0});
    std::vector<std::size_t> members(maxColors, 0);
    for (std::size_t i = 0; i < distinct; ++i) {
      for (int k = 0; k < 3; ++k) {
        sums[assignment[i]][k] += points[i][k];
      }
      ++members[assignment[i]];
    }
    for (std::size_t c = 0; c < maxColors; ++c) {
      for (int k = 0; k < 3; ++k) {
        // An empty cluster becomes black instead of dividing by zero.
        centres[c][k] = members[c] ? static_cast<float>(sums[c][k] / static_cast<double>(members[c])) : 0.0f;
      }
    }
    // No move means the centres already are their members' averages.
    if (!assign(points, centres, assignment)) {
      break;
    }
  }
  for (std::size_t c = 0; c < maxColors; ++c) {
    std::uint64_t key = 0;
    for (int k = 0; k < 3; ++k) {
      // Truncates, so 127.9 becomes 127; averages of bytes stay within 0 to 255. Byte 3 stays 0 in
      // these keys.
      key |= std::uint64_t{static_cast<std::uint8_t>(centres[c][k])} << (8 * k);
    }
    paletteIndex[key] = palette.size(); // a repeated key keeps the later position
    palette.push_back(key);
  }
}

bool ColorQuantizer::quantize(std::uint8_t* pixels, std::uint64_t imageWidth, std::uint64_t imageHeight,
                              int bytesPerPixel) {
  ColorHistogram histogram;
  buildColorHistogram(pixels, imageWidth, imageHeight, bytesPerPixel, histogram);
  resizeIndexImage(imageWidth, imageHeight);
  buildPalette(histogram, 256);
  diffuse(pixels, bytesPerPixel);
  return true;
}

void ColorQuantizer::diffuse(std::uint8_t* pixels, int bytesPerPixel) {
  if (palette.empty() || !indices) {
    return;
  }
  // Integer palette colours sorted by red for an exact nearest search.
  std::vector<std::vector<int>> byRed(256);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    byRed[channel(palette[i], 0)].push_back(static_cast<int>(i));
  }
  const int channels = std::min(bytesPerPixel, 3);
  auto nearest = [&](int r, int g, int b) {
    int best = std::numeric_limits<int>::max();
    int bestIndex = 0;
    for (int offset = 0; offset < 256; ++offset) {
      // Once the squared offset exceeds best, no further red can win: with best 9 from red 97 for
      // query 100, offset 4 gives 16 and stops.
      if (offset * offset > best) {
        break;
      }
      const int reds[2] = {r - offset, r + offset};
      for (int side = 0; side < (offset == 0 ? 1 : 2); ++side) {
        const int red = reds[side];
        if (red < 0 || red > 255) {
          continue;
        }
        for (int index : byRed[red]) {
          const std::uint64_t key = palette[index];
          const int dr = r - channel(key, 0), dg = g - channel(key, 1), db = b - channel(key, 2);
          const int distance = dr * dr + dg * dg + db * db;
          // Repeated palette colours resolve to the lowest index here, whereas paletteIndex holds
          // the highest.
          if (distance < best || (distance == best && index < bestIndex)) {
            best = distance;
            bestIndex = index;
          }
        }
      }
    }
    return bestIndex;
  };
  auto spread = [&](std::uint64_t x, std::uint64_t y, const int error[3], float weight) {
    std::uint8_t* pixel = pixels + (y * width + x) * bytesPerPixel;
    for (int k = 0; k < channels; ++k) {
      const float value = static_cast<float>(pixel[k]) + static_cast<float>(error[k]) * weight;
      // Truncates after clamping: byte 100 with error 8 at 7/16 is 103.5 and is stored as 103.
      pixel[k] = static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
    }
  };
  for (std::uint64_t y = 0; y < height; ++y) {
    for (std::uint64_t x = 0; x < width; ++x) {
      // Earlier pixels have already added their error to these bytes, so the pixels must be
      // visited in this order, one at a time.
      const std::uint64_t key = pixelKey(pixels + (y * width + x) * bytesPerPixel, bytesPerPixel);
      const int index = nearest(channel(key, 0), channel(key, 1), channel(key, 2));
      indices[y * width + x] = static_cast<std::uint8_t>(index);
      int error[3] = {0, 0, 0};
      for (int k = 0; k < channels; ++k) {
        error[k] = channel(key, k) - channel(palette[index], k);
      }
      if (error[0] == 0 && error[1] == 0 && error[2] == 0) {
        continue;
      }
      // The four weights add up to 1 and go to pixels not yet visited; the share of a neighbour
      // outside the image is dropped.
      if (x + 1 < width) {
        spread(x + 1, y, error, 7.0f / 16.0f);
      }
      if (y + 1 < height) {
        spread(x, y + 1, error, 5.0f / 16.0f);
        if (x + 1 < width) {
          spread(x + 1, y + 1, error, 1.0f / 16.0f);
        }
        if (x > 0) {
          spread(x - 1, y + 1, error, 3.0f / 16.0f);
        }
      }
    }
  }
}

void ColorQuantizer::toRgb(std::unique_ptr<std::uint8_t[]>& rgb, std::uint64_t& outWidth,
                           std::uint64_t& outHeight) const {
  outWidth = width;
  outHeight = height;
  // For an empty image the loop does not run, so indices may be null; otherwise quantize must have
  // filled palette and indices.
  rgb.reset(new std::uint8_t[width * height * 3]);
  for (std::uint64_t i = 0; i < width * height; ++i) {
    const std::uint64_t key = palette[indices[i]];
    for (int k = 0; k < 3; ++k) {
      rgb[i * 3 + k] = static_cast<std::uint8_t>(channel(key, k));
    }
  }
}

} // namespace tsnx
