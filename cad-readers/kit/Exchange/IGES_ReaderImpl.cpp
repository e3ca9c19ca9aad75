#include "kit/Exchange/IGES_ReaderImpl.h"

#include <IFSelect_ReturnStatus.hxx>
#include <Interface_CheckIterator.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Standard_Failure.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XSControl_WorkSession.hxx>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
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

// Why the file's records are not those of an IGES file in fixed format, or
// empty when they are: lines of 80 columns whose column 73 names the section
// (start, global, directory, parameter, terminate), the sections in that
// order, directory entries of two lines each, and one terminate line at the
// end. OpenCASCADE's own parser of these records reads past its buffers on
// files that break them.
std::string RecordFault(const std::string& native) {
  std::ifstream file(native, std::ios::binary);
  if (!file) {
    return std::strerror(errno);
  }
  const std::string order = "SGDPT";
  std::size_t section = 0;
  std::size_t counts[5] = {};
  char record[83];  // 80 columns, a carriage return, the end of the line
  while (file.getline(record, sizeof record) || file.gcount() > 0) {
    if (file.fail() && !file.eof()) {
      return "a record that is not 80 columns long";  // longer than the buffer
    }
    std::string line(record);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.size() != 80) {
      return "a record that is not 80 columns long";
    }
    const std::size_t kind = order.find(line[72]);
    if (kind == std::string::npos || kind < section || counts[4] > 0) {
      return "records out of their sections' order";
    }
    section = kind;
    ++counts[kind];
  }
  if (counts[2] == 0 || counts[2] % 2 != 0 || counts[3] == 0 || counts[4] != 1) {
    return "sections missing or incomplete";
  }
  return {};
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
  if (const std::string fault = RecordFault(native); !fault.empty()) {
    LogParseFailure(path, Base_UTF16String("not an IGES file that can be read: " + fault));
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
    // OpenCASCADE's transfer follows the entities' references without
    // checking them (a shell naming a face the file lacks crashes it); the
    // reading records such faults as failed checks.
    if (!reader->WS()->ModelCheckList(false).IsEmpty(true)) {
      LogParseFailure(path, "entities of the file that cannot be read");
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
