#include "kit/STEP/STEP_ReaderImpl.h"

#include <IFSelect_ReturnStatus.hxx>
#include <IFSelect_WorkLibrary.hxx>
#include <Interface_InterfaceModel.hxx>
#include <Interface_Protocol.hxx>
#include <Message_ProgressRange.hxx>
#include <Standard_Failure.hxx>
#include <StepData_StepModel.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XSControl_WorkSession.hxx>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"
#include "kit/Base/Base_OCCProgressIndicator.h"
#include "kit/Base/Base_ProgressScope.h"
#include "kit/Exchange/Exchange_TranslationLock.h"
#include "kit/STEP/STEP_AssemblyGraph.h"
#include "kit/Exchange/Exchange_XCAFReaderBridge.h"
#include "kit/Exchange/STEP_FileScan.h"
#include "kit/Exchange/STEP_InstanceKinds.h"
#include "kit/STEP/STEP_ModelCheck.h"
#include "kit/STEP/STEP_TranslatorSetup.h"
#include "kit/Exchange/STEP_Syntax.h"

namespace ferrox {

namespace {

// Why the header section would crash OpenCASCADE's reading, or empty: what
// looks like an entity instance ("#4=...", a "#" with a "=" after it in its
// statement) within the header section, which its reader takes for a header
// entity it then cannot make (a null entity added to its model). Only the
// text up to the header's end is looked at.
std::string HeaderFault(const std::string& text) {
  const std::size_t header = text.find("HEADER;");
  if (header == std::string::npos) {
    return {};
  }
  const std::size_t end = std::min(text.find("ENDSEC", header), text.size());
  for (std::size_t at = text.find('#', header); at < end; at = text.find('#', at + 1)) {
    const std::size_t statementEnd = std::min(text.find(';', at), end);
    if (text.find('=', at) < statementEnd) {
      return "an entity instance in the header section";
    }
  }
  return {};
}

}  // namespace

STEP_ReaderImpl::STEP_ReaderImpl() { STEP_TranslatorSetup::Init(); }

STEP_ReaderImpl::~STEP_ReaderImpl() {
  std::lock_guard<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
  myReader.reset();
}

bool STEP_ReaderImpl::ReadFile(const Base_UTF16String& path) { return Read(path, nullptr); }

bool STEP_ReaderImpl::ReadFile(std::istream& stream, const Base_UTF16String& name) { return Read(name, &stream); }

bool STEP_ReaderImpl::Read(const Base_UTF16String& path, std::istream* stream) {
  std::lock_guard<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
  myReader.reset();
  const std::string native = Base_FileSystemHelper::ToBoostPath(path).native();
  if (stream == nullptr) {
    const std::string failure = Base_FileSystemHelper::RegularFileFailure(path);
    if (!failure.empty()) {
      LogParseFailure(path, Base_UTF16String(failure));
      return false;
    }
  }
  // The text is checked first, and the loaded model before anything is
  // transferred: a file by its own stream, a given stream where it can be
  // read back from its start (one that cannot is read into memory first).
  std::istringstream copy;
  if (stream != nullptr && stream->tellg() == std::istream::pos_type(-1)) {
    copy.str(std::string(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>()));
    stream = &copy;
  }
  const std::istream::pos_type start = stream == nullptr ? std::istream::pos_type(0) : stream->tellg();
  std::ifstream file;
  // The text from its start, for each pass over it.
  const auto rewind = [&]() -> std::istream& {
    std::istream& in = stream == nullptr ? static_cast<std::istream&>(file) : *stream;
    if (stream == nullptr) {
      file.close();
      file.clear();
      file.open(native, std::ios::binary);
    } else {
      in.clear();
      in.seekg(start);
    }
    return in;
  };
  // The file's start, which holds the header: its faults and the schema
  // it names.
  std::string header(64 * 1024, '\0');
  {
    std::istream& in = rewind();
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
    header.resize(static_cast<std::size_t>(in.gcount()));
  }
  std::string fault = HeaderFault(header);
  std::unique_ptr<STEP_FileScan> scan;
  if (fault.empty()) {
    scan = std::make_unique<STEP_FileScan>(rewind(), STEP_InstanceKinds::SchemaOfHeader(header));
    fault = scan->Fault();
  }
  if (fault.empty()) {
    fault = scan->SyntaxFault();
  }
  if (!fault.empty()) {
    LogParseFailure(path, Base_UTF16String("not a STEP file that can be read: " + fault));
    return false;
  }
  // The scan's findings, by the instances' numbers (the scan ran: the
  // header had no fault).
  const std::unordered_map<long long, std::string>& schemaBreaks = scan->SchemaBreaks();
  try {
    auto reader = std::make_unique<STEPCAFControl_Reader>();
    reader->SetColorMode(true);
    reader->SetNameMode(true);
    reader->SetLayerMode(false);
    reader->SetPropsMode(false);
    // The reader's session loads the model with its library, as its own
    // reading does, and takes it only once it is checked: the session's
    // checks of a new model follow references as the transfer does.
    const Handle(XSControl_WorkSession) session = reader->ChangeReader().WS();
    // Loose geometry and topology that breaks the schema and that no
    // instance refers to is left out of the text the loading reads: the
    // check below would leave it out of the model as unused, and its
    // loading's failed checks cost time and memory (200,000 of them, 1.5 s
    // and 400 MB).
    std::vector<std::pair<long long, std::string>> leftOutOfText;
    std::string withoutUnused;
    if (!schemaBreaks.empty()) {
      const STEP_ReferenceGraph& references = scan->References();
      std::vector<char> used(references.Size(), 0);
      for (std::size_t at = 0; at < references.First(references.Size()); ++at) used[references.Target(at)] = 1;
      std::unordered_set<long long> unused;
      for (const auto& [id, reason] : schemaBreaks) {
        const long long instance = references.IndexOf(id);
        if (instance >= 0 && used[static_cast<std::size_t>(instance)] == 0 &&
            !references.IsComplex(static_cast<std::size_t>(instance))) {
          unused.insert(id);
        }
      }
      if (!unused.empty()) {
        STEP_ModelCheck::LooseTypes loose(session);
        withoutUnused = STEP_FileScan::WithoutStatements(
            rewind(), unused, [&](const std::string& type) { return !type.empty() && loose(type); }, leftOutOfText);
        if (leftOutOfText.empty()) std::string().swap(withoutUnused);
      }
    }
    std::istringstream unusedLeftOut(std::move(withoutUnused));
    Handle(Interface_InterfaceModel) model;
    const Standard_Integer status =
        !leftOutOfText.empty()
            ? session->WorkLibrary()->ReadStream(native.c_str(), unusedLeftOut, model, session->Protocol())
        : stream == nullptr ? session->WorkLibrary()->ReadFile(native.c_str(), model, session->Protocol())
                            : session->WorkLibrary()->ReadStream(native.c_str(), rewind(), model, session->Protocol());
    if (status != 0 || model.IsNull()) {
      LogParseFailure(path, "not a STEP file that can be read");
      return false;
    }
    std::vector<std::string> mended;
    fault = STEP_ModelCheck::Fault(
        session, model, scan->NonFiniteEntities(), scan->FarPoints(), schemaBreaks, scan->SchemaBreakReasons(), [&](const std::unordered_set<long long>& ids) { return STEP_FileScan::Statements(rewind(), ids); },
        &scan->References(), &mended, &leftOutOfText);
    if (!fault.empty()) {
      LogParseFailure(path, Base_UTF16String("not a STEP file that can be read: " + fault));
      return false;
    }
    // The assembly structure is checked and counted before the transfer
    // expands it.
    const Handle(StepData_StepModel) stepModel = Handle(StepData_StepModel)::DownCast(model);
    // What is skipped so that the transfer reads the rest is named in a
    // warning each.
    const auto warnSkipped = [&path](const std::vector<std::string>& skipped, const char* what) {
      Base_Logger& logger = Base_Logger::GlobalInstance();
      for (const std::string& text : skipped) {
        if (!logger.CanAccept(Base_Logger::Warning)) return;
        Base_LoggerMessageBuffer buffer;
        buffer << "STEP: " << path << ": " << Base_UTF16String(text) << "; that " << what << " is skipped";
        logger.ForcedLog(Base_Logger::Warning, buffer.Text(), {__FILE__, __func__, __LINE__});
      }
    };
    for (const std::string& text : mended) {
      Base_Logger& logger = Base_Logger::GlobalInstance();
      if (!logger.CanAccept(Base_Logger::Warning)) break;
      Base_LoggerMessageBuffer buffer;
      buffer << "STEP: " << path << ": " << Base_UTF16String(text);
      logger.ForcedLog(Base_Logger::Warning, buffer.Text(), {__FILE__, __func__, __LINE__});
    }
    warnSkipped(STEP_AssemblyGraph::SkipCycles(stepModel), "usage");
    warnSkipped(STEP_AssemblyGraph::SkipMismatchedPlacements(stepModel), "placement");
    if (const std::string cycle = STEP_AssemblyGraph::RepresentationCycle(stepModel); !cycle.empty()) {
      LogParseFailure(path, Base_UTF16String("not a STEP file that can be read: " + cycle));
      return false;
    }
    if (const std::string refusal = STEP_AssemblyGraph::Count(stepModel).Refusal(); !refusal.empty()) {
      LogParseFailure(path, Base_UTF16String(refusal));
      return false;
    }
    session->SetModel(model);
    session->SetLoadedFile(native.c_str());
    session->InitTransferReader(4);
    myReader = std::move(reader);
    return true;
  } catch (const Standard_Failure& failure) {
    LogParseFailure(path, Base_UTF16String(failure.GetMessageString()));
    return false;
  }
}

bool STEP_ReaderImpl::Transfer(ModelData_Model& model) {
  if (!myReader) {
    return false;
  }
  std::unique_lock<std::recursive_mutex> translation(Exchange_TranslationLock::Mutex());
  Handle(TDocStd_Document) document;
  try {
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    // A file whose data holds no shape transfers an empty model (the
    // translator itself would answer false for it, as for a failure).
    if (myReader->ChangeReader().NbRootsForTransfer() > 0) {
      Base_ProgressScope scope(ProgressStatus());
      Handle(Base_OCCProgressIndicator) indicator = new Base_OCCProgressIndicator(scope);
      if (!myReader->Transfer(document, indicator->Start()) || ProgressStatus().WasCanceled()) {
        document->Close();
        return false;
      }
    }
  } catch (const Standard_Failure& failure) {
    if (!document.IsNull()) {
      document->Close();
    }
    throw Base_Exception(Base_UTF16String("STEP transfer failed: ") + failure.GetMessageString());
  }
  // The translator's work is done; the kit's own runs beside other reads.
  myReader.reset();
  translation.unlock();
  Exchange_XCAFReaderBridge::FillAndClose(document, model, RequestedUnitFactor());
  return true;
}

}  // namespace ferrox
