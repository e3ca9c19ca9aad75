#pragma once

#include <memory>

#include "INVModelG_ProductStructureConverter.h"

namespace ferrox::internal {

// Converts a parsed assembly document into the model's product structure:
// the repository of missing references over the shared data's table, the
// converter (with the analytics token, when given), the visitor around it,
// the root document's parts read ahead (in readAhead, when given, which may
// have begun while the document was parsed), the walk from its root, then
// all three destroyed in reverse order. Exceptions leave as kit exceptions: any other std::exception (a
// sub-assembly's damaged zlib data, for one) is rethrown as
// BaseError_UnexpectedFormat with its text.
class INVModelG_AssemblyTransfer {
public:
  static void Transfer(const std::shared_ptr<INVBase_AssemblyModel>& document, const ModelData_Model& model,
                       double translationFactor, const std::shared_ptr<Base_ReaderSharedData>& sharedData,
                       const Base_ProgressStatus& status, const Base_AnalyticsEventToken* token,
                       INVModelG_ProductStructureConverter::PartRepresentationMaker makePart,
                       std::shared_ptr<INVModelG_PartReadAhead> readAhead = nullptr);
};

}  // namespace ferrox::internal
