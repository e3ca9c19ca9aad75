// Video files through the VFS, against OpenCV's own decoding.
#include <gtest/gtest.h>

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

using namespace KRV;

namespace {

class VideoFiles : public Testing::ScratchFolderTest {
 protected:
  VideoFiles() : ScratchFolderTest("kw_video_") {}
  std::string file(const std::string& name) const { return (dir / name).string(); }

  // Frame i is a pattern whose first pixel's blue byte is 40·(i + 1).
  void writeVideo(const std::string& name, const char* fourcc, int frames, int width = 64, int height = 48) {
    cv::VideoWriter writer(file(name), cv::CAP_FFMPEG, cv::VideoWriter::fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]),
                           10.0, cv::Size(width, height));
    ASSERT_TRUE(writer.isOpened()) << name;
    for (int i = 0; i < frames; ++i) {
      cv::Mat frame(height, width, CV_8UC3);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) frame.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(40 * (i + 1)), uchar(x * 3), uchar(y * 5));
      writer.write(frame);
    }
  }
  static std::vector<cv::Mat> opencvFrames(const std::string& path) {
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    std::vector<cv::Mat> frames;
    cv::Mat bgr;
    while (capture.read(bgr)) {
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
    return IssueException(0, "<none>", "");
  }
};

}  // namespace

TEST_F(VideoFiles, DecodesLikeOpenCVAndLoops) {
  for (const auto& [name, fourcc] : {std::pair<std::string, const char*>{"a.mkv", "FFV1"}, {"b.avi", "MJPG"}}) {
    writeVideo(name, fourcc, 3);
    const std::vector<cv::Mat> expected = opencvFrames(file(name));
    ASSERT_EQ(expected.size(), 3u) << name;
    VideoReader reader("file:" + file(name));
    EXPECT_EQ(reader.getResolution(), Resolution(64, 48));
    double previous = 0.0;
    for (int i = 0; i < 5; ++i) {
      auto image = reader.readImage();
      ASSERT_TRUE(image);
      EXPECT_EQ(cv::norm(imageToCvMat(*image), expected[i % 3], cv::NORM_INF), 0.0) << name << " frame " << i;
      EXPECT_GE(image->getTimeStamp(), previous);
      previous = image->getTimeStamp();
    }
  }
}

TEST_F(VideoFiles, RefusesWhatItMayNotOpen) {
  writeVideo("a.avi", "MJPG", 2);
  // A playlist naming a local file, and a concatenation: nothing they name is opened.
  std::ofstream(file("list.m3u8")) << "#EXTM3U\n#EXTINF:1,\nfile://" << file("a.avi") << "\n";
  std::ofstream(file("list.ffconcat")) << "ffconcat version 1.0\nfile '" << file("a.avi") << "'\n";
  std::ofstream(file("text.avi")) << "not a video at all";
  for (const std::string name : {"list.m3u8", "list.ffconcat", "missing.mkv", "text.avi"}) {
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
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto memory = std::make_shared<VFS::MemScheme>();
  memory->addString("clip", bytes);
  getVFSContext()->registerScheme("kw-test-video", memory,
                                  VFS::SchemeInfo{VFS::SchemeOrigin::User, VFS::SchemeLifetime::Temporary, ""});
  VideoReader reader("kw-test-video:clip");
  const std::vector<cv::Mat> expected = opencvFrames(file("m.avi"));
  ASSERT_EQ(expected.size(), 2u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(cv::norm(imageToCvMat(*reader.readImage()), expected[i % 2], cv::NORM_INF), 0.0) << i;
}
