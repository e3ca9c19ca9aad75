#pragma once

// A feature's appearance over up to 15 pyramid levels: one patch per level,
// all of the same pixel size, level i cut from the image halved i times
// around the same feature position. Patches are shared pointers: assignment
// shares them, copyFrom copies their contents.

#include <array>
#include <cstdint>
#include <memory>

#include "Base/KRVExport.h"
#include "KLTTracker/KRVKLTPatch.h"

namespace KRV {

class ImagePyramid;
class ImageGREY;
class ImageFLOAT;

template <typename Patch>
class KW_EXPORT PatchPyramid {
 public:
  static constexpr int MaxNumPatches = 15;

  /// 5 levels of half sizes 10 × 10.
  PatchPyramid();
  /// Stored unchecked; callers pass at most MaxNumPatches levels.
  PatchPyramid(uint8_t levels, uint32_t winSizeX, uint32_t winSizeY);
  /// Shares the other pyramid's patches.
  PatchPyramid(const PatchPyramid& other);
  PatchPyramid& operator=(const PatchPyramid& other);
  virtual ~PatchPyramid();

  void releasePatches();
  /// Gives every level below the level count a fresh patch.
  void allocateLevels();
  /// Throws std::runtime_error at MaxNumPatches + 1 levels or more.
  void resize(uint8_t levels, uint32_t winSizeX, uint32_t winSizeY);
  void setNumOfLevels(uint8_t levels);
  /// Inserts a fresh level 0; the old levels move one up.
  void addFinestLevel();

  uint8_t getNumOfLevels() const { return numOfLevels_; }
  uint32_t getWinSizeX() const { return winSizeX_; }
  uint32_t getWinSizeY() const { return winSizeY_; }
  /// No range check: callers stay below the level count.
  Patch* getPatch(int level) { return patches_[static_cast<std::size_t>(level)].get(); }
  const Patch* getPatch(int level) const { return patches_[static_cast<std::size_t>(level)].get(); }

  /// Samples one patch per image level around (x, y), given at level 0.
  void setFromImagePyramid(const ImagePyramid& images, float x, float y);
  /// The same from `startLevel` on, with new half sizes; (x, y) at image level 0.
  void setFromImagePyramid(const ImagePyramid& images, uint32_t winSizeX, uint32_t winSizeY, uint8_t startLevel,
                           float x, float y);

  /// Resizes this pyramid and `maskPyramid` to every level of the image
  /// pyramid and fills level i with KLTPatch::sampleMasked around
  /// (x, y) / 2^i; the mask levels mark the pixels whose neighbours do not
  /// hold `maskValue`. Patches are not cleared first.
  void setFromImagePyramidMasked(const ImagePyramid& images, uint32_t winSizeX, uint32_t winSizeY,
                                 PatchPyramid& maskPyramid, uint8_t maskValue, float x, float y);

  /// Deep copy into this pyramid's own patches.
  void copyFrom(const PatchPyramid& other);

  void write(XMLSupport& xml) const;
  void read(XMLSupport& xml);
  void writeBinary(BinarySerializerOutputStream& out) const;
  void readBinary(BinarySerializerInputStream& in);
  uint32_t getMemUsage() const;

  /// The levels stacked from the coarsest (top) to level 0 (bottom) with a
  /// one-pixel margin each, for viewing.
  void drawInto(ImageGREY& image) const;
  void drawInto(ImageFLOAT& image) const;
  void drawMaskedInto(ImageGREY& image, const PatchPyramid& maskPyramid) const;

 private:
  uint8_t numOfLevels_ = 5;
  uint32_t winSizeX_ = 10;
  uint32_t winSizeY_ = 10;
  std::array<std::shared_ptr<Patch>, MaxNumPatches> patches_;
};

extern template class PatchPyramid<KLTPatch>;
using KLTPatchPyramid = PatchPyramid<KLTPatch>;

}  // namespace KRV
