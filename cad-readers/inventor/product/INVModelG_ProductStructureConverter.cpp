/*
 * Turns assembly records into model elements through a builder: Map makes the element for a
 * record, and VisitEnter and VisitLeave bracket the walk through it. Referenced paths are resolved
 * against the top of a stack of document paths and folders, so a pushed document must be popped
 * before its referrer's next record is handled. A part's document comes from a read-ahead helper
 * or is parsed on the walk's thread, then goes to the part maker. The check for a regular file is
 * cached by path, so read-ahead, conversion and the recording of missing references agree on it.
 */
#include "INVModelG_ProductStructureConverter.h"

#include <gp_Trsf.hxx>

#include "INVModelG_Helper.h"
#include "kit/Algo/Algo_Transform.h"
#include "kit/Base/Base_AnalyticsCollector.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_ProgressScope.h"
#include "kit/Base/Base_Threads.h"
#include "rm/INVRM_PartParser.h"

namespace ferrox::internal {

// The document must not be null, as its path is read here. Without a readAhead from the caller one
// is made with a helper fewer than the kit's thread count, since the walk's thread parses as well.
INVModelG_ProductStructureConverter::INVModelG_ProductStructureConverter(
    std::shared_ptr<INVBase_AssemblyModel> document, const ModelData_Model& model, double translationFactor,
    std::shared_ptr<Base_ReaderSharedData> sharedData, INVBase_ExternalReferencesRepository& repository,
    const Base_ProgressStatus& status, PartRepresentationMaker makePart,
    std::shared_ptr<INVModelG_PartReadAhead> readAhead)
    : myDocument(std::move(document)),
      myTranslationFactor(translationFactor),
      myBuilder(model),
      mySharedData(std::move(sharedData)),
      myRepository(repository),
      myStatus(status),
      myMakePart(std::move(makePart)),
      myReadAhead(readAhead ? std::move(readAhead)
                            : std::make_shared<INVModelG_PartReadAhead>(Base_Threads::Count() - 1, status)) {
  // The root document is the bottom entry of the stack, which lets CurrentPath and ReadAhead work
  // right after construction.
  PushDocument(myDocument->Path, myDocument->Root ? myDocument->Root->Directory : Base_UTF16String());
}

void INVModelG_ProductStructureConverter::PushDocument(const Base_UTF16String& path,
                                                       const Base_UTF16String& directory) {
  myPaths.push_back(path);
  myDirectories.push_back(directory);
}

// Must match an earlier PushDocument: taking off the constructor's entry would leave CurrentPath
// reading the back of empty vectors.
void INVModelG_ProductStructureConverter::PopDocument() {
  myPaths.pop_back();
  myDirectories.pop_back();
}

Base_UTF16String INVModelG_ProductStructureConverter::CurrentPath(const INVSchema_Node& node) const {
  return INVModelG_Helper::GetCurrentPath(node, myPaths.back(), myDirectories.back());
}

// Asks the file system once for a path and keeps the answer; an empty text means a regular file. A
// file that appears or vanishes later in the walk goes unnoticed.
const std::string& INVModelG_ProductStructureConverter::RegularFileFailure(const Base_UTF16String& path) {
  const auto found = myFailures.find(path);
  if (found != myFailures.end()) return found->second;
  return myFailures.emplace(path, Base_FileSystemHelper::RegularFileFailure(path)).first->second;
}

// The name comes from the file of the document the converter was made with, not from the record.
INVModelG_ProductStructureConverter::Target INVModelG_ProductStructureConverter::Map(const INVSchema_UFRxAssembly&) {
  return myBuilder.CreateAssembly(Base_Helper::FileName(myDocument->Path));
}

INVModelG_ProductStructureConverter::Target INVModelG_ProductStructureConverter::Map(
    const INVSchema_UFRxInstance& instance) {
  Target element = myBuilder.CreateInstance(Base_UTF16String(instance.Name));
  SetTransform(instance, element);
  return element;
}

// A sub-assembly gets just its element here, and its document is not opened; a part's document is
// obtained and converted before this returns.
INVModelG_ProductStructureConverter::Target INVModelG_ProductStructureConverter::Map(const INVSchema_Node& node) {
  const Base_UTF16String path = CurrentPath(node);
  if (myToken && Base_FileSystemHelper::FileExists(path)) {
    Base_AnalyticsCollector::GlobalInstance().AddFileSize(*myToken, path);
  }
  if (INVModelG_Helper::IsAssembly(node)) return myBuilder.CreateAssembly(node.Name);
  return ConvertPart(node);
}

namespace {

void NotRead(const Base_UTF16String& path, const Base_UTF16String& reason) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  // Asked first so that the message is not put together when warnings are turned off.
  if (logger.CanAccept(Base_Logger::Warning)) {
    logger.ForcedLog(Base_Logger::Warning,
                     Base_UTF16String("Inventor: part ") + path + Base_UTF16String(" not read: ") + reason,
                     {__FILE__, __func__, __LINE__});
  }
}

}  // namespace

INVModelG_ProductStructureConverter::Target INVModelG_ProductStructureConverter::ConvertPart(
    const INVSchema_Node& node) {
  // Made before the document is opened, so that a part that is missing or fails to parse still has
  // its place in the structure.
  Target element = myBuilder.CreatePart(node.Name);
  const Base_UTF16String path = CurrentPath(node);
  std::shared_ptr<INVBase_PartModel> document;
  // A part that is there but cannot be read is reported with its reason
  // (it is not missing); the rest converts. Base_Exception is named as well
  // should a kit exception ever stop deriving from std::exception.
  try {
    if (RegularFileFailure(path).empty()) {
      std::unique_ptr<INVBase_BaseModel> parsed = ParsePart(path);
      if (auto* part = dynamic_cast<INVBase_PartModel*>(parsed.get())) {
        // Ownership passes from the base pointer to the shared part pointer. A document of another
        // type stays with parsed and is destroyed at the end of the block, and the part gets no
        // representation.
        parsed.release();
        document.reset(part);
      }
    }
  } catch (const Base_Exception& error) {
    NotRead(path, error.What());
  } catch (const std::exception& error) {
    NotRead(path, Base_UTF16String(error.what()));
  }
  if (document && myMakePart) {
    ModelData_Part part(element->SceneGraphElement());
    myMakePart(part, document);
  }
  return element;
}

// An outcome can be taken once, so a second call for the same path parses the document again.
// Exceptions from parsing leave this method either way and are turned into a warning by
// ConvertPart.
std::unique_ptr<INVBase_BaseModel> INVModelG_ProductStructureConverter::ParsePart(const Base_UTF16String& path) {
  INVModelG_PartReadAhead::Outcome outcome;
  // Under a cancelled status the document is parsed here, as cancelled.
  if (!myReadAhead->Take(path, outcome) || myStatus.WasCanceled()) return INVRM_PartParser::Parse(path, myStatus);
  // The parser's scope on the walk's status: the same progress.
  const Base_ProgressScope scope(myStatus, -1);
  // Replayed before the rethrow, so that lines logged ahead of a failure come before the warning
  // about it.
  Base_LoggerCapture::Replay(outcome.log);
  if (outcome.failure) std::rethrow_exception(outcome.failure);
  return std::move(outcome.document);
}

// Resolves paths against the top of the stack, so the assembly's own document must be the one
// pushed last. Files that are not regular are left out of the queue.
void INVModelG_ProductStructureConverter::ReadAhead(const INVSchema_UFRxAssembly& assembly) {
  myReadAhead->Add(INVModelG_PartReadAhead::PartPaths(
      assembly, myPaths.back(), myDirectories.back(),
      [this](const Base_UTF16String& path) { return RegularFileFailure(path).empty(); }));
}

void INVModelG_ProductStructureConverter::SetTransform(const INVSchema_UFRxInstance& instance,
                                                       const boost::intrusive_ptr<ModelData_ElementTarget>& element) {
  if (!instance.Placement) return;
  const Base_Array2D<double>& m = instance.Placement->Matrix;
  // Three rows of four values are needed, the last column being the translation; further rows or
  // columns are ignored.
  if (m.Rows() < 3 || m.Columns() < 4) return;
  gp_Trsf trsf;
  try {
    trsf.SetValues(m(0, 0), m(0, 1), m(0, 2), m(0, 3), m(1, 0), m(1, 1), m(1, 2), m(1, 3), m(2, 0), m(2, 1), m(2, 2),
                   m(2, 3));
  } catch (const Standard_Failure&) {
    return;  // no rotation (a singular or shearing matrix): left unplaced
  }
  // Lengths alone are converted, as the rotation has no unit: with a factor of 10 a translation of
  // (1, 2, 0) becomes (10, 20, 0).
  trsf.SetTranslationPart(trsf.TranslationPart() * myTranslationFactor);
  const ModelData_Transformation transformation(trsf);
  if (Algo_Transform::IsIdentity(transformation)) return;
  myBuilder.SetTransformation(element, trsf);
}

void INVModelG_ProductStructureConverter::VisitEnter(const INVSchema_UFRxAssembly&, const Target& element,
                                                     bool created) {
  myBuilder.VisitEnter(element, created);
}

void INVModelG_ProductStructureConverter::VisitEnter(const INVSchema_UFRxInstance&, const Target& element,
                                                     bool created) {
  // Registered before the instance's node is entered, because entering the node may record a
  // missing reference.
  myRepository.RegisterParentSGEForMissingExtRefs(element->SceneGraphElement());
  myBuilder.VisitEnter(element, created);
}

void INVModelG_ProductStructureConverter::VisitEnter(const INVSchema_Node& node, const Target& element,
                                                     bool created) {
  // Gives the same path as Map did for this node as long as the referring document is still on top
  // of the stack.
  const Base_UTF16String path = CurrentPath(node);
  // A document that is not a regular file (a named pipe, a device, a folder)
  // is never opened: it is missing like one that is not there.
  if (!RegularFileFailure(path).empty()) myRepository.RecordMissingReference(path);
  myBuilder.VisitEnter(element, created);
}

void INVModelG_ProductStructureConverter::VisitLeave(const INVSchema_UFRxAssembly&, const Target&) {
  myBuilder.VisitLeave();
}

void INVModelG_ProductStructureConverter::VisitLeave(const INVSchema_UFRxInstance&, const Target&) {
  // Closes the span opened by the registration in VisitEnter: a path recorded by the node in
  // between is flushed here, not when the node is left.
  myRepository.FlushRecordedMissingExtRefs();
  myBuilder.VisitLeave();
}

void INVModelG_ProductStructureConverter::VisitLeave(const INVSchema_Node&, const Target&) { myBuilder.VisitLeave(); }

}  // namespace ferrox::internal
