#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "base/INVBase_AssemblyModel.h"
#include "base/INVBase_ExternalReferencesRepository.h"
#include "base/INVBase_PartModel.h"
#include "kit/Base/Base_AnalyticsEventToken.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Base/Base_UTF16StringHash.h"
#include "kit/Exchange/Base_ReaderSharedData.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_SingleElementTarget.h"
#include "kit/ModelG/ModelG_ModelBuilder.h"
#include "INVModelG_PartReadAhead.h"
#include "schema/INVSchema_UFRxAssembly.h"

namespace ferrox::internal {

// Makes the kit elements of an assembly's records and links them through
// the model builder: the root assembly named after the file it was read
// from, an instance per occurrence with its placement, an assembly or a part
// per referenced document. A part document is parsed when its element is
// made; makePart gives the part its representation over the parsed document
// (the B-rep read when the kit asks for it). A document that cannot be found
// or read is filed against the instance that refers to it. On more than one
// of the kit's threads, the part documents that a document places are
// parsed ahead, side by side, once ReadAhead names it
// (INVModelG_PartReadAhead); each part is still made with its document's
// outcome and log lines at its place in the walk.
class INVModelG_ProductStructureConverter {
public:
  using Target = boost::intrusive_ptr<ModelData_SingleElementTarget>;
  using PartRepresentationMaker = std::function<void(ModelData_Part&, const std::shared_ptr<INVBase_PartModel>&)>;

  // readAhead: the part documents read ahead so far (the root document's
  // perhaps, while it was parsed), or none: the converter makes its own.
  // translationFactor scales the placements' translations (1 keeps the
  // document's centimetres, which the kit's final import step converts).
  INVModelG_ProductStructureConverter(std::shared_ptr<INVBase_AssemblyModel> document, const ModelData_Model& model,
                                      double translationFactor, std::shared_ptr<Base_ReaderSharedData> sharedData,
                                      INVBase_ExternalReferencesRepository& repository,
                                      const Base_ProgressStatus& status, PartRepresentationMaker makePart = {},
                                      std::shared_ptr<INVModelG_PartReadAhead> readAhead = nullptr);

  void SetAnalyticsToken(const Base_AnalyticsEventToken* token) noexcept { myToken = token; }

  Target Map(const INVSchema_UFRxAssembly& assembly);
  Target Map(const INVSchema_UFRxInstance& instance);
  Target Map(const INVSchema_Node& node);
  Target ConvertPart(const INVSchema_Node& node);
  void SetTransform(const INVSchema_UFRxInstance& instance, const boost::intrusive_ptr<ModelData_ElementTarget>& element);
  // Starts reading the part documents that the assembly's instances place
  // (those that are regular files), with the current document's paths.
  void ReadAhead(const INVSchema_UFRxAssembly& assembly);

  void VisitEnter(const INVSchema_UFRxAssembly& assembly, const Target& element, bool created);
  void VisitEnter(const INVSchema_UFRxInstance& instance, const Target& element, bool created);
  void VisitEnter(const INVSchema_Node& node, const Target& element, bool created);
  void VisitLeave(const INVSchema_UFRxAssembly& assembly, const Target& element);
  void VisitLeave(const INVSchema_UFRxInstance& instance, const Target& element);
  void VisitLeave(const INVSchema_Node& node, const Target& element);

  // The document whose records are visited: its path and folder.
  void PushDocument(const Base_UTF16String& path, const Base_UTF16String& directory);
  void PopDocument();
  std::size_t DocumentDepth() const noexcept { return myPaths.size(); }
  Base_UTF16String CurrentPath(const INVSchema_Node& node) const;
  // Why the document at the path cannot be read as a regular file, or empty
  // when it can: looked at once per path in a conversion, which meets a
  // document once per occurrence.
  const std::string& RegularFileFailure(const Base_UTF16String& path);

private:
  std::shared_ptr<INVBase_AssemblyModel> myDocument;
  double myTranslationFactor;
  std::vector<Base_UTF16String> myPaths;
  std::vector<Base_UTF16String> myDirectories;
  const Base_AnalyticsEventToken* myToken = nullptr;
  ModelG_ModelBuilder myBuilder;
  std::shared_ptr<Base_ReaderSharedData> mySharedData;
  INVBase_ExternalReferencesRepository& myRepository;
  const Base_ProgressStatus& myStatus;
  PartRepresentationMaker myMakePart;
  std::unordered_map<Base_UTF16String, std::string, Base_UTF16StringHash> myFailures;
  std::shared_ptr<INVModelG_PartReadAhead> myReadAhead;

  std::unique_ptr<INVBase_BaseModel> ParsePart(const Base_UTF16String& path);
};

}  // namespace ferrox::internal
