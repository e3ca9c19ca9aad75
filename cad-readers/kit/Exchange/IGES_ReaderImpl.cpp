#include "kit/Exchange/IGES_ReaderImpl.h"

#include <IFSelect_ReturnStatus.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Standard_Failure.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"
#include "kit/Base/Base_OCCProgressIndicator.h"
#include "kit/Base/Base_ProgressScope.h"
#include "kit/Exchange/Exchange_TranslationLock.h"
#include "kit/Exchange/Exchange_XCAFReaderBridge.h"

namespace ferrox {

namespace {

void LogParseFailure(const Base_UTF16String& path, const Base_UTF16String& reason) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(Base_Logger::Error)) {
    Base_LoggerMessageBuffer buffer;
    buffer << "Failed to parse file " << path << " due to: " << reason;
    logger.ForcedLog(Base_Logger::Error, buffer.Text(), {__FILE__, __func__, __LINE__});
  }
}

// Why a path cannot be read as a file, or empty when it can.
std::string OpenFailure(const std::string& native) {
  const int descriptor = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return std::strerror(errno);
  }
  struct stat status {};
  const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  ::close(descriptor);
  return regular ? std::string() : std::string("not a regular file");
}

}  // namespace

IGES_ReaderImpl::IGES_ReaderImpl() { Base_Helper::InitStatic(); }

IGES_ReaderImpl::~IGES_ReaderImpl() {
  std::lock_guard<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
  myReader.reset();
}

bool IGES_ReaderImpl::ReadFile(const Base_UTF16String& path) {
  std::lock_guard<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
  myReader.reset();
  const std::string native = Base_FileSystemHelper::ToBoostPath(path).native();
  const std::string failure = OpenFailure(native);
  if (!failure.empty()) {
    LogParseFailure(path, Base_UTF16String(failure));
    return false;
  }
  try {
    auto reader = std::make_unique<IGESCAFControl_Reader>();
    reader->SetColorMode(true);
    reader->SetNameMode(true);
    reader->SetLayerMode(false);
    // OpenCASCADE's parser accepts an empty file as a model of no entities.
    if (reader->ReadFile(native.c_str()) != IFSelect_RetDone || reader->Model().IsNull() ||
        reader->Model()->NbEntities() == 0) {
      LogParseFailure(path, "not an IGES file that can be read");
      return false;
    }
    myReader = std::move(reader);
    myPath = path;
    return true;
  } catch (const Standard_Failure& failure) {
    LogParseFailure(path, Base_UTF16String(failure.GetMessageString()));
    return false;
  }
}

bool IGES_ReaderImpl::Transfer(ModelData_Model& model) {
  if (!myReader) {
    return false;
  }
  std::unique_lock<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
  Handle(TDocStd_Document) document;
  try {
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    // A file whose entities hold no shape transfers an empty model.
    if (myReader->NbRootsForTransfer() > 0) {
      Base_ProgressScope scope(ProgressStatus());
      Handle(Base_OCCProgressIndicator) indicator = new Base_OCCProgressIndicator(scope);
      const bool transferred = myReader->Transfer(document, indicator->Start());
      if (!transferred || ProgressStatus().WasCanceled()) {
        document->Close();
        myReader.reset();
        if (!transferred) {
          LogParseFailure(myPath, "no shape of the file could be transferred");
        }
        return false;
      }
    }
  } catch (const Standard_Failure& failure) {
    if (!document.IsNull()) {
      document->Close();
    }
    myReader.reset();
    throw Base_Exception(Base_UTF16String("IGES transfer failed: ") + failure.GetMessageString());
  }
  // The translator's work is done; the kit's own runs beside other reads.
  myReader.reset();
  translation.unlock();
  auto close = [&document] {
    std::lock_guard<std::recursive_mutex> again(Exchange_TranslationLock::Mutex());
    document->Close();
  };
  try {
    Exchange_XCAFReaderBridge::Fill(document, model, RequestedUnitFactor());
  } catch (...) {
    close();
    throw;
  }
  close();
  return true;
}

}  // namespace ferrox
