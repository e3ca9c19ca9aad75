#pragma once

#include <istream>
#include <memory>

#include "kit/Base/Base_AnalyticsEventToken.h"
#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/Exchange/Base_ReaderSharedData.h"
#include "kit/Exchange/Base_StreamProviderFactory.h"
#include "kit/ModelData/ModelData_BIMModel.h"
#include "kit/ModelData/ModelData_Model.h"

namespace ferrox {

// The implementation behind a public reader: ReadFile parses, Transfer fills
// a model. The front end (Base_Reader) holds it, gives it the progress
// status and the document name, and finishes each transfer
// (ModelG_ReaderHelper::FinalizeImport).
class FERROX_EXPORT Base_Reader_Private {
public:
  virtual ~Base_Reader_Private();

  virtual bool ReadFile(const Base_UTF16String& path) = 0;
  // Reading from a stream; readers that cannot answer false.
  virtual bool ReadFile(std::istream& stream, const Base_UTF16String& name);
  // Reading the document at the path, and those it refers to, from the
  // factory's streams; readers that cannot answer false.
  virtual bool ReadFile(const std::shared_ptr<Base_StreamProviderFactory>& factory, const Base_UTF16String& path);
  virtual bool Transfer(ModelData_Model& model) = 0;
  // Transfer into a building model; readers that cannot answer false.
  virtual bool Transfer(ModelData_BIMModel& model);
  // The share of the progress range that reading takes (the rest is the
  // transfer's).
  virtual double GetReadPhaseScale() const;
  // The representation kinds the reader gives (ModelData_RepresentationMask).
  virtual unsigned GetRepresentations() const;
  // Whether the content of different elements of a model it transferred
  // may be fed on several threads at once (its providers share no state);
  // false unless the reader says so.
  virtual bool FeedsElementsConcurrently() const;

  Base_ProgressStatus& ProgressStatus() noexcept { return myStatus; }
  const Base_UTF16String& DocumentName() const noexcept { return myDocumentName; }
  // The length in millimetres of the unit the caller asked for when ReadFile
  // was called: a reader that reads in millimetres divides by it.
  double RequestedUnitFactor() const noexcept { return myUnitFactor; }
  void SetRequestedUnitFactor(double factor) noexcept { myUnitFactor = factor; }
  void SetDocumentName(const Base_UTF16String& name) { myDocumentName = name; }
  // The data kept for the whole read (the missing-reference record), shared
  // with the conversion and with the implementation a module front end
  // forwards to.
  const std::shared_ptr<Base_ReaderSharedData>& SharedData() const noexcept { return mySharedData; }
  void SetSharedData(std::shared_ptr<Base_ReaderSharedData> data) noexcept { mySharedData = std::move(data); }
  // The reader's event for Base_AnalyticsCollector, one per reader.
  const Base_AnalyticsEventToken& AnalyticsToken() const noexcept { return myAnalyticsToken; }

  // Logs, as an error, that the file at the path could not be parsed and why.
  static void LogParseFailure(const Base_UTF16String& path, const Base_UTF16String& reason);

private:
  Base_ProgressStatus myStatus;
  Base_UTF16String myDocumentName;
  Base_AnalyticsEventToken myAnalyticsToken;
  std::shared_ptr<Base_ReaderSharedData> mySharedData = std::make_shared<Base_ReaderSharedData>();
  double myUnitFactor = 1.0;
};

}  // namespace ferrox
