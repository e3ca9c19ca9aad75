// Hot paths of the settings layer against the libraries a user would reach
// for: configuration reading (nlohmann::json), number parsing
// (std::from_chars) and palette quantisation (cv::kmeans).

#include "KwBenchBrief.h"
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "base/CoreServices.h"
#include "settings/ColorQuantizer.h"
#include "settings/ConfigFile.h"
#include "settings/Logging.h"
#include "settings/ValueParsing.h"

namespace {

// A configuration text of 120 members taken from the store's own settings.
const std::string& configText() {
  // Built on the first call and then shared, so both configuration benchmarks read the same bytes
  // and neither times the serialisation once the text exists.
  static const std::string text = [] {
    picojson::object members;
    tsnx::collectConfigValues(members);
    picojson::object first;
    for (const auto& [key, value] : members) {
      if (first.size() == 120) {
        break;
      }
      if (key.rfind("general:", 0) != 0) { // keep the channels where they are
        first[key] = value;
      }
    }
    return picojson::value(first).serialize(true);
  }();
  return text;
}

void BM_ConfigRead(benchmark::State& state) {
  const std::string& text = configText();
  for (auto _ : state) {
    // Reading consumes the stream, so a new one is needed for each pass; its construction and the
    // copy of the text are part of the measured time.
    std::istringstream stream(text);
    tsnx::readConfig(stream);
  }
  // Iterations times text size lets the library report bytes per second, which makes the result
  // comparable with the reference below.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ConfigRead);

void BM_ConfigRead_Reference(benchmark::State& state) {
  const std::string& text = configText();
  for (auto _ : state) {
    // The reference only parses the text into a tree and applies no settings. DoNotOptimize keeps
    // the otherwise unused result from being dropped.
    benchmark::DoNotOptimize(nlohmann::json::parse(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ConfigRead_Reference);

const std::vector<std::string>& numberTokens() {
  static const std::vector<std::string> tokens = [] {
    // The fixed seed gives the same tokens in each run. The four shapes below take turns, 2500 of
    // each: short integers, six-decimal reals, 17-digit reals, and small values in exponent form.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    std::vector<std::string> result;
    for (int i = 0; i < 10000; ++i) {
      switch (i % 4) {
      case 0: result.push_back(std::to_string(static_cast<int>(random() % 100000))); break;
      case 1: result.push_back(std::to_string(real(random))); break;
      case 2: {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", real(random));
        result.push_back(text);
        break;
      }
      default: {
        char text[32];
        // The factor brings the magnitude down to at most 0.001, so these tokens exercise the
        // exponent path.
        std::snprintf(text, sizeof text, "%.6e", real(random) * 1e-9);
        result.push_back(text);
      }
      }
    }
    return result;
  }();
  return tokens;
}

void BM_ParseDouble(benchmark::State& state) {
  const auto& tokens = numberTokens();
  for (auto _ : state) {
    double sum = 0;
    for (const auto& token : tokens) {
      double value = 0;
      tsnio::utils::parseDouble(token, value);
      // Adding the values up gives DoNotOptimize one result that depends on each parse. A token
      // that failed would add the 0 that value starts with.
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tokens.size()));
}
BENCHMARK(BM_ParseDouble);

void BM_ParseDouble_Reference(benchmark::State& state) {
  const auto& tokens = numberTokens();
  for (auto _ : state) {
    double sum = 0;
    for (const auto& token : tokens) {
      double value = 0;
      // Bare from_chars without a check of the end or the error. It takes no leading plus, but the
      // generated tokens carry at most a minus.
      std::from_chars(token.data(), token.data() + token.size(), value);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tokens.size()));
}
BENCHMARK(BM_ParseDouble_Reference);

// 1024 x 1024 RGB with about 60 000 distinct colours (256 x 240 gradient
// levels), as in a baked texture; 64 x 64 in a brief run.
// Read when first used: the brief mark is set by main, after static start-up.
int side() {
    static const int value = kw::benchSize(1024, 64);
    return value;
}
const std::vector<std::uint8_t>& textureImage() {
  static const std::vector<std::uint8_t> image = [] {
    std::vector<std::uint8_t> bytes(side() * side() * 3);
    for (int y = 0; y < side(); ++y) {
      for (int x = 0; x < side(); ++x) {
        std::uint8_t* pixel = &bytes[(y * side() + x) * 3];
        // At side 1024 a red level spans four columns and green runs from 0 to 239. Blue is
        // computed from the other two, so it adds no colours: 256 x 240 = 61440 distinct ones. At
        // side 64 all 4096 pixels differ, still far more than the 256 palette entries.
        pixel[0] = static_cast<std::uint8_t>(x * 256 / side());
        pixel[1] = static_cast<std::uint8_t>(y * 240 / side());
        pixel[2] = static_cast<std::uint8_t>((pixel[0] ^ pixel[1]) & 0x3f);
      }
    }
    return bytes;
  }();
  return image;
}

void BM_PaletteQuantize(benchmark::State& state) {
  tsn::setThreadCount(0);
  for (auto _ : state) {
    // quantize() writes diffused values back into the pixels, so it gets a fresh copy and the
    // shared image stays intact for the reference. The copy is timed too.
    auto pixels = textureImage();
    tsnx::ColorQuantizer quantizer;
    quantizer.quantize(pixels.data(), side(), side(), 3);
    benchmark::DoNotOptimize(quantizer.indices.get());
  }
}
BENCHMARK(BM_PaletteQuantize)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PaletteQuantize_Reference(benchmark::State& state) {
  // A negative count makes OpenCV use its default number of threads.
  cv::setNumThreads(-1);
  tsnx::ColorHistogram histogram;
  const auto& image = textureImage();
  // The histogram is built before the timed loop, so the reference time covers clustering and
  // mapping alone.
  tsnx::buildColorHistogram(image.data(), side(), side(), 3, histogram);
  state.counters["distinct"] = static_cast<double>(histogram.entries.size());
  cv::Mat colours(static_cast<int>(histogram.entries.size()), 3, CV_32F);
  for (int i = 0; i < colours.rows; ++i) {
    for (int k = 0; k < 3; ++k) {
      // A colour key holds the first channel in its lowest byte, so shifting by 8 * k extracts
      // channel k. Each distinct colour becomes one sample, without regard to how many pixels have
      // it.
      colours.at<float>(i, k) = static_cast<float>((histogram.entries[i].first >> (8 * k)) & 0xff);
    }
  }
  for (auto _ : state) {
    cv::Mat labels, centres;
    // 256 clusters, at most 100 iterations and a single attempt from random centres. kmeans needs
    // at least as many samples as clusters, which both image sizes provide.
    cv::kmeans(colours, 256, labels, cv::TermCriteria(cv::TermCriteria::MAX_ITER, 100, 0), 1,
               cv::KMEANS_RANDOM_CENTERS, centres);
    // Nearest-centre mapping of every pixel.
    std::vector<std::uint8_t> indices(side() * side());
    for (std::size_t p = 0; p < indices.size(); ++p) {
      // Larger than any possible squared distance, which is at most 3 x 255 x 255 = 195075, so the
      // first centre is always taken. On a tie the lower index stays.
      float best = 1e30f;
      int bestIndex = 0;
      for (int c = 0; c < centres.rows; ++c) {
        float distance = 0;
        for (int k = 0; k < 3; ++k) {
          const float d = image[p * 3 + k] - centres.at<float>(c, k);
          distance += d * d;
        }
        if (distance < best) {
          best = distance;
          bestIndex = c;
        }
      }
      indices[p] = static_cast<std::uint8_t>(bestIndex);
    }
    benchmark::DoNotOptimize(indices.data());
  }
}
BENCHMARK(BM_PaletteQuantize_Reference)->Unit(benchmark::kMillisecond)->Iterations(1);

// Messages of the benchmarked code go nowhere.
const bool silenced = [] {
  // The initialiser runs during static start-up for its side effects, before main starts any
  // benchmark; the constant itself carries no information.
  tsn::setErrorStream(tsnx::nullStream());
  tsn::setInfoStream(tsnx::nullStream());
  tsn::setWarningStream(tsnx::nullStream());
  return true;
}();

} // namespace
