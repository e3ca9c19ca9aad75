// Image sequences over real PNG files and side files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include <unistd.h>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "ApplicationFramework/KRVImageSequence.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "TestSupport/KRVTestScratchFolder.h"

using namespace KRV;

namespace {

// Each test works in its own temporary folder `dir`, with `uri()` turning a bare name into the
// `file:` form that the sequence takes and gives back. `png()` writes a real 3x2 image, while
// `text()` can put any content under any name, which is how the tests make frames that exist but
// cannot be decoded.
class ImageSequenceTest : public Testing::ScratchFolderTest {
 protected:
  ImageSequenceTest() : ScratchFolderTest("kw_seq_") {}
  std::string uri(const std::string& name) const { return "file:" + (dir / name).string(); }
  void png(const std::string& name) {
    ImageRGBA image;
    image.allocate(3, 2);
    ASSERT_TRUE(image.saveFile(uri(name))) << name;
  }
  void text(const std::string& name, const std::string& content) { std::ofstream(dir / name) << content; }
  void xml(const std::string& name, const Base& object) { text(name, XMLSerialization::writeToString(object)); }
  static IssueException issueOf(const std::string& pattern) {
    try {
      ImageSequence sequence(pattern);
    } catch (const IssueException& e) {
      return e;
    }
    return IssueException(0, "<none>", "");
  }
};

TEST_F(ImageSequenceTest, PatternsCollectFilesInByteOrder) {
  png("img_10.png");
  png("img_2.png");
  text("notes.txt", "x");
  png("single.png");
  // The semicolon separates two patterns, and notes.txt matches neither. Byte order puts
  // img_10.png before img_2.png because '1' sorts before '2'; a numeric sort would swap them.
  ImageSequence sequence(uri("img_*.png") + ";" + uri("single.png"));
  ASSERT_EQ(sequence.getFiles().size(), 3u);
  EXPECT_EQ(sequence.getFiles()[0], uri("img_10.png"));
  EXPECT_EQ(sequence.getFiles()[1], uri("img_2.png"));
  EXPECT_EQ(sequence.getFiles()[2], uri("single.png"));
  EXPECT_EQ(sequence.getLastIndex(), 2u);
  EXPECT_EQ(sequence.getMaxIndex(), 2u);

  IssueException missing = issueOf(uri("none.png"));
  EXPECT_EQ(missing.code, 98);
  EXPECT_EQ(missing.message, "File " + uri("none.png") + " does not exist. It will not be added to the image sequence.");
  EXPECT_EQ(missing.info, uri("none.png"));
  IssueException empty = issueOf(uri("zzz_*.png"));
  EXPECT_EQ(empty.code, 98);
  EXPECT_EQ(empty.message, "No files for image sequence '" + uri("zzz_*.png") + "'");
  IssueException folder = issueOf(uri("nofolder/*.png"));
  EXPECT_EQ(folder.code, 98);
  // Only the start of the message is compared: `rfind(prefix, 0)` can match at position 0 alone,
  // so a result of 0 means "begins with".
  EXPECT_EQ(folder.message.rfind("Directory ", 0), 0u) << folder.message;
}

TEST_F(ImageSequenceTest, PlaybackWindowWraps) {
  for (int i = 0; i < 8; ++i) png("f" + std::to_string(i) + ".png");
  ImageSequence sequence(uri("f*.png"));
  sequence.setLastIndex(4);
  sequence.setStep(-1);
  // Going back one step from index 0 leaves the window 0 to 4 and enters it again at its upper
  // end, so 4 is expected and not 7, the last file.
  sequence.nextImage();
  EXPECT_EQ(sequence.getCurrentImageIndex(), 4u);

  // The window has to be opened to 7 first, since an index outside it is refused and
  // `setCurrentImageIndex(7)` would have no effect with the end still at 4.
  sequence.setLastIndex(7);
  sequence.setCurrentImageIndex(7);
  // The window shrinks to 2 through 5 after the index was put at 7. The next advance, still with
  // step -1, must land inside the new window, at 3.
  sequence.setFirstIndex(2);
  sequence.setLastIndex(5);
  EXPECT_EQ(sequence.advanceAndGetFileName(), uri("f3.png"));
  EXPECT_EQ(sequence.getCurrentImageIndex(), 3u);

  sequence.setFirstIndex(6);  // above lastIndex: refused
  EXPECT_EQ(sequence.getFirstIndex(), 2u);
  sequence.setLastIndex(8);  // the number of files: refused
  EXPECT_EQ(sequence.getLastIndex(), 5u);
  sequence.setCurrentImageIndex(1);  // outside the window: refused
  EXPECT_EQ(sequence.getCurrentImageIndex(), 3u);
  const std::string text = logText();
  // The limits in each message come from the state at the time of the call: the first index may go
  // from 0 to the last index 5, the last index from the first index 2 to file 7, and the current
  // index from 2 to 5.
  EXPECT_NE(text.find("ImageSequence::setFirstIndex: Cannot set image index to 6. It has to be between 0 and 5.\n"),
            std::string::npos);
  EXPECT_NE(text.find("ImageSequence::setLastIndex: Cannot set image index to 8. It has to be between 2 and 7.\n"),
            std::string::npos);
  EXPECT_NE(
      text.find("ImageSequence::setCurrentImageIndex: Cannot set image index to 1. It has to be between 2 and 5.\n"),
      std::string::npos);
}

TEST_F(ImageSequenceTest, UnreadableFramesAreDropped) {
  png("a0.png");
  text("a1.png", "not a picture");
  png("a2.png");
  ImageSequence sequence(uri("a*.png"));
  ImageSequenceFrame::Options options;
  sequence.setCurrentImageIndex(1);
  // Index 1 points at the unreadable a1.png. The call removes it and goes on to a2.png, so three
  // files become two and the last index drops from 2 to 1.
  ImageSequenceFrame frame = sequence.updateFileList(options);
  ASSERT_TRUE(frame.image);
  EXPECT_EQ(frame.image->getFileName(), uri("a2.png"));
  EXPECT_EQ(sequence.getFiles().size(), 2u);
  EXPECT_EQ(sequence.getLastIndex(), 1u);

  // A window holding only an unreadable last frame is widened again.
  text("b0.png", "x");
  png("b1.png");
  text("b2.png", "x");
  ImageSequence tail(uri("b*.png"));
  // The window is now 2 to 2 and holds just b2.png. Once that file is dropped index 2 no longer
  // exists, so the first index returns to 0, and b1.png is the one file of the three that loads.
  tail.setFirstIndex(2);
  tail.setCurrentImageIndex(2);
  ImageSequenceFrame next = tail.updateFileList(options);
  ASSERT_TRUE(next.image);
  EXPECT_EQ(next.image->getFileName(), uri("b1.png"));
  EXPECT_EQ(tail.getFirstIndex(), 0u);
  EXPECT_NE(logText().find("Adjusting firstIndex of image sequence, since otherwise no file could be loaded."),
            std::string::npos);

  text("c0.png", "x");
  // When no file can be decoded, the call ends with the same code 98 as a pattern that matches
  // nothing.
  ImageSequence none(uri("c*.png"));
  try {
    none.updateFileList(options);
    FAIL();
  } catch (const IssueException& e) {
    EXPECT_EQ(e.code, 98);
  }
}

TEST_F(ImageSequenceTest, SideFiles) {
  png("s0.png");
  png("s1.png");
  IntrinsicDataPerspective intrinsics;
  ExtrinsicData pose;
  // The pose's time stamp is expected on the colour image and on the intrinsics as well, whereas
  // the depth image takes 3.0 from the depth-from-colour transformation. Two different values show
  // which side file a stamp came from.
  pose.setTimeStamp(12.5);
  xml("s0_intrDisp.xml", intrinsics);
  xml("s0_slamPose.xml", pose);
  ImageZBuffer depth;
  depth.allocate(3, 2);
  ASSERT_TRUE(depth.saveFile(uri("s0.zbuf")));
  ASSERT_TRUE(depth.saveFile(uri("s1.zbuf")));
  xml("s0_intrDepth.xml", intrinsics);
  ExtrinsicData depthFromColor;
  depthFromColor.setTimeStamp(3.0);
  xml("s0_extrDepth.xml", depthFromColor);
  xml("s1_intrDepth.xml", intrinsics);  // s1 has no _extrDepth.xml

  ImageSequence sequence(uri("s*.png"));
  // `updateFileList` also writes to the options: a kind whose side file is missing is switched
  // off. The first frame has every side file, so all three flags survive it.
  ImageSequenceFrame::Options options{true, true, true};
  ImageSequenceFrame first = sequence.updateFileList(options);
  ASSERT_TRUE(first.image && first.intrinsic && first.slamPose && first.depth);
  EXPECT_DOUBLE_EQ(first.image->getTimeStamp(), 12.5);
  EXPECT_DOUBLE_EQ(first.intrinsic->getTimeStamp(), 12.5);
  EXPECT_DOUBLE_EQ(first.depth->image->getTimeStamp(), 3.0);
  EXPECT_EQ(first.depth->image->getFileName(), uri("s0.zbuf"));
  EXPECT_TRUE(options.useIntrinsics && options.useSlamPose && options.useDepth);

  sequence.nextImage();
  // s1 has no intrinsics and no pose. It does have a depth image with intrinsics, but without the
  // transformation the whole depth part is left out.
  ImageSequenceFrame second = sequence.updateFileList(options);
  ASSERT_TRUE(second.image);
  EXPECT_FALSE(second.intrinsic);
  EXPECT_FALSE(second.depth);
  EXPECT_FALSE(options.useIntrinsics);
  EXPECT_FALSE(options.useSlamPose);
  EXPECT_FALSE(options.useDepth);
  // Each missing kind is reported once; the options stay off afterwards.
  sequence.nextImage();
  sequence.updateFileList(options);
  sequence.nextImage();
  sequence.updateFileList(options);
  const std::string text = logText();
  const std::string hint = "Please either use an image sequence with intrinsic data";
  // This must be an ASSERT: if the hint were absent, `find` and `rfind` would both give npos and
  // the next comparison would pass. Equal positions of a hint that was found mean that it stands
  // in the log exactly once.
  ASSERT_NE(text.find(hint), std::string::npos);
  EXPECT_EQ(text.find(hint), text.rfind(hint));
  EXPECT_NE(text.find("Please specify the depth from color image transformation."), std::string::npos);
}

}  // namespace
