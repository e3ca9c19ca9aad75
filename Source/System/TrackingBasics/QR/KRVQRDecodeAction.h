#pragma once

// QRDecodeAction: decodes the grey image under key 0 ("SquareImage") every
// frame into the QRCode under key 1 ("QRCode", created when absent). The
// attribute "BarCodeFlags" lists the formats to read, comma separated (empty:
// every format), "TryHarder" trades speed for accuracy; the action's reader
// keeps its hints and reinstalls them only when one of the two changes.
// An image without a code gives the invalid result and no message; other
// decoding errors a WARNING. The action runs on its pipe's thread only.

#include <memory>
#include <string>

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"
#include "QR/KRVBarCodeReader.h"

namespace KRV {

class ImageGREY;
class QRCode;

class KW_EXPORT QRDecodeAction : public Action {
 public:
  QRDecodeAction();
  ~QRDecodeAction() override;

  /// Does nothing; true.
  bool init(const ActionScope& scope) override;
  /// False, with an ERROR line naming key 0, when there is no grey image of
  /// non-zero size; otherwise the output is rewritten and the result true.
  bool apply(const ActionScope& scope) override;

  const BarCodeReader& getReader() const { return reader_; }

 private:
  bool fetchInputs(DataSet& data);
  void updateReader();

  std::string barCodeFlags_;
  bool tryHarder_ = false;
  // The values the reader's hints were last built from.
  std::string appliedFlags_;
  bool appliedTryHarder_ = false;
  BarCodeReader reader_;
  std::shared_ptr<ImageGREY> image_;
  std::shared_ptr<QRCode> output_;
};

}  // namespace KRV
