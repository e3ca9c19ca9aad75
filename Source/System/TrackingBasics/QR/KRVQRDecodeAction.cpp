/*
 * Decodes the bar code in a data set's grey image on each run and stores the result under the
 * second key. A run fetches the image and the output object, reinstalls the reader's hints if the
 * attributes changed, then decodes. Decoding failures end as an invalid result, not as a failed
 * run.
 */
#include "QR/KRVQRDecodeAction.h"

#include <exception>

#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "QR/KRVQRCode.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/TrackingBasics/QR/KRVQRDecodeAction";

// The texts that mean "no code in the image" rather than a damaged code.
bool meansNoCode(const std::string& text) {
  // Matched as substrings; the second text is the one decodeBarCode throws when it finds nothing.
  return text.find("Could not find three finder patterns") != std::string::npos ||
         text.find("No code detected") != std::string::npos;
}

}  // namespace

QRDecodeAction::QRDecodeAction() {
  initKey(0, "SquareImage", "Image to use (GREY) (in)", KeyIn, "");
  initKey(1, "QRCode", "QRCode to save data to (inout)", KeyIn, "");
  getAttributes().addPointerAttribute<std::string>(
      "BarCodeFlags", &barCodeFlags_,
      "Bar Codes to be included by comma separated:AZTEC,CODABAR,CODE_39,CODE_93,CODE_128,DATA_MATRIX,EAN_8,"
      "EAN_13,ITF,MAXICODE,PDF_417,QR_CODE,RSS_14,RSS_EXPANDED,UPC_A,UPC_E,UPC_EAN_EXTENSION");
  getAttributes().addPointerAttribute<bool>("TryHarder", &tryHarder_,
                                            "Try very hard to find the codes, sacrificing speed for accuracy");
}

QRDecodeAction::~QRDecodeAction() = default;

bool QRDecodeAction::init(const ActionScope&) { return true; }

bool QRDecodeAction::fetchInputs(DataSet& data) {
  image_ = data.get<ImageGREY>(getKey(0));
  if (!image_) {
    KRV_LOG(LOG_ERROR, kSource, "QRDecodeAction: No valid input image found in dataset: %s\n", getKey(0).c_str());
    return false;
  }
  if (image_->getWidth() == 0 || image_->getHeight() == 0) {
    KRV_LOG(LOG_ERROR, kSource, "QRDecodeAction: Input image has invalid size: %s\n", getKey(0).c_str());
    return false;
  }
  // Fetched last, so a missing or empty image creates no output entry.
  output_ = data.getOrCreate<QRCode>(getKey(1));
  return true;
}

void QRDecodeAction::updateReader() {
  // Spares the parsing and the log line per format on runs with unchanged attributes.
  if (barCodeFlags_ == appliedFlags_ && tryHarder_ == appliedTryHarder_) return;
  setBarCodeHints(reader_, splitString(barCodeFlags_, ","), tryHarder_);
  // Remembered only once installed: a failed install is tried again next run.
  appliedFlags_ = barCodeFlags_;
  appliedTryHarder_ = tryHarder_;
}

bool QRDecodeAction::apply(const ActionScope& scope) {
  if (!scope.dataSet || !fetchInputs(*scope.dataSet)) return false;
  try {
    updateReader();
    *output_ = decodeBarCode(reader_, *image_);
  } catch (const BarCodeException& e) {
    // An image without a code is an ordinary outcome and is not logged.
    if (!meansNoCode(e.what())) KRV_LOG(LOG_WARNING, kSource, "ZXING Error:%s\n", e.what());
    *output_ = QRCode();
  } catch (const std::exception& e) {
    // An unknown name in the flags arrives here as std::out_of_range, on every run until the
    // attribute is corrected.
    KRV_LOG(LOG_WARNING, kSource, "QRDecodeAction::apply: %s\n", e.what());
    *output_ = QRCode();
  }
  // True even when decoding failed, so readers of the output must check isValid.
  return true;
}

}  // namespace KRV
