/*
 * Keeps one patch per image level for a feature, fills the patches by sampling an image pyramid,
 * and copies, stores, restores and draws them. The level count and the two half sizes are kept
 * apart from the slots, which are shared pointers and may be null or held by other pyramids as
 * well. Sampling resizes first and then works from the finest level used to the coarsest, halving
 * the feature position at each step. Copying and storing dereference each slot below the count
 * without a null test, so those levels must be allocated beforehand, whereas drawing and the
 * memory count skip null slots.
 */
#include "KLTTracker/KRVKLTPatchPyramid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Base/KRVLog.h"
#include "DataBases/KRVImage.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "ImageProcessing/KRVImagePyramid.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/Tracking/KLTTracker/KRVKLTPatchPyramid";

// Callers run this before they change any member, so a throw leaves the pyramid as it was. 15
// passes and 16 throws; the parameter is wider than the stored count so that a count of one more
// can be tested before it is narrowed.
void checkLevelCount(unsigned levels) {
  if (levels > 15)
    throw std::runtime_error(
        "PatchPyramid::resize: Cannot resize to a number of levels that is larger than the allowed MaxNumPatches");
}
// Stored records may not ask for windows larger than this half size: a
// record of a few bytes could otherwise allocate gigabytes of patches.
constexpr uint32_t kMaxStoredHalfSize = 1024;

// Used for stored sizes only; resize does not apply this limit. A half size of 1024 passes. A
// negative stored number turns into a huge unsigned one, for example -1 into 4294967295, and is
// refused here too.
void checkStoredHalfSizes(uint32_t winSizeX, uint32_t winSizeY) {
  if (winSizeX > kMaxStoredHalfSize || winSizeY > kMaxStoredHalfSize)
    throw std::runtime_error("KLTPatchPyramid: stored window half size " +
                             std::to_string(std::max(winSizeX, winSizeY)) + " exceeds " +
                             std::to_string(kMaxStoredHalfSize));
}
}  // namespace

template <typename Patch>
PatchPyramid<Patch>::PatchPyramid() {
  allocateLevels();
}

template <typename Patch>
PatchPyramid<Patch>::PatchPyramid(uint8_t levels, uint32_t winSizeX, uint32_t winSizeY)
    : numOfLevels_(levels), winSizeX_(winSizeX), winSizeY_(winSizeY) {
  allocateLevels();
}

// Copies the pointers, not the pixels: sampling through one pyramid shows in the other until one
// of them gets fresh patches.
template <typename Patch>
PatchPyramid<Patch>::PatchPyramid(const PatchPyramid& other)
    : numOfLevels_(other.numOfLevels_), winSizeX_(other.winSizeX_), winSizeY_(other.winSizeY_),
      patches_(other.patches_) {}

template <typename Patch>
PatchPyramid<Patch>& PatchPyramid<Patch>::operator=(const PatchPyramid& other) {
  // Tested first, so that a refused count leaves this pyramid unchanged.
  checkLevelCount(other.numOfLevels_);
  numOfLevels_ = other.numOfLevels_;
  winSizeX_ = other.winSizeX_;
  winSizeY_ = other.winSizeY_;
  patches_ = other.patches_;
  return *this;
}

template <typename Patch>
PatchPyramid<Patch>::~PatchPyramid() = default;

// Empties all slots but keeps the count and the sizes. Patches that another pyramid shares live on
// there.
template <typename Patch>
void PatchPyramid<Patch>::releasePatches() {
  for (auto& patch : patches_) patch.reset();
}

template <typename Patch>
void PatchPyramid<Patch>::allocateLevels() {
  // The count is capped at the number of slots because the constructor stores it unchecked.
  // Existing patches are replaced rather than resized, so pyramids that shared them keep the old
  // ones, and slots at or above the count are left alone.
  const int levels = std::min<int>(numOfLevels_, MaxNumPatches);
  for (int i = 0; i < levels; ++i) patches_[static_cast<std::size_t>(i)] = std::make_shared<Patch>(winSizeX_, winSizeY_);
}

template <typename Patch>
void PatchPyramid<Patch>::resize(uint8_t levels, uint32_t winSizeX, uint32_t winSizeY) {
  // With an unchanged count the patches are resized in place, which other pyramids sharing them
  // will see. Null slots stay null on this path; only a change of count releases everything and
  // allocates anew.
  if (levels == numOfLevels_) {
    winSizeX_ = winSizeX;
    winSizeY_ = winSizeY;
    for (int i = 0; i < std::min<int>(numOfLevels_, MaxNumPatches); ++i)
      if (auto& patch = patches_[static_cast<std::size_t>(i)]) patch->resize(winSizeX, winSizeY);
    return;
  }
  checkLevelCount(levels);
  numOfLevels_ = levels;
  winSizeX_ = winSizeX;
  winSizeY_ = winSizeY;
  releasePatches();
  allocateLevels();
}

// Changes the count alone. Slots gained by raising it hold whatever they held before, possibly
// null, so they need allocateLevels or an assignment before they are used.
template <typename Patch>
void PatchPyramid<Patch>::setNumOfLevels(uint8_t levels) {
  checkLevelCount(levels);
  numOfLevels_ = levels;
}

template <typename Patch>
void PatchPyramid<Patch>::addFinestLevel() {
  const unsigned n = numOfLevels_ + 1u;
  checkLevelCount(n);
  numOfLevels_ = static_cast<uint8_t>(n);
  // Runs from the top down so that no pointer is overwritten before it has moved: with three old
  // levels slot 2 goes to 3, 1 to 2 and 0 to 1. Slot 0 then gets a patch of its own, not yet
  // sampled, while the old patches keep their contents.
  for (unsigned i = n - 1; i > 0; --i) patches_[i] = patches_[i - 1];
  patches_[0] = std::make_shared<Patch>(winSizeX_, winSizeY_);
}

template <typename Patch>
void PatchPyramid<Patch>::setFromImagePyramid(const ImagePyramid& images, float x, float y) {
  setFromImagePyramid(images, winSizeX_, winSizeY_, 0, x, y);
}

template <typename Patch>
void PatchPyramid<Patch>::setFromImagePyramid(const ImagePyramid& images, uint32_t winSizeX, uint32_t winSizeY,
                                              uint8_t startLevel, float x, float y) {
  const int levels = images.getNumberOfLevels();
  const auto count = static_cast<uint8_t>(levels - startLevel);
  resize(count, winSizeX, winSizeY);
  // When startLevel equals the number of image levels the pyramid ends up with no levels, and
  // there is nothing to sample.
  if (count == 0) return;
  // Brings the position from image level 0 to startLevel. With x = 101 and startLevel 1 the
  // patches are centred at 50.5, 25.25, 12.625 and so on, each value being rounded to single
  // precision before it is used.
  const double divisor = static_cast<double>(1u << startLevel);
  double px = static_cast<double>(x) / divisor;
  double py = static_cast<double>(y) / divisor;
  for (int i = 0; i < count; ++i) {
    px = static_cast<double>(static_cast<float>(px));
    py = static_cast<double>(static_cast<float>(py));
    Patch& patch = *patches_[static_cast<std::size_t>(i)];
    // The cleared variant matters because a resize to the same count reuses the patches: near the
    // image border, values of an earlier position would otherwise survive outside the region. A
    // level that lies wholly outside the image becomes all zeros, and the loop carries on.
    patch.sampleCleared(*images.getLevel(startLevel + i), px, py);
    patch.updateGradients();
    // The cached matrices belong to the previous samples, and getCachedMatrix returns a clean
    // entry without refilling it, so they must be marked dirty after each sampling.
    patch.invalidateCache();
    px *= 0.5;
    py *= 0.5;
  }
}

template <typename Patch>
void PatchPyramid<Patch>::setFromImagePyramidMasked(const ImagePyramid& images, uint32_t winSizeX,
                                                    uint32_t winSizeY, PatchPyramid& maskPyramid,
                                                    uint8_t maskValue, float x, float y) {
  if (&maskPyramid == this)
    throw std::invalid_argument("PatchPyramid::setFromImagePyramidMasked: the mask pyramid must be another pyramid");
  const auto levels = static_cast<uint8_t>(images.getNumberOfLevels());
  resize(levels, winSizeX, winSizeY);
  maskPyramid.resize(levels, winSizeX, winSizeY);
  if (levels == 0) return;
  // A resize to the current count keeps the slots, which releasePatches may
  // have emptied.
  for (PatchPyramid* pyramid : {this, &maskPyramid})
    for (int i = 0; i < levels; ++i)
      if (!pyramid->patches_[static_cast<std::size_t>(i)]) pyramid->allocateLevels();
  for (int i = 0; i < levels; ++i) {
    Patch& patch = *patches_[static_cast<std::size_t>(i)];
    // Only the clipped region of this patch is written, so its values outside the region are not
    // set here; the mask is zeroed in full.
    patch.sampleMasked(*images.getLevel(i), *maskPyramid.getPatch(i), maskValue, static_cast<double>(x),
                       static_cast<double>(y));
    patch.updateGradients();
    patch.invalidateCache();
    x *= 0.5f;
    y *= 0.5f;
  }
}

template <typename Patch>
void PatchPyramid<Patch>::copyFrom(const PatchPyramid& other) {
  // Equal count and sizes let the existing patches be reused, including any that are shared, whose
  // other holders then see the copy. Otherwise resize runs first.
  if (numOfLevels_ == other.numOfLevels_ && winSizeX_ == other.winSizeX_ && winSizeY_ == other.winSizeY_) {
    if (numOfLevels_ == 0) return;
  } else {
    resize(other.numOfLevels_, other.winSizeX_, other.winSizeY_);
    if (numOfLevels_ == 0) return;
  }
  for (int i = 0; i < numOfLevels_; ++i) {
    Patch& own = *patches_[static_cast<std::size_t>(i)];
    // Done before the copy so that the destination already has arrays to take the gradients.
    own.allocateGradients();
    own.copyFrom(*other.patches_[static_cast<std::size_t>(i)]);
  }
}

template <typename Patch>
void PatchPyramid<Patch>::write(XMLSupport& xml) const {
  xml.setAttribute("NumOfLevels", std::to_string(static_cast<int>(numOfLevels_)));
  xml.setAttribute("WinSizeX", std::to_string(static_cast<int32_t>(winSizeX_)));
  xml.setAttribute("WinSizeY", std::to_string(static_cast<int32_t>(winSizeY_)));
  for (int i = 0; i < numOfLevels_; ++i) {
    xml.addChild("KLTPatch");
    patches_[static_cast<std::size_t>(i)]->write(xml);  // its leaveElement closes the text only
    xml.leaveElement();
  }
}

template <typename Patch>
void PatchPyramid<Patch>::read(XMLSupport& xml) {
  auto attribute = [&](const char* name, std::string& value) {
    // The sentinel tells a missing attribute from a present one; a missing attribute leaves the
    // pyramid's current value in force.
    value = "notfound";
    xml.getAttribute(name, value);
    return value != "notfound";
  };
  std::string text;
  uint8_t levels = numOfLevels_;
  if (attribute("NumOfLevels", text)) {
    levels = static_cast<uint8_t>(std::atoi(text.c_str()));
    checkLevelCount(levels);
  }
  uint32_t winSizeX = winSizeX_, winSizeY = winSizeY_;
  if (attribute("WinSizeX", text)) winSizeX = static_cast<uint32_t>(std::atoi(text.c_str()));
  if (attribute("WinSizeY", text)) winSizeY = static_cast<uint32_t>(std::atoi(text.c_str()));
  checkStoredHalfSizes(winSizeX, winSizeY);
  // Nothing is stored until count and sizes have passed their checks, so a refused record leaves
  // the pyramid untouched. Fresh patches follow, which also detaches this pyramid from any patches
  // it shared.
  numOfLevels_ = levels;
  winSizeX_ = winSizeX;
  winSizeY_ = winSizeY;
  allocateLevels();
  if (!xml.hasChildren()) return;
  int level = 0;
  std::string name;
  while (xml.nextElement(name)) {
    if (name == "KLTPatch") {
      // Children beyond the levels in use are skipped.
      if (level < numOfLevels_) patches_[static_cast<std::size_t>(level)]->read(xml);
      ++level;
    } else {
      KRV_LOG(LOG_WARNING, kSource, "KLTPatchPyramid::read unknown member \"%s\"\n", name.c_str());
    }
  }
  xml.leaveElement();  // from the last child back to the pyramid's element
}

// The order is the count, the two half sizes and then the patches from level 0 up; readBinary
// relies on exactly this order.
template <typename Patch>
void PatchPyramid<Patch>::writeBinary(BinarySerializerOutputStream& out) const {
  out.writeByte(numOfLevels_);
  out.writeInt32(static_cast<int32_t>(winSizeX_));
  out.writeInt32(static_cast<int32_t>(winSizeY_));
  for (int i = 0; i < numOfLevels_; ++i) patches_[static_cast<std::size_t>(i)]->writeBinary(out);
}

template <typename Patch>
void PatchPyramid<Patch>::readBinary(BinarySerializerInputStream& in) {
  const uint8_t levels = in.readByte();
  checkLevelCount(levels);
  const auto winSizeX = static_cast<uint32_t>(in.readInt32());
  const auto winSizeY = static_cast<uint32_t>(in.readInt32());
  checkStoredHalfSizes(winSizeX, winSizeY);
  numOfLevels_ = levels;
  winSizeX_ = winSizeX;
  winSizeY_ = winSizeY;
  allocateLevels();
  for (int i = 0; i < numOfLevels_; ++i) patches_[static_cast<std::size_t>(i)]->readBinary(in);
}

// Counts the object with its pointer array plus the patches present. A shared patch is counted by
// every pyramid that holds it.
template <typename Patch>
uint32_t PatchPyramid<Patch>::getMemUsage() const {
  uint32_t total = static_cast<uint32_t>(sizeof(PatchPyramid));
  for (int i = 0; i < numOfLevels_; ++i)
    if (const auto& patch = patches_[static_cast<std::size_t>(i)]) total += patch->getMemUsage();
  return total;
}

namespace {

// Sizes the image for the stacked view, lets `background` fill it and then
// hands every valid patch pixel with its target pixel to `write`.
template <typename Patch, typename ImageType, typename Background, typename Write>
void drawLevels(const PatchPyramid<Patch>& pyramid, ImageType& image, Background background, Write write) {
  // With half sizes 10 × 10 a patch is 21 pixels wide and its block 23 × 23, so five levels make
  // an image of 23 × 115. Level 4 starts at row 0 and level 0 at row 92.
  const unsigned patchWidth = 2 * pyramid.getWinSizeX() + 1;
  const unsigned patchHeight = 2 * pyramid.getWinSizeY() + 1;
  const unsigned width = patchWidth + 2;
  const unsigned blockHeight = patchHeight + 2;
  const unsigned height = pyramid.getNumOfLevels() * blockHeight;
  if (image.getWidth() != width || image.getHeight() != height) image.allocate(width, height);
  background();
  const int levels = pyramid.getNumOfLevels();
  for (int i = 0; i < levels; ++i) {
    const Patch* patch = pyramid.getPatch(i);
    if (!patch) continue;
    const unsigned top = static_cast<unsigned>(levels - 1 - i) * blockHeight;
    for (int r = patch->regionY0; r < patch->regionY1; ++r)
      for (int c = patch->regionX0; c < patch->regionX1; ++c) {
        // The region is a public field and may reach beyond the patch, so each pixel is tested
        // against the patch and then against the image.
        if (r < 0 || c < 0 || r >= patch->getHeight() || c >= patch->getWidth()) continue;
        if (static_cast<unsigned>(c) + 1 >= width || top + static_cast<unsigned>(r) + 1 >= height) continue;
        write(i, r, c, image.getPixels()[(top + r + 1) * width + c + 1],
              patch->getPixels()[static_cast<std::size_t>(r) * patch->getWidth() + c]);
      }
  }
}

void fillWhite(ImageGREY& image) {
  for (std::size_t i = 0; i < image.getPixelCount(); ++i) image.getPixels()[i].value = 255;
}

// Low 8 bits of the truncated value; values beyond the int range count as 0.
uint8_t truncatedByte(float v) {
  // 300.7 is cut to 300 and gives 44. The mark -1 gives 255, the same white as the background.
  const int64_t truncated = std::isfinite(v) && std::abs(v) < 2.0e9f ? static_cast<int64_t>(v) : 0;
  return static_cast<uint8_t>(truncated & 0xff);
}

}  // namespace

template <typename Patch>
void PatchPyramid<Patch>::drawInto(ImageGREY& image) const {
  drawLevels(*this, image, [&] { fillWhite(image); },
             [](int, int, int, PixelGREY& out, float v) { out.value = truncatedByte(v); });
}

template <typename Patch>
void PatchPyramid<Patch>::drawInto(ImageFLOAT& image) const {
  // Every byte 1: a tiny positive float that marks the background.
  drawLevels(
      *this, image,
      [&] {
        if (image.getPixelCount() > 0) std::memset(image.getData(), 1, image.getPixelCount() * sizeof(PixelFLOAT));
      },
      [](int, int, int, PixelFLOAT& out, float v) { out.value = v; });
}

template <typename Patch>
void PatchPyramid<Patch>::drawMaskedInto(ImageGREY& image, const PatchPyramid& maskPyramid) const {
  // Pixels whose mask value is 0, or that have no mask pixel at all, keep the white background.
  drawLevels(*this, image, [&] { fillWhite(image); }, [&](int level, int r, int c, PixelGREY& out, float v) {
    if (level >= maskPyramid.getNumOfLevels()) return;
    const Patch* mask = maskPyramid.getPatch(level);
    if (!mask || r >= mask->getHeight() || c >= mask->getWidth()) return;
    if (mask->getPixels()[static_cast<std::size_t>(r) * mask->getWidth() + c] != 0.0f) out.value = truncatedByte(v);
  });
}

// The member definitions are in this source file and the header declares the instantiation extern,
// so another patch type needs its own line here.
template class PatchPyramid<KLTPatch>;

}  // namespace KRV
