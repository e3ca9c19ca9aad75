#include "kit/STEP/STEP_WriterImpl.h"

#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_Writer.hxx>
#include <StepData_StepModel.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>

#include <boost/filesystem.hpp>

#include "kit/Base/Base_Exception.h"
#include "kit/Exchange/Exchange_TemporaryFolder.h"
#include "kit/Exchange/Exchange_TranslationLock.h"
#include "kit/Exchange/Exchange_XCAFWriterBridge.h"
#include "kit/STEP/STEP_FacetedRecords.h"
#include "kit/STEP/STEP_TranslatorSetup.h"

namespace ferrox {

namespace {

// An XCAF document, closed when it goes.
class Document {
public:
  Document() { XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", myDocument); }
  ~Document() { myDocument->Close(); }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  const Handle(TDocStd_Document)& Get() const noexcept { return myDocument; }

private:
  Handle(TDocStd_Document) myDocument;
};

}  // namespace

void STEP_WriterImpl::Write(const ModelData_Model& model, const std::string& path) {
  STEP_TranslatorSetup::Init();
  // Documents and translators share process-wide state (Exchange_TranslationLock).
  std::lock_guard<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
  const Document document;
  // Faceted shells reach the translator as stand-ins and the file as
  // records of their own (STEP_FacetedRecords): the translator spends
  // about 0.25 ms and 24 kB on each planar face it is given.
  STEP_FacetedRecords deferred;
  const auto defer = [&deferred](Exchange_FacetedShell::Facets facets) { return deferred.Defer(std::move(facets)); };
  if (Exchange_XCAFWriterBridge::FillBReps(model, document.Get(), defer) == 0) {
    throw Base_Exception("nothing to write: the model holds no shape");
  }
  STEPCAFControl_Writer writer;
  writer.SetColorMode(true);
  writer.SetNameMode(true);
  if (!writer.Transfer(document.Get(), STEPControl_AsIs)) {
    throw Base_Exception("the STEP translation failed");
  }
  Exchange_TemporaryFolder folder(path);
  if (deferred.Empty()) {
    if (writer.Write(folder.Path().c_str()) != IFSelect_RetDone) {
      throw Base_Exception("the STEP writer failed");
    }
  } else {
    // The translator's file, beside the target in the private folder, is
    // rewritten into the target and removed before the folder is committed.
    const std::string translated =
        boost::filesystem::path(folder.Path()).parent_path().append(".translated.step").native();
    if (writer.Write(translated.c_str()) != IFSelect_RetDone) {
      throw Base_Exception("the STEP writer failed");
    }
    deferred.Splice(writer.ChangeWriter().Model(), translated, folder.Path());
    boost::filesystem::remove(translated);
  }
  folder.Commit();
}

}  // namespace ferrox
