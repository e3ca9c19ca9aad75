#pragma once

#include <memory>
#include <thread>

#include "base/INVBase_BaseModel.h"
#include "base/INVBase_PartModel.h"
#include "kit/Exchange/Base_Reader_Private.h"
#include "kit/Exchange/INV_ReaderParameters.h"
#include "kit/ModelData/ModelData_Part.h"
#include "product/INVModelG_PartReadAhead.h"

namespace ferrox::internal {

// The Inventor reader behind INV_Reader. ReadFile parses a part (".ipt") or
// assembly (".iam") document into the document model the reader keeps.
// Transfer makes one kit part of a part document, named after the document,
// with the part material's appearance and a B-rep representation that the
// provider fills from the ACIS data when the kit first needs it; of an
// assembly it makes the product structure, whose parts are made the same way
// from the documents the assembly refers to (missing ones are filed in the
// reader's missing-reference record).
//
// The shapes come in the unit the caller asked for (the data's centimetres
// scaled). A failed ReadFile drops the document held before, so that it reports
// false and a later Transfer has nothing to convert. Parse failures that
// the reader owns (an unsupported extension, a file that is no compound
// file) are logged and give false; an unsupported release
// passes as BaseError_UnsupportedVersion, and any other error of a damaged
// file passes as a kit exception (BaseError_UnexpectedFormat with its text).
class INVImpl_Reader : public Base_Reader_Private {
public:
  explicit INVImpl_Reader(INV_ReaderParameters parameters = INV_ReaderParameters());
  ~INVImpl_Reader() override;

  bool ReadFile(const Base_UTF16String& path) override;
  bool Transfer(ModelData_Model& model) override;
  double GetReadPhaseScale() const override;
  unsigned GetRepresentations() const override;
  // Each part's B-rep provider reads its own parsed document from its own
  // stream, and the reader gives no property or PMI tables.
  bool FeedsElementsConcurrently() const override { return true; }

  const INV_ReaderParameters& Parameters() const noexcept { return myParameters; }

private:
  INV_ReaderParameters myParameters;
  std::shared_ptr<INVBase_BaseModel> myDocument;
  // From the data's centimetres to the unit the caller asked for.
  double myUnitScale = 1.0;
  // Sets up OpenCASCADE's translators (Base_Helper::InitStatic) while the
  // documents are read and walked, which need none of it; the first kit
  // constructor that does (a part's generator) waits for it.
  std::thread myStaticsAhead;
  // The part documents of the assembly read, read ahead from the moment its
  // references are known (on more than one of the kit's threads), until the
  // first Transfer takes them.
  std::shared_ptr<INVModelG_PartReadAhead> myReadAhead;

  // The appearance and the B-rep representation of a part document.
  void AddPartContent(ModelData_Part& kitPart, const std::shared_ptr<INVBase_PartModel>& part) const;
};

}  // namespace ferrox::internal
