// Board configuration and board files from the input, read from in-memory
// OpenCV storage documents (YAML, JSON or XML) whose entries the bytes
// choose; what reads is written back and must read the same, then goes
// through the pose conversions, the board detector and the chromatic mask.
//
// The documents are composed here rather than taken raw: OpenCV 4.6's own
// parsers crash or loop on malformed syntax (for example the XML
// "<?xml vey=" dereferences null), which is not the readers' fault. The
// composed documents vary what the readers must judge: missing keys, counts
// (negative, huge, fewer or more than the listed markers), corners of any
// length, values that are text, mappings or matrices of any shape.
// Errors are cv::Exception values and the list's std::out_of_range;
// anything else, or a round trip that changes the content, is a finding.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "aruco/board.h"
#include "aruco/boarddetector.h"
#include "aruco/chromaticmask.h"

namespace {

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
  int32_t next32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | next();
    return static_cast<int32_t>(v);
  }
  bool done() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

enum Format { YAML, JSON, XML };

std::string number(Bytes& in) {
  switch (in.next() % 5) {
    case 0: return std::to_string(static_cast<int>(static_cast<int8_t>(in.next())));
    case 1: return std::to_string(in.next32());
    case 2: return std::to_string(static_cast<double>(in.next32()) / 1000.0);
    case 3: return "1e" + std::to_string(static_cast<int>(static_cast<int8_t>(in.next())));
    default: return std::to_string(in.next() % 8);
  }
}

// A value: a number, text, a sequence of numbers or a nested sequence.
std::string value(Bytes& in, Format f, int depth = 0) {
  const uint8_t kind = in.next() % 8;
  if (kind == 0) return f == JSON ? "\"text\"" : "text";
  if (kind < 4 || depth > 2) return number(in);
  const int count = in.next() % 6;
  std::string items;
  for (int i = 0; i < count; ++i) {
    const std::string item = value(in, f, depth + 1);
    if (f == XML)
      items += "<_>" + item + "</_>";
    else
      items += (i ? ", " : "") + item;
  }
  return f == XML ? items : "[ " + items + " ]";
}

// A matrix entry, or something else in its place.
std::string matrix(Bytes& in, Format f) {
  if (in.next() % 4 == 0) return value(in, f);
  const int rows = in.next() % 5, cols = in.next() % 5;
  const char* depths[] = {"f", "d", "i", "u"};
  const std::string dt = depths[in.next() % 4];
  std::string data;
  const int count = in.next() % 12;
  for (int i = 0; i < count; ++i) data += (i ? " " : "") + number(in);
  const std::string r = std::to_string(rows), c = std::to_string(cols);
  switch (f) {
    case YAML: return "!!opencv-matrix\n  rows: " + r + "\n  cols: " + c + "\n  dt: " + dt + "\n  data: [ " + data + " ]";
    case JSON: {
      std::string commas;
      for (char ch : data) commas += ch == ' ' ? std::string(", ") : std::string(1, ch);
      return "{ \"type_id\": \"opencv-matrix\", \"rows\": " + r + ", \"cols\": " + c + ", \"dt\": \"" + dt +
             "\", \"data\": [ " + commas + " ] }";
    }
    default:
      return "<rows>" + r + "</rows><cols>" + c + "</cols><dt>" + dt + "</dt><data>" + data + "</data>";
  }
}

struct Entry {
  std::string key;
  std::string text;
  bool matrix = false;
};

std::string markersValue(Bytes& in, Format f, int coordinates) {
  const int count = in.next() % 6;
  std::string out;
  for (int m = 0; m < count; ++m) {
    const std::string id = in.next() % 8 ? std::to_string(in.next() % 6) : value(in, f);
    std::string corners;
    const int n = in.next() % 6;
    for (int k = 0; k < n; ++k) {
      const int values = in.next() % 5 == 0 ? in.next() % 5 : coordinates;
      std::vector<std::string> v;
      for (int i = 0; i < values; ++i) v.push_back(number(in));
      if (f == XML) {
        corners += "<_>";
        for (const std::string& s : v) corners += s + " ";
        corners += "</_>";
      } else {
        std::string joined;
        for (size_t i = 0; i < v.size(); ++i) joined += (i ? ", " : "") + v[i];
        corners += (k ? ", " : "") + std::string("[ ") + joined + " ]";
      }
    }
    if (f == XML)
      out += "<_><id>" + id + "</id><corners>" + corners + "</corners></_>";
    else if (f == JSON)
      out += std::string(m ? ", " : "") + "{ \"id\": " + id + ", \"corners\": [ " + corners + " ] }";
    else
      out += "\n  - { id: " + id + ", corners: [ " + corners + " ] }";
  }
  if (f == JSON) return "[ " + out + " ]";
  if (f == YAML && out.empty()) return "[]";
  return out;
}

std::string compose(Bytes& in, Format f) {
  std::vector<Entry> entries;
  const uint8_t present = in.next();
  auto count = [&] { return in.next() % 4 == 0 ? number(in) : std::to_string(in.next() % 6); };
  if (present & 1) entries.push_back({"aruco_bo_rvec", matrix(in, f), true});
  if (present & 2) entries.push_back({"aruco_bo_tvec", matrix(in, f), true});
  if (present & 4) entries.push_back({"aruco_bo_nmarkers", count()});
  if (present & 8) entries.push_back({"aruco_bo_markers", markersValue(in, f, 2)});
  if (present & 16) entries.push_back({"aruco_bc_nmarkers", count()});
  if (present & 32) entries.push_back({"aruco_bc_mInfoType", in.next() % 4 ? std::to_string(in.next() % 3 - 1) : value(in, f)});
  if (present & 64) entries.push_back({"aruco_bc_markers", markersValue(in, f, 3)});
  std::string doc = f == YAML ? "%YAML:1.0\n" : f == JSON ? "{\n" : "<?xml version=\"1.0\"?>\n<opencv_storage>\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    switch (f) {
      case YAML: doc += e.key + ": " + e.text + "\n"; break;
      case JSON: doc += std::string(i ? ",\n" : "") + "  \"" + e.key + "\": " + e.text; break;
      default:
        doc += "<" + e.key + (e.matrix ? " type_id=\"opencv-matrix\"" : "") + ">" + e.text + "</" + e.key + ">\n";
    }
  }
  return doc + (f == YAML ? "" : f == JSON ? "\n}\n" : "</opencv_storage>\n");
}

bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void expectSameConfiguration(const aruco::BoardConfiguration& a, const aruco::BoardConfiguration& b) {
  if (a.size() != b.size() || a.mInfoType != b.mInfoType) std::abort();
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].id != b[i].id || a[i].size() != b[i].size()) std::abort();
    for (size_t k = 0; k < a[i].size(); ++k)
      if (!same(a[i][k].x, b[i][k].x) || !same(a[i][k].y, b[i][k].y) || !same(a[i][k].z, b[i][k].z)) std::abort();
  }
}

const char* extension(Format f) { return f == YAML ? ".yml" : f == JSON ? ".json" : ".xml"; }

template <typename T>
std::string written(const T& object, Format f) {
  cv::FileStorage out(extension(f), cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
  object.writeToFile(out);
  return out.releaseAndGetString();
}

void useBoard(const aruco::Board& board) {
  double m[16], position[3], orientation[4];
  try {
    board.getModelViewMatrix(m);
    board.getPoseParameters(position, orientation);
  } catch (const cv::Exception&) {
    // Poses without three values each.
  }
  if (board.config.empty()) return;
  const cv::Mat K = (cv::Mat_<float>(3, 3) << 50, 0, 16, 0, 50, 12, 0, 0, 1);
  const aruco::CameraParameters camera(K, cv::Mat::zeros(4, 1, CV_32F), cv::Size(32, 24));
  try {
    aruco::BoardDetector detector(true);
    detector.reprojErrorThreshold = 2;
    aruco::Board found;
    detector.detect(board, board.config, found, camera, 0.05f);
  } catch (const cv::Exception&) {
    // The board's own errors and the solver's.
  }
  try {
    aruco::ChromaticMask mask;
    mask.setParams(3, 2, 1e-3, camera, board.config, 0.05f);
    mask.computeCellMap(board);
    mask.classifyInterpolated(cv::Mat::zeros(24, 32, CV_8UC1), board);
  } catch (const cv::Exception&) {
    // Projections of poses that are no pose.
  }
}

}  // namespace

// The chromatic mask prints its timing on standard output and its refusals
// on standard error through the standard streams; libFuzzer reports through
// its own printing, so the streams are silenced.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::cout.setstate(std::ios_base::badbit);
  std::cerr.setstate(std::ios_base::badbit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  const Format f = static_cast<Format>(in.next() % 3);
  const std::string document = compose(in, f);
  try {
    cv::FileStorage storage(document, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    aruco::BoardConfiguration config;
    try {
      config.readFromFile(storage);
      cv::FileStorage again(written(config, f), cv::FileStorage::READ | cv::FileStorage::MEMORY);
      aruco::BoardConfiguration reread;
      reread.readFromFile(again);
      expectSameConfiguration(config, reread);
    } catch (const cv::Exception&) {
    } catch (const std::out_of_range&) {
    }
    aruco::Board board;
    try {
      board.readFromFile(storage);
      const bool poseOk = board.rvec.total() == 3 && board.tvec.total() == 3;
      useBoard(board);
      if (poseOk) {
        cv::FileStorage again(written(board, f), cv::FileStorage::READ | cv::FileStorage::MEMORY);
        aruco::Board reread;
        reread.readFromFile(again);
        expectSameConfiguration(board.config, reread.config);
        if (reread.size() != board.size()) std::abort();
        for (size_t i = 0; i < board.size(); ++i)
          if (reread[i].id != board[i].id || reread[i].size() != board[i].size()) std::abort();
      }
    } catch (const cv::Exception&) {
    } catch (const std::out_of_range&) {
    }
  } catch (const cv::Exception&) {
    // OpenCV's parser refusing a composed value it cannot convert.
  }
  return 0;
}
