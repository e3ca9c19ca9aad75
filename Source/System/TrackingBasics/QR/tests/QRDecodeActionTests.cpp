// The QR decode action in a data set: results of a frame with and without a
// code, the bar-code flags and try-harder switch, the input errors, and the
// luminance adapter's rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Actions/KRVAction.h"
#include "Base/KRVLog.h"
#include "CodeImages.h"
#include "DataBases/KRVDataSet.h"
#include "QR/KRVQRCode.h"
#include "QR/KRVQRDecodeAction.h"
#include "QR/KRVZXINGCameraImage.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;
using namespace KRV::Testing;

namespace {

// These 17 bytes are just what a 21-module code holds in 8-bit mode at level L, so damagedQR
// accepts the text; one that needs a larger code makes damagedQR throw.
const std::string kDecodeText = "kw:marker-test/42";

// Gives each test its own data set, action and two frames, one with a code and one without, so no
// installed format or earlier result carries over from test to test.
class QRDecodeActionTest : public testing::Test {
 protected:
  void SetUp() override {
    // The log level belongs to the shared logger, so it is saved here and put back in TearDown.
    // LOG_DEBUG is needed because several tests compare the "Activating" lines, which are logged
    // at debug level.
    level_ = Log::the().getLogLevel();
    Log::the().setLogLevel(LOG_DEBUG);
    scope.dataSet = std::make_shared<DataSet>();
    // At level M the text needs 25 modules, so with the quiet zone the image is (25 + 8) * 8 = 264
    // pixels wide. Its diagonal of about 373 pixels fits the 480-pixel frame height, so the turn
    // cuts nothing off.
    codeFrame = toGrey(placeInFrame(renderModules(encodeQR(kDecodeText), 8), {640, 480}, 33.0));
    emptyFrame = toGrey(cv::Mat(480, 640, CV_8UC1, cv::Scalar(200)));
  }
  void TearDown() override { Log::the().setLogLevel(level_); }

  // "SquareImage" is the key the action reads until a test calls setKey. A second call replaces
  // the frame for the next apply.
  void show(const std::shared_ptr<ImageGREY>& image) { scope.dataSet->set("SquareImage", image); }
  std::shared_ptr<QRCode> output() { return scope.dataSet->get<QRCode>("QRCode"); }
  // A failed ASSERT_TRUE in a helper returns from the helper only; the test is marked as failed
  // but runs on with the old attribute.
  void setAttribute(const std::string& name, const std::string& value) {
    ASSERT_TRUE(action.getAttributes().setAttributeS(name, value)) << name;
  }

  ActionScope scope;
  QRDecodeAction action;
  std::shared_ptr<ImageGREY> codeFrame;
  std::shared_ptr<ImageGREY> emptyFrame;

 private:
  int level_ = LOG_WARNING;
};

// Keeps the order of the lines, so a test can count and index the warnings without the debug lines
// between them.
std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.find(part) != std::string::npos) found.push_back(line);
  return found;
}

}  // namespace

// A frame without a code is no failure: apply still returns true and clears the earlier result.
// The capture starts before init, so the final check also proves that neither init nor the two
// runs log anything, even at debug level.
TEST_F(QRDecodeActionTest, DecodesTheFrameAndResetsWithoutACode) {
  LogCapture log;
  ASSERT_TRUE(action.init(scope));
  show(codeFrame);
  ASSERT_TRUE(action.apply(scope));
  ASSERT_NE(output(), nullptr);
  EXPECT_TRUE(output()->isValid());
  EXPECT_EQ(output()->getFormat(), "QR_CODE");
  EXPECT_EQ(output()->getValue(), kDecodeText);

  show(emptyFrame);
  ASSERT_TRUE(action.apply(scope));
  EXPECT_FALSE(output()->isValid());
  EXPECT_EQ(output()->getFormat(), "");
  EXPECT_EQ(output()->getValue(), "");
  EXPECT_TRUE(log.take().empty());
}

// The frame holds a readable QR code, so the invalid result comes from the flags alone. Two runs
// give a single log line because unchanged flags are not installed again.
TEST_F(QRDecodeActionTest, OtherFormatsOnlyFindNothing) {
  LogCapture log;
  show(codeFrame);
  setAttribute("BarCodeFlags", "EAN_13");
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(action.apply(scope));
    EXPECT_FALSE(output()->isValid());
    EXPECT_EQ(output()->getValue(), "");
  }
  const std::vector<std::string> lines = log.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "DEBUG: QRDecodeAction:Activating EAN_13 format.");
}

// Splitting the attribute gives five pieces, three of them empty; the empty ones are skipped
// without a warning. The log shows the order of the names, while the reader's hints hold them as a
// set of flags.
TEST_F(QRDecodeActionTest, FlagsAreSplitAtCommasAndKeptInOrder) {
  LogCapture log;
  show(codeFrame);
  setAttribute("BarCodeFlags", ",QR_CODE,,AZTEC,");
  ASSERT_TRUE(action.apply(scope));
  EXPECT_TRUE(output()->isValid());
  EXPECT_EQ(log.take(), (std::vector<std::string>{"DEBUG: QRDecodeAction:Activating QR_CODE format.",
                                                  "DEBUG: QRDecodeAction:Activating AZTEC format."}));
  EXPECT_EQ(action.getReader().getHints().formats(), ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::Aztec);
}

// Pieces are not trimmed, so the blank after the comma makes " AZTEC" an unknown name. One unknown
// name spoils the whole list: QR_CODE is valid and in the frame, yet the output is reset. Unlike
// the activation lines, the warning comes back on each run.
TEST_F(QRDecodeActionTest, UnknownFormatWarnsEveryRunAndResetsTheOutput) {
  show(codeFrame);
  ASSERT_TRUE(action.apply(scope));
  ASSERT_TRUE(output()->isValid());
  LogCapture log;
  setAttribute("BarCodeFlags", "QR_CODE, AZTEC");
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(action.apply(scope));
    EXPECT_FALSE(output()->isValid());
  }
  const std::vector<std::string> warnings = matching(log.take(), "WARNING");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "WARNING: QRDecodeAction::apply: Unknown BarcodeFormat: \" AZTEC\"\n");
  // Corrected, it installs and decodes again.
  setAttribute("BarCodeFlags", "QR_CODE,AZTEC");
  ASSERT_TRUE(action.apply(scope));
  EXPECT_TRUE(output()->isValid());
}

// Without attributes the reader decodes with the setup it starts with, hence the count of 0 after
// the first run. The switch causes one installation over three runs, and PDF417 among the formats
// shows that it does not narrow them.
TEST_F(QRDecodeActionTest, TryHarderAloneReinstallsOnce) {
  show(codeFrame);
  ASSERT_TRUE(action.apply(scope));
  EXPECT_EQ(action.getReader().getInstallCount(), 0u);
  setAttribute("TryHarder", "1");
  for (int run = 0; run < 3; ++run) ASSERT_TRUE(action.apply(scope));
  EXPECT_EQ(action.getReader().getInstallCount(), 1u);
  EXPECT_TRUE(action.getReader().getHints().tryHarder());
  EXPECT_TRUE(action.getReader().getHints().formats().testFlag(ZXing::BarcodeFormat::PDF417));
  EXPECT_TRUE(output()->isValid());
}

// An image of another type gives the same error as an absent key, while a grey image without
// pixels has its own. These are the cases where apply returns false, unlike a frame that merely
// has no code.
TEST_F(QRDecodeActionTest, MissingOrEmptyImagesFailWithTheirErrors) {
  show(codeFrame);
  ASSERT_TRUE(action.apply(scope));
  LogCapture log;
  scope.dataSet->set("Colour", std::make_shared<ImageRGB>());
  scope.dataSet->set("Empty", std::make_shared<ImageGREY>());
  for (const char* key : {"Colour", "Empty", "Elsewhere"}) {
    // Key 0 is the input; the output key stays as it was, so output() still finds the result of
    // the first run.
    action.setKey(0, key);
    EXPECT_FALSE(action.apply(scope)) << key;
  }
  EXPECT_EQ(log.take(), (std::vector<std::string>{
                            "ERROR: QRDecodeAction: No valid input image found in dataset: Colour\n",
                            "ERROR: QRDecodeAction: Input image has invalid size: Empty\n",
                            "ERROR: QRDecodeAction: No valid input image found in dataset: Elsewhere\n"}));
  // The output keeps the last result.
  EXPECT_TRUE(output()->isValid());
}

// The finder patterns are intact, so the code is located and read, but level L corrects only two
// codewords of a 21-module code. The library's error becomes a warning and an invalid output,
// while apply still succeeds.
TEST_F(QRDecodeActionTest, DamagedCodeWarnsWithTheLibrarysError) {
  const QRModules modules = damagedQR(kDecodeText);
  show(toGrey(placeInFrame(renderModules(modules, 8), {640, 480})));
  LogCapture log;
  ASSERT_TRUE(action.apply(scope));
  EXPECT_FALSE(output()->isValid());
  EXPECT_EQ(log.take(), std::vector<std::string>{"WARNING: ZXING Error:ChecksumError\n"});
}

// The image is two rows of three pixels, so row 1 is {4, 5, 6}, and the rows 2 and -1 lie outside
// and come back empty. In the view, column 2 of row 1 is the byte at 1 * 3 + 2 = 5, whose value is
// 6.
TEST(ZXINGCameraImage, RowsAndWholeImageAreCopies) {
  ImageGREY image;
  const unsigned char pixels[] = {1, 2, 3, 4, 5, 6};
  image.set(3, 2, PTD_GREY, pixels);
  const ZXINGCameraImage source(image);
  EXPECT_EQ(source.getWidth(), 3);
  EXPECT_EQ(source.getHeight(), 2);
  EXPECT_EQ(source.getRow(1), (std::vector<uint8_t>{4, 5, 6}));
  EXPECT_TRUE(source.getRow(2).empty());
  EXPECT_TRUE(source.getRow(-1).empty());
  EXPECT_EQ(source.getMatrix(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(source.isCropSupported());
  EXPECT_FALSE(source.isRotateSupported());
  const ZXing::ImageView view = source.view();
  EXPECT_EQ(view.width(), 3);
  EXPECT_EQ(view.rowStride(), 3);
  EXPECT_EQ(*view.data(2, 1), 6);
}

// Assignment goes through the shared pointer, so it changes the object that was put into the data
// set instead of replacing it, and the time stamp travels with the format and value.
TEST(QRCode, ValuesAndAssignment) {
  const QRCode empty;
  EXPECT_FALSE(empty.isValid());
  QRCode stored("EAN_8", "96385074");
  EXPECT_TRUE(stored.isValid());
  stored.setTimeStamp(12.5);
  DataSet set;
  auto entry = std::make_shared<QRCode>();
  set.set("QRCode", entry);
  *entry = stored;
  EXPECT_EQ(entry->getFormat(), "EAN_8");
  EXPECT_EQ(entry->getValue(), "96385074");
  EXPECT_EQ(entry->getTimeStamp(), 12.5);
  // Assigning a new result takes its empty name and time stamp 0 as well.
  *entry = QRCode("QR_CODE", "x");
  EXPECT_EQ(entry->getName(), "");
  EXPECT_EQ(entry->getTimeStamp(), 0.0);
  EXPECT_EQ(entry->getValue(), "x");
}
