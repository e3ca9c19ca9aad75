/*
 * Runs one assembly conversion from start to finish on the caller's thread. The converter is given
 * the repository and the visitor the converter, so their order of declaration matters.
 */
#include "INVModelG_AssemblyTransfer.h"

#include "INVModelG_ProductStructureVisitorWithConverter.h"
#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "kit/Base/Base_Exception.h"

namespace ferrox::internal {

void INVModelG_AssemblyTransfer::Transfer(const std::shared_ptr<INVBase_AssemblyModel>& document,
                                          const ModelData_Model& model, double translationFactor,
                                          const std::shared_ptr<Base_ReaderSharedData>& sharedData,
                                          const Base_ProgressStatus& status, const Base_AnalyticsEventToken* token,
                                          INVModelG_ProductStructureConverter::PartRepresentationMaker makePart,
                                          std::shared_ptr<INVModelG_PartReadAhead> readAhead) {
  // A missing document or root converts to nothing, without an error; the converter's constructor
  // dereferences the document.
  if (!document || !document->Root) return;
  try {
    INVBase_ExternalReferencesRepository repository(sharedData ? &sharedData->MissingReferences() : nullptr);
    INVModelG_ProductStructureConverter converter(document, model, translationFactor, sharedData, repository, status,
                                                  std::move(makePart), std::move(readAhead));
    converter.SetAnalyticsToken(token);
    INVModelG_ProductStructureVisitorWithConverter visitor(converter, status);
    // Queued before the walk, so that helpers can already be parsing when it reaches the first
    // part.
    converter.ReadAhead(*document->Root);
    document->Root->Accept(visitor);
  } catch (const Base_Exception&) {
    // This handler has to stay first: the next one would also catch kit exceptions and replace
    // their type.
    throw;
  } catch (const std::exception& error) {
    throw BaseError_UnexpectedFormat(Base_UTF16String(std::string(error.what())));
  }
}

}  // namespace ferrox::internal
