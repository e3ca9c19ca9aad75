#include "kit/Exchange/STEP_Writer.h"

#include <STEPCAFControl_Writer.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Exchange/Exchange_TemporaryFolder.h"
#include "kit/Exchange/Exchange_TranslationLock.h"
#include "kit/Exchange/Exchange_XCAFWriterBridge.h"

namespace ferrox {

void STEP_Writer::Write(const ModelData_Model& model, const std::string& path) {
  // Documents and translators share process-wide state (Exchange_TranslationLock).
  std::lock_guard<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
  Base_Helper::InitStatic();
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  struct Closer {
    Handle(TDocStd_Document) document;
    ~Closer() { document->Close(); }
  } closer{document};
  if (Exchange_XCAFWriterBridge::FillBReps(model, document) == 0) {
    throw Base_Exception("nothing to write: the model holds no shape");
  }
  STEPCAFControl_Writer writer;
  writer.SetColorMode(true);
  writer.SetNameMode(true);
  if (!writer.Transfer(document, STEPControl_AsIs)) {
    throw Base_Exception("the STEP translation failed");
  }
  Exchange_TemporaryFolder folder(path);
  if (writer.Write(folder.Path().c_str()) != IFSelect_RetDone) {
    throw Base_Exception("the STEP writer failed");
  }
  folder.Commit();
}

}  // namespace ferrox
