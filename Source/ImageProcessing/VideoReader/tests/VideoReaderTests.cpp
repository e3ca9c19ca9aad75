// Video files through the VFS, against OpenCV's own decoding.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "DataBases/KRVImageCvMat.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VideoReader/KRVVideoReader.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

using namespace KRV;

namespace {

// These tests write short clips into a scratch folder with OpenCV's FFmpeg writer, decode the same
// files with cv::VideoCapture and require VideoReader to return identical RGBA pixels. They read
// more images than the clip holds, so starting again at the first frame is checked too. Refusals
// are judged by the code, message and info of the IssueException that the constructor throws. The
// conversion test opens no video: it measures how far swscale writes past a tight RGBA buffer and
// compares that with VideoReader::kConversionSlackBytes.
class VideoFiles : public Testing::ScratchFolderTest {
 protected:
  VideoFiles() : ScratchFolderTest("kw_video_") {}
  std::string file(const std::string& name) const { return (dir / name).string(); }

  // Frame i is a pattern whose first pixel's blue byte is 40·(i + 1).
  void writeVideo(const std::string& name, const char* fourcc, int frames, int width = 64, int height = 48) {
    // The writer is closed by its destructor when this helper returns, so the clip is complete on
    // disk before a test opens it.
    cv::VideoWriter writer(file(name), cv::CAP_FFMPEG, cv::VideoWriter::fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]),
                           10.0, cv::Size(width, height));
    // A fatal assertion leaves only this helper, not the calling test; the tests that index
    // decoded frames therefore check the frame count first.
    ASSERT_TRUE(writer.isOpened()) << name;
    for (int i = 0; i < frames; ++i) {
      cv::Mat frame(height, width, CV_8UC3);
      // Green grows with x and red with y, so shifted, swapped or mixed-up rows and columns change
      // the pixels. At 64 x 48 the largest values are 63 * 3 = 189 and 47 * 5 = 235, which fit a
      // byte without wrapping.
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) frame.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(40 * (i + 1)), uchar(x * 3), uchar(y * 5));
      writer.write(frame);
    }
  }
  // Reads until the capture gives no more frames. A file that cannot be opened yields an empty
  // vector rather than an error.
  static std::vector<cv::Mat> opencvFrames(const std::string& path) {
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    std::vector<cv::Mat> frames;
    cv::Mat bgr;
    while (capture.read(bgr)) {
      // Declared inside the loop because copying a cv::Mat shares its pixels: with one Mat
      // outside, cvtColor would reuse its buffer and each stored frame would show the last image.
      cv::Mat rgba;
      cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
      frames.push_back(rgba);
    }
    return frames;
  }
  static IssueException issueOf(const std::string& uri) {
    try {
      VideoReader reader(uri);
    } catch (const IssueException& e) {
      return e;
    }
    // Code 0 marks a reader that opened without complaint, so the caller's comparison of the code
    // fails instead of the helper.
    return IssueException(0, "<none>", "");
  }
};

}  // namespace

TEST_F(VideoFiles, DecodesLikeOpenCVAndLoops) {
  // One lossless and one lossy codec. Loss does not matter here, since both sides decode the same
  // file and the original pattern is not compared.
  for (const auto& [name, fourcc] : {std::pair<std::string, const char*>{"a.mkv", "FFV1"}, {"b.avi", "MJPG"}}) {
    writeVideo(name, fourcc, 3);
    const std::vector<cv::Mat> expected = opencvFrames(file(name));
    ASSERT_EQ(expected.size(), 3u) << name;
    VideoReader reader("file:" + file(name));
    EXPECT_EQ(reader.getResolution(), Resolution(64, 48));
    double previous = 0.0;
    // Five reads of three frames: reads 3 and 4 must match frames 0 and 1 again.
    for (int i = 0; i < 5; ++i) {
      auto image = reader.readImage();
      ASSERT_TRUE(image);
      EXPECT_EQ(cv::norm(imageToCvMat(*image), expected[i % 3], cv::NORM_INF), 0.0) << name << " frame " << i;
      // Time stamps may repeat but not go back, not even where the clip starts over.
      EXPECT_GE(image->getTimeStamp(), previous);
      previous = image->getTimeStamp();
    }
  }
}

// Widths whose rows end inside a vector register: the frame's last pixels
// are right and nothing the conversion writes lies outside the image's storage.
TEST_F(VideoFiles, DecodesFramesOfOddSizes) {
  // At four bytes per pixel the rows take 72, 8 and 136 bytes, each 8 more than a multiple of 16.
  for (const auto& [width, height] : {std::pair{18, 6}, std::pair{2, 2}, std::pair{34, 10}}) {
    writeVideo("odd.mkv", "FFV1", 2, width, height);
    const std::vector<cv::Mat> expected = opencvFrames(file("odd.mkv"));
    ASSERT_EQ(expected.size(), 2u) << width;
    VideoReader reader("file:" + file("odd.mkv"));
    for (int i = 0; i < 3; ++i) {
      auto image = reader.readImage();
      ASSERT_EQ(image->getResolution(), Resolution(width, height));
      EXPECT_EQ(cv::norm(imageToCvMat(*image), expected[i % 2], cv::NORM_INF), 0.0) << width << " frame " << i;
    }
  }
}

// swscale stores whole registers at the end of each row, past a tight
// destination; the reader's spare storage must cover what it writes for the
// formats decoders give and every small width (the stores are widest there).
TEST(VideoConversion, SwscaleWritesNoFurtherThanTheSpareStorage) {
  const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P,
                                   AV_PIX_FMT_NV12,    AV_PIX_FMT_YUYV422,  AV_PIX_FMT_GRAY8,   AV_PIX_FMT_BGR0,
                                   AV_PIX_FMT_RGB24,   AV_PIX_FMT_BGR24,    AV_PIX_FMT_PAL8,    AV_PIX_FMT_GBRP,
                                   AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUVA420P, AV_PIX_FMT_RGB48LE};
  constexpr uint8_t kGuard = 0xA5;
  av_log_set_level(AV_LOG_ERROR);  // the deprecated full-range formats warn on every context
  std::size_t widest = 0;
  for (const AVPixelFormat format : formats) {
    for (int width = 1; width <= 80; ++width) {
      for (const int height : {1, 2, 5}) {
        AVFrame* frame = av_frame_alloc();
        frame->width = width;
        frame->height = height;
        frame->format = format;
        ASSERT_GE(av_frame_get_buffer(frame, 0), 0) << av_get_pix_fmt_name(format);
        // Fills each allocated plane buffer, so the conversion reads defined bytes whatever the
        // format's layout; the first null entry ends the list.
        for (int p = 0; p < AV_NUM_DATA_POINTERS && frame->buf[p]; ++p)
          std::memset(frame->buf[p]->data, 90, frame->buf[p]->size);
        SwsContext* scaler = sws_getContext(width, height, format, width, height, AV_PIX_FMT_RGBA, SWS_BICUBIC,
                                            nullptr, nullptr, nullptr);
        ASSERT_NE(scaler, nullptr) << av_get_pix_fmt_name(format);
        const std::size_t bytes = std::size_t(width) * height * 4;
        // The guard bytes behind the image record the overrun: a byte there that no longer holds
        // kGuard was written by swscale.
        std::vector<uint8_t> out(bytes + 4096, kGuard);
        uint8_t* target[4] = {out.data(), nullptr, nullptr, nullptr};
        // With no padding between rows, what one row spills lands in the next, so the overrun to
        // measure is the one past the end of the image.
        const int strides[4] = {width * 4, 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, height, target, strides);
        // Searches backwards for the last changed byte. For 5 x 2 pixels, bytes is 40; if index 55
        // is the last one changed, i is 56 and the overrun is 16.
        for (std::size_t i = out.size(); i > bytes; --i) {
          if (out[i - 1] != kGuard) {
            widest = std::max(widest, i - bytes);
            break;
          }
        }
        sws_freeContext(scaler);
        av_frame_free(&frame);
      }
    }
  }
  EXPECT_LE(widest, VideoReader::kConversionSlackBytes);
}

TEST_F(VideoFiles, RefusesWhatItMayNotOpen) {
  // A clip in an accepted format, so the lists below name a file that exists and is itself a
  // video.
  writeVideo("a.avi", "MJPG", 2);
  // A playlist naming a local file, and a concatenation: nothing they name is opened.
  std::ofstream(file("list.m3u8")) << "#EXTM3U\n#EXTINF:1,\nfile://" << file("a.avi") << "\n";
  std::ofstream(file("list.ffconcat")) << "ffconcat version 1.0\nfile '" << file("a.avi") << "'\n";
  std::ofstream(file("text.avi")) << "not a video at all";
  for (const std::string name : {"list.m3u8", "list.ffconcat", "missing.mkv", "text.avi"}) {
    // The message carries the bare path, while info keeps the URI with its scheme.
    const IssueException e = issueOf("file:" + file(name));
    EXPECT_EQ(e.code, 98) << name;
    EXPECT_EQ(e.message, "Cannot open " + file(name)) << name;
    EXPECT_EQ(e.info, "file:" + file(name));
  }
  EXPECT_NE(logText().find("is not accepted"), std::string::npos) << logText();
}

TEST_F(VideoFiles, ReadsThroughAnyScheme) {
  writeVideo("m.avi", "MJPG", 2);
  std::ifstream in(file("m.avi"), std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto memory = std::make_shared<VFS::MemScheme>();
  memory->addString("clip", bytes);
  getVFSContext()->registerScheme("kw-test-video", memory,
                                  VFS::SchemeInfo{VFS::SchemeOrigin::User, VFS::SchemeLifetime::Temporary, ""});
  VideoReader reader("kw-test-video:clip");
  const std::vector<cv::Mat> expected = opencvFrames(file("m.avi"));
  ASSERT_EQ(expected.size(), 2u);
  // The third read needs frame 0 again, so starting over must also work on data held in memory.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(cv::norm(imageToCvMat(*reader.readImage()), expected[i % 2], cv::NORM_INF), 0.0) << i;
}
