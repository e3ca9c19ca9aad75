#pragma once

// A video file as a source of camera images: each readImage decodes the next
// frame into a new RGBA image stamped with the current time, and after the
// last frame the video starts again at the first. The bytes come only through
// the VFS (the URI's resource stream); the container formats are limited to
// QuickTime/MP4, Matroska/WebM and AVI, and nothing the file names (playlists,
// concatenations, other URLs) is ever opened.

#include <memory>
#include <string>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVResolution.h"
#include "DataBases/KRVImage.h"

namespace KRV {

class KW_EXPORT VideoReader {
 public:
  /// IssueException 98 "Cannot open " + path (the physical path of a file URI,
  /// else the resolved URI text) for a resource that cannot be read or is no
  /// video of an accepted format, 99 "Invalid image size" for a negative size.
  explicit VideoReader(const std::string& uri);
  ~VideoReader();
  VideoReader(VideoReader&&) noexcept;
  VideoReader& operator=(VideoReader&&) noexcept;

  /// The next frame; InternalError "VideoReader::readImage: Video has no
  /// frames" when none can be decoded even from the start.
  std::shared_ptr<ImageRGBA> readImage();
  Resolution getResolution() const;

  /// Bytes past the last pixel that the RGBA conversion may write: swscale's
  /// vector loops store whole registers at the end of a row, whatever the
  /// destination's size. Every frame is converted into storage with at least
  /// this many spare bytes after it, which the image then gives up again.
  static constexpr unsigned kConversionSlackBytes = 256;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace KRV
