// Decoding bar codes and QR codes from grey camera images: QR codes from an
// independent encoder under turns, blur, noise and perspective; every format
// zxing writes with its name; an EAN-13 add-on that must not reach the text;
// and a damaged code told from no code.
#include <gtest/gtest.h>

#include <ZXing/ReadBarcode.h>

#include <iostream>
#include <string>
#include <vector>

#include "CodeImages.h"
#include "QR/KRVBarCodeReader.h"
#include "QR/KRVZXINGCameraImage.h"

using namespace KRV;
using namespace KRV::Testing;

namespace {

const std::string kText = "kw:marker-test/42";

// Blur strength and noise strength for one frame; 0 leaves that step out.
struct Distortion {
  double blur = 0.0;
  double noise = 0.0;
};

cv::Mat qrFrame(int modulePixels, double degrees, Distortion d, cv::Size frame = {640, 480}) {
  cv::Mat image = placeInFrame(renderModules(encodeQR(kText), modulePixels), frame, degrees);
  // Blur before noise, so that the noise keeps its full strength in the finished frame.
  if (d.blur > 0.0) image = blurred(image, d.blur);
  if (d.noise > 0.0) image = noisy(image, d.noise);
  return image;
}

// The decoded QRCode, or an invalid one with the exception's text as value.
QRCode decode(const cv::Mat& image, bool tryHarder = false) {
  BarCodeReader reader;
  // The empty list asks for every format, so a test on the format name also shows that no other
  // symbology claimed the picture. The reader is new for each call and carries nothing from one
  // case to the next.
  setBarCodeHints(reader, {}, tryHarder);
  try {
    return decodeBarCode(reader, *toGrey(image));
  } catch (const BarCodeException& e) {
    QRCode failed;
    // The label carries the exception's text into the failure messages of the tests; the result
    // stays invalid.
    failed.setLabel(e.what());
    return failed;
  }
}

}  // namespace

TEST(BarCodeDecoding, QRCodesUnderTurnsBlurAndNoise) {
  struct Case {
    int modulePixels;
    double degrees;
    Distortion distortion;
  };
  // Four angles with five cases each make 20: large modules under all four distortions, and 4
  // pixel modules undistorted only.
  std::vector<Case> cases;
  for (double degrees : {0.0, 33.0, 90.0, 180.0}) {
    for (Distortion d : {Distortion{}, Distortion{1.5, 0.0}, Distortion{0.0, 10.0}, Distortion{1.5, 10.0}})
      cases.push_back({8, degrees, d});
    cases.push_back({4, degrees, {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.modulePixels << " px, " << c.degrees << " deg, blur "
                                    << c.distortion.blur << ", noise " << c.distortion.noise);
    // The checks are EXPECTs, so one failing case does not hide the others.
    const QRCode code = decode(qrFrame(c.modulePixels, c.degrees, c.distortion));
    EXPECT_TRUE(code.isValid()) << code.getLabel();
    EXPECT_EQ(code.getFormat(), "QR_CODE");
    EXPECT_EQ(code.getValue(), kText);
  }
  const QRCode warped = decode(warpPerspective(qrFrame(8, 0.0, {})));
  EXPECT_TRUE(warped.isValid()) << warped.getLabel();
  EXPECT_EQ(warped.getValue(), kText);
  // The same code size in a frame nine times the area of the default one, so that the code must be
  // found in far more background.
  const QRCode large = decode(qrFrame(8, 33.0, {}, {1920, 1440}));
  EXPECT_TRUE(large.isValid()) << large.getLabel();
  EXPECT_EQ(large.getValue(), kText);
}

TEST(BarCodeDecoding, ReportsTheHardQRCases) {
  // Beyond what the global-histogram binariser reads reliably: reported only.
  struct Case {
    const char* name;
    cv::Mat image;
  };
  const std::vector<Case> cases = {
      {"2 px", qrFrame(2, 0.0, {})},           {"3 px", qrFrame(3, 0.0, {})},
      {"3 px at 33 deg", qrFrame(3, 33.0, {})}, {"8 px blur 3", qrFrame(8, 0.0, {3.0, 0.0})},
      {"4 px noise 10", qrFrame(4, 0.0, {0.0, 10.0})},
  };
  for (const Case& c : cases) {
    // Whether these are read may change without failing the test; the output is for comparing the
    // two settings.
    const QRCode plain = decode(c.image);
    const QRCode harder = decode(c.image, true);
    std::cout << "QR " << c.name << ": " << (plain.isValid() ? "decoded" : "not decoded") << ", try-harder "
              << (harder.isValid() ? "decoded" : "not decoded") << std::endl;
    // Not reading is accepted here, reading a wrong text is not.
    if (plain.isValid()) {
      EXPECT_EQ(plain.getValue(), kText) << c.name;
    }
  }
}

TEST(BarCodeDecoding, EveryWrittenFormatGivesItsName) {
  // The text given to the writer and the text expected back are separate fields because they can
  // differ: Codabar's start and stop letters are dropped, so A40156B comes back as 40156.
  struct Case {
    ZXing::BarcodeFormat format;
    const char* text;
    const char* name;
    const char* decoded;
  };
  using F = ZXing::BarcodeFormat;
  // Digits of the EAN and UPC entries include a correct check digit; change one digit and the last
  // must be worked out again. A UPC-A symbol has the same bars as the EAN-13 number with a 0 in
  // front, so that entry also checks that the result is reported as UPC_A with twelve digits.
  const Case cases[] = {
      {F::Aztec, "kw:aztec-17", "AZTEC", "kw:aztec-17"},
      {F::Codabar, "A40156B", "CODABAR", "40156"},
      {F::Code39, "KW-39 TEST", "CODE_39", "KW-39 TEST"},
      {F::Code93, "KW93TEST", "CODE_93", "KW93TEST"},
      {F::Code128, "kw:code-128", "CODE_128", "kw:code-128"},
      {F::DataMatrix, "kw:datamatrix", "DATA_MATRIX", "kw:datamatrix"},
      {F::EAN8, "96385074", "EAN_8", "96385074"},
      {F::EAN13, "4006381333931", "EAN_13", "4006381333931"},
      {F::ITF, "1234567890", "ITF", "1234567890"},
      {F::PDF417, "kw:pdf-417", "PDF_417", "kw:pdf-417"},
      {F::QRCode, "kw:qr", "QR_CODE", "kw:qr"},
      {F::UPCA, "036000291452", "UPC_A", "036000291452"},
      {F::UPCE, "01234565", "UPC_E", "01234565"},
  };
  for (const Case& c : cases) {
    const cv::Mat code = renderWithZXing(c.format, c.text, 3);
    // The frame grows with the code, leaving at least 40 pixels more than the code in each
    // direction: a code 700 pixels wide gets a frame of 740.
    const QRCode result = decode(placeInFrame(code, cv::Size(std::max(640, code.cols + 40), std::max(480, code.rows + 40))));
    EXPECT_TRUE(result.isValid()) << c.name << ": " << result.getLabel();
    EXPECT_EQ(result.getFormat(), c.name);
    EXPECT_EQ(result.getValue(), c.decoded) << c.name;
  }
}

TEST(BarCodeDecoding, EanAddOnStaysOutOfTheText) {
  // EAN-13 bars of zxing's writer, then a 2-digit add-on "12" drawn here:
  // start 1011, the digits in L or G code by 12 mod 4 (0: both L),
  // separator 01, nine modules of gap before it.
  const ZXing::BitMatrix ean = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::EAN13).setMargin(0).encode(
      std::string("4006381333931"), 0, 0);
  std::string modules;
  // One row is enough, as all rows of a linear code are alike. With no margin asked for, the
  // string holds just the symbol's 95 modules.
  for (int x = 0; x < ean.width(); ++x) modules.push_back(ean.get(x, 0) ? '1' : '0');
  // The digits 1 and 2 are 0011001 and 0010011 in L code. The add-on brings the string to 95 + 9 +
  // 4 + 7 + 2 + 7 = 124 modules, 372 pixels at 3 pixels each.
  modules += std::string(9, '0') + "1011" + "0011001" + "01" + "0010011";
  const int px = 3;
  cv::Mat code(100, static_cast<int>(modules.size()) * px, CV_8UC1, cv::Scalar(255));
  // Only bars are painted, the background being white already; module 2 covers columns 6 to 8.
  for (std::size_t i = 0; i < modules.size(); ++i)
    if (modules[i] == '1') code.colRange(static_cast<int>(i) * px, static_cast<int>(i + 1) * px).setTo(0);
  const cv::Mat frame = placeInFrame(code, {640, 480});

  // The fixture is a readable add-on: zxing appends it when asked to.
  const std::shared_ptr<ImageGREY> grey = toGrey(frame);
  const ZXing::Result withAddOn = ZXing::ReadBarcode(
      ZXINGCameraImage(*grey).view(),
      ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::EAN13).setEanAddOnSymbol(ZXing::EanAddOnSymbol::Read));
  // These two must hold before going on: with an unreadable add-on the checks below would pass
  // without proving anything.
  ASSERT_TRUE(withAddOn.isValid());
  ASSERT_EQ(withAddOn.text(), "4006381333931 12");

  // The last set names the extension alone and must still read the EAN-13, again without its
  // add-on.
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{}, {"EAN_13"}, {"EAN_13", "UPC_EAN_EXTENSION"}, {"UPC_EAN_EXTENSION"}}) {
    BarCodeReader reader;
    setBarCodeHints(reader, flags, false);
    const QRCode result = decodeBarCode(reader, *grey);
    EXPECT_EQ(result.getFormat(), "EAN_13") << flags.size();
    EXPECT_EQ(result.getValue(), "4006381333931") << flags.size();
  }
}

TEST(BarCodeDecoding, DamagedCodeIsAChecksumErrorAndEmptyImageNoCode) {
  // The pattern is still found as a QR code, but its content cannot be recovered, which must be
  // reported differently from finding nothing.
  const QRModules modules = damagedQR(kText);
  const cv::Mat damaged = placeInFrame(renderModules(modules, 8), {640, 480});
  BarCodeReader reader;
  try {
    decodeBarCode(reader, *toGrey(damaged));
    // Reaching this line means that nothing was thrown; FAIL records that and leaves the test, so
    // the later parts are then not run.
    FAIL() << "decoded a damaged code";
  } catch (const BarCodeException& e) {
    EXPECT_STREQ(e.what(), "ChecksumError");
  }
  try {
    // An even grey field has no edges at all. The same reader is used again, so a failed decode
    // must not affect the next one.
    decodeBarCode(reader, *toGrey(cv::Mat(480, 640, CV_8UC1, cv::Scalar(128))));
    FAIL() << "decoded a grey field";
  } catch (const BarCodeException& e) {
    EXPECT_STREQ(e.what(), "No code detected");
  }
  // An image that was never given pixels must also end in the exception and not in a read from a
  // missing buffer; its text is left open.
  EXPECT_THROW(decodeBarCode(reader, ImageGREY()), BarCodeException);
}

TEST(BarCodeDecoding, FormatTableAndHints) {
  const auto& table = barCodeFormatTable();
  const std::vector<std::string> names = {"AZTEC",  "CODABAR", "CODE_39",  "CODE_93",      "CODE_128", "DATA_MATRIX",
                                          "EAN_8",  "EAN_13",  "ITF",      "MAXICODE",     "PDF_417",  "QR_CODE",
                                          "RSS_14", "RSS_EXPANDED", "UPC_A", "UPC_E",      "UPC_EAN_EXTENSION"};
  // This must stop the test on a mismatch, since the loop indexes the table up to the length of
  // the expected list. The order is part of the check, too.
  ASSERT_EQ(table.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(table[i].first, names[i]);

  // A new reader: every format of the table (not Micro QR), try-harder off,
  // global histogram, errors returned, add-ons ignored.
  const BarCodeReader reader;
  const ZXing::DecodeHints& hints = reader.getHints();
  EXPECT_FALSE(hints.tryHarder());
  EXPECT_EQ(hints.binarizer(), ZXing::Binarizer::GlobalHistogram);
  EXPECT_TRUE(hints.returnErrors());
  EXPECT_EQ(hints.eanAddOnSymbol(), ZXing::EanAddOnSymbol::Ignore);
  EXPECT_TRUE(hints.formats().testFlag(ZXing::BarcodeFormat::QRCode));
  // DataBar Expanded is zxing-cpp's name for what the table calls RSS_EXPANDED.
  EXPECT_TRUE(hints.formats().testFlag(ZXing::BarcodeFormat::DataBarExpanded));
  // An empty format set means every format to zxing-cpp, Micro QR included, so the reader has to
  // list the table's formats explicitly.
  EXPECT_FALSE(hints.formats().testFlag(ZXing::BarcodeFormat::MicroQRCode));
  // The hints a reader is born with do not count as an installation; the first successful call
  // below makes it 1.
  EXPECT_EQ(reader.getInstallCount(), 0u);

  BarCodeReader configured;
  setBarCodeHints(configured, {"QR_CODE", "AZTEC"}, true);
  // Compared as a whole set, so a format left over from the defaults would fail here.
  EXPECT_EQ(configured.getHints().formats(), ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::Aztec);
  EXPECT_TRUE(configured.getHints().tryHarder());
  EXPECT_EQ(configured.getHints().binarizer(), ZXing::Binarizer::GlobalHistogram);

  // An unknown name (case and blanks count) leaves the reader as it was.
  for (const char* name : {"qr_code", " AZTEC", "MICRO_QR"}) {
    try {
      // A valid name goes first and try-harder differs from the installed value, so a setter that
      // applied its arguments piece by piece before meeting the bad name would be caught below.
      setBarCodeHints(configured, {"EAN_8", name}, false);
      FAIL() << name;
    } catch (const std::out_of_range& e) {
      // The name is quoted exactly as given, which keeps the leading blank of " AZTEC" visible.
      EXPECT_EQ(std::string(e.what()), std::string("Unknown BarcodeFormat: \"") + name + "\"");
    }
    EXPECT_EQ(configured.getHints().formats(), ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::Aztec);
    EXPECT_TRUE(configured.getHints().tryHarder());
    // Still 1 from the successful call: a refused list does not count as an installation.
    EXPECT_EQ(configured.getInstallCount(), 1u);
  }
}
