#include "kit/Exchange/STEP_Writer.h"

#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_Writer.hxx>
#include <StepData_StepModel.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>

#include <boost/filesystem.hpp>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Exchange/Exchange_TemporaryFolder.h"
#include "kit/Exchange/Exchange_TranslationLock.h"
#include "kit/Exchange/Exchange_XCAFWriterBridge.h"
#include "kit/Exchange/STEP_FacetedRecords.h"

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

void STEP_Writer::Write(const ModelData_Model& model, const std::string& path) {
  // Documents and translators share process-wide state (Exchange_TranslationLock).
  std::lock_guard<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
  Base_Helper::InitStatic();
  const Document document;
  // Faceted shells reach the translator as stand-ins and the file as
  // records of their own (STEP_FacetedRecords): the translator spends
  // about 0.25 ms and 24 kB on each planar face it is given.
  STEP_FacetedRecords deferred;
  if (Exchange_XCAFWriterBridge::FillBReps(model, document.Get(), &deferred) == 0) {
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
