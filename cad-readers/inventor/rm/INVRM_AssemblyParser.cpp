/*
 * Builds an assembly model by joining two sources: the document references, which give the
 * instances, and the placement segment, which gives their matrices by placement id. ParseBody runs
 * the steps and MakeRoot does the join. With a callback the references are read first and MakeRoot
 * runs twice, once without placements for the callback and once with them for the model.
 */
#include "INVRM_AssemblyParser.h"

#include "INVRM_DataExtractor.h"
#include "INVRM_DesignTrackingPropertiesReader.h"
#include "INVRM_INVVersionChecker.h"
#include "INVRM_SegmentReader.h"
#include "INVRM_UFRxDocReader.h"
#include "base/INVBase_AssemblyModel.h"
#include "kit/Base/Base_LoggerCapture.h"
#include "kit/Base/Base_ProgressScope.h"
#include "schema/INVSchema_UFRxAssembly.h"

namespace ferrox::internal {

std::unique_ptr<INVBase_BaseModel> INVRM_AssemblyParser::Parse(const Base_UTF16String& path,
                                                               const Base_ProgressStatus& status,
                                                               const ReferencesRead& referencesRead) {
  Base_ProgressScope scope(status, -1);
  Base_ProgressScope body(scope, 100);
  return ParseBody(path, status, referencesRead);
}

namespace {

// One instance per kept reference, placed by the placements when given.
std::shared_ptr<INVSchema_UFRxAssembly> MakeRoot(INVRM_UFRxDoc& doc, const INVRM_AmRxSegment* placements) {
  auto assembly = std::make_shared<INVSchema_UFRxAssembly>();
  assembly->Directory = doc.Directory;
  for (const INVRM_UFRxDocReference& reference : doc.References) {
    if (reference.NodeId == 0 && reference.Name.empty()) continue;
    boost::intrusive_ptr<INVSchema_Node> node(new INVSchema_Node());
    node->Path = doc.NodePaths[reference.NodeId];
    node->Name = Base_UTF16String(reference.NodeName);
    auto instance = std::make_shared<INVSchema_UFRxInstance>();
    instance->Node = node;
    instance->Name = reference.Name;
    // Placement id 0 means unplaced. An id that the segment lacks also leaves Placement unset, and
    // the instance is still kept.
    if (placements && reference.PlacementId != 0) {
      const auto found = placements->Placements.find(reference.PlacementId);
      if (found != placements->Placements.end()) instance->Placement = found->second;
    }
    assembly->Instances.push_back(std::move(instance));
  }
  return assembly;
}

}  // namespace

std::unique_ptr<INVBase_AssemblyModel> INVRM_AssemblyParser::ParseBody(const Base_UTF16String& path,
                                                                       const Base_ProgressStatus& status,
                                                                       const ReferencesRead& referencesRead) {
  auto extractor = std::make_unique<INVRM_DataExtractor>(path, status);
  auto properties = INVRM_DesignTrackingPropertiesReader::Read(*extractor, status);
  const INVBase_INVVersion release = properties->Release;
  INVRM_INVVersionChecker::Check(release);

  const INVRM_SegmentReader segments(extractor.get(), release);
  std::shared_ptr<INVRM_UFRxDoc> doc;
  std::exception_ptr docFailure;
  std::vector<Base_LoggerCapture::Line> docLog;
  // The early read must not change what the caller observes, so its log lines and its exception
  // are set aside here. If reading the placements then throws, both are discarded, just as when
  // the references would not have been reached yet.
  if (referencesRead) {
    {
      // The inner block ends the capture before the callback and the placement read run.
      Base_LoggerCapture capture;
      try {
        doc = INVRM_UFRxDocReader(release).Read(*extractor, status);
      } catch (...) {
        docFailure = std::current_exception();
      }
      docLog = capture.Take();
    }
    if (doc && !status.WasCanceled()) referencesRead(*MakeRoot(*doc, nullptr));
  }
  std::shared_ptr<INVRM_AmRxSegment> placements = segments.ReadAmRxSegment(status);
  if (referencesRead) {
    // The lines come before the rethrow because they were logged before the failure.
    Base_LoggerCapture::Replay(docLog);
    if (docFailure) std::rethrow_exception(docFailure);
  } else {
    doc = INVRM_UFRxDocReader(release).Read(*extractor, status);
  }

  auto model = std::make_unique<INVBase_AssemblyModel>();
  model->Path = path;
  // Tested before doc is dereferenced; a held failure has already been thrown by now, even on a
  // cancelled parse.
  if (status.WasCanceled()) return nullptr;
  model->Root = MakeRoot(*doc, placements.get());
  return model;
}

}  // namespace ferrox::internal
