/*
 * Turns a 3DXML archive into a model: the entries are decoded in parallel, then merged one by one
 * in archive order on the calling thread. Merging fills the parser's entity map, resolver list and
 * list of registered entities, which Shared hands to the readers. Links are tied only after the
 * last entry, since a target may stand in a later entry than its link. The manifest's root name is
 * also used only then, so the manifest may stand anywhere in the archive. Refused archives give a
 * null model, while an unsupported format or a failed entry throws.
 */
#include "rm/DS3DXMLRM_Parser.h"

#include <exception>
#include <mutex>
#include <utility>
#include <string>
#include <unordered_set>
#include <vector>

#include <boost/filesystem/fstream.hpp>

#include "base/DS3DXMLBase_XMLDocument.h"
#include "rm/DS3DXMLRM_BareDocument.h"
#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_ProgressScope.h"
#include "kit/Base/Base_LoggerCapture.h"
#include "kit/Base/Base_Threads.h"
#include "rm/DS3DXMLRM_ArchiveEntry.h"
#include "rm/DS3DXMLRM_DriverTable.h"
#include "rm/DS3DXMLRM_Warning.h"
#include "schema/DS3DXMLSchema_Model3DXML.h"
#include "schema/DS3DXMLSchema_ProductStructure.h"
#include "tools/NativeTools_ZIPReader.h"
#include "tools/NativeTools_ZIPReadingError.h"

namespace ferrox::internal {

namespace {

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// Why an archive that opened gives no model, at the error level.
void LogRefusal(const Base_UTF16String& path, const std::string& reason) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(Base_Logger::Error)) {
    logger.ForcedLog(Base_Logger::Error,
                     Base_UTF16String("Failed to parse file ") + path + " due to: " + Base_UTF16String(reason),
                     {__FILE__, __func__, __LINE__});
  }
}

// The model file's first product structure, or null.
const DS3DXMLSchema_ProductStructure* FirstProductStructure(const Base_HandledObject* root) {
  // A null root also ends here, because dynamic_cast passes null through.
  const auto* model = dynamic_cast<const DS3DXMLSchema_Model3DXML*>(root);
  if (!model) return nullptr;
  for (const auto& child : model->children) {
    if (const auto* structure = dynamic_cast<const DS3DXMLSchema_ProductStructure*>(child.get())) return structure;
  }
  return nullptr;
}

}  // namespace

DS3DXMLRM_Parser::DS3DXMLRM_Parser() : myModel(std::allocate_shared<DS3DXMLBase_Model>(std::allocator<DS3DXMLBase_Model>())) {}

DS3DXMLRM_Parser::~DS3DXMLRM_Parser() = default;

DS3DXMLRM_XmlDriverContext::Shared DS3DXMLRM_Parser::Shared() { return {myEntities, myResolvers, myRegistered}; }

// The map, the resolvers and the model are filled but not reset here, so a parser serves one
// archive.
std::shared_ptr<DS3DXMLBase_Model> DS3DXMLRM_Parser::Parse(const Base_UTF16String& path) {
  // False means that the file could not be opened, and the result is null without a log message; a
  // file in a wrong format throws instead.
  if (!CheckSupportedFileFormat(path)) return {};
  try {
    myZip = std::make_shared<NativeTools_ZIPReader>(path);
  } catch (const NativeTools_ZIPReadingError& error) {
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (logger.CanAccept(Base_Logger::Error)) {
      logger.ForcedLog(Base_Logger::Error, error.What(), {__FILE__, __func__, __LINE__});
    }
    return {};
  }
  const std::vector<std::string> names = myZip->EnumerateEntries();
  std::vector<std::string> distinct;
  {
    std::unordered_set<std::string> seen;
    for (const std::string& name : names) {
      // The first occurrence of each name is kept in archive order, so reads[i] belongs to
      // distinct[i]. For the names a, b, a there are two reads but three progress steps, and the
      // third step only warns.
      if (seen.insert(name).second) distinct.push_back(name);
    }
  }
  const std::vector<Read> reads = ReadEntries(distinct);
  Base_ProgressScope scope(myStatus, -1);
  scope.SetRange(0, static_cast<double>(names.size()));
  std::unordered_set<std::string> seen;
  std::size_t next = 0;
  for (const std::string& name : names) {
    if (myStatus.WasCanceled()) return {};
    // Equal names give the first entry's bytes; each name is read once.
    if (seen.insert(name).second) {
      // The index advances only at the first occurrence of a name, the same rule that built the
      // distinct list; the two must stay in step.
      const Read& read = reads[next++];
      // The log is replayed before the failure is rethrown, so that the messages of a failing
      // entry are not lost. Because this runs in archive order, the first failing entry decides
      // which exception is thrown, whatever the timing of the threads.
      Base_LoggerCapture::Replay(read.log);
      if (read.failure) std::rethrow_exception(read.failure);
      if (!read.entry) return {};  // cancelled before it was read
      Take(*read.entry, name);
    } else {
      DS3DXMLRM_Warn("3DXML: the archive holds more than one entry named " + Quoted(name) + "; the first is read.");
    }
    Base_ProgressScope step(scope, 1);
  }
  myResolvers.Resolve(myEntities);
  // Misses are summed up in one warning that names the first; they do not refuse the archive.
  if (myEntities.MissedLinks() > 0) {
    const DS3DXMLRM_URN& first = myEntities.FirstMissedLink();
    DS3DXMLRM_Warn("3DXML: " + std::to_string(myEntities.MissedLinks()) + " links found nothing (the first: entry " +
                   Quoted(first.file) + ", id " + std::to_string(first.id) + ").");
  }
  // Ownership passes to the model only now that the resolvers have run. The handles are moved, not
  // dropped, so the map's plain pointers stay valid for the root lookup below.
  for (auto& entity : myRegistered) myModel->AddEntity(std::move(entity));
  myRegistered.clear();

  const Base_HandledObject* root = myEntities.FindFileRoot(myRootFileName);
  // Two causes lead here and are told apart in the message: no name came from a manifest, or no
  // entry of that name registered a top entity.
  if (!root) {
    LogRefusal(path, myRootFileName.empty() ? std::string("the archive's manifest names no root file")
                                            : "the root file " + Quoted(myRootFileName) + " named by the manifest was not read");
    return {};
  }
  myModel->SetRoot(root);
  const DS3DXMLSchema_ProductStructure* structure = FirstProductStructure(root);
  if (!structure || !structure->root) {
    LogRefusal(path, "the root file " + Quoted(myRootFileName) + " holds no product structure with a root reference");
    return {};
  }
  return myModel;
}

// Decides by the first two bytes: "PK" is accepted. False is returned only for a file that cannot
// be opened; other content throws, with a fuller message when it is a bare XML document.
bool DS3DXMLRM_Parser::CheckSupportedFileFormat(const Base_UTF16String& path) const {
  boost::filesystem::ifstream file(Base_FileSystemHelper::ToBoostPath(path), std::ios::binary);
  if (!file.is_open()) return false;
  char signature[2] = {0, 0};
  file.read(signature, 2);
  if (signature[0] == 'P' && signature[1] == 'K') return true;
  // What a bare XML document refers to is named from its first bytes.
  constexpr std::size_t kScanned = 16u << 20;
  // The two bytes already taken from the stream are put back in front, and gcount limits them to
  // what was really read. The buffer holds the remainder, so at most 16777216 bytes are scanned in
  // all. For a file shorter than two bytes the stream has already failed, and the second read adds
  // nothing.
  std::string bytes(signature, static_cast<std::size_t>(file.gcount()));
  std::vector<char> rest(kScanned - bytes.size());
  file.read(rest.data(), static_cast<std::streamsize>(rest.size()));
  bytes.append(rest.data(), static_cast<std::size_t>(file.gcount()));
  if (DS3DXMLRM_BareDocument::IsXml(bytes)) {
    throw BaseError_UnexpectedFormat(Base_UTF16String(DS3DXMLRM_BareDocument::Refusal(bytes)));
  }
  throw BaseError_UnexpectedFormat(Base_UTF16String("Unsupported file format"));
}

// The entries on the kit's threads, each read from the archive under one
// lock (the ZIP reader is not shared otherwise) and decoded apart; what a
// read logs is kept for the caller to log in archive order, and an error
// ends only its own entry's read.
std::vector<DS3DXMLRM_Parser::Read> DS3DXMLRM_Parser::ReadEntries(const std::vector<std::string>& names) const {
  // The vector has its full size before the threads start, and each task writes only its own
  // element, so the results need no lock.
  std::vector<Read> reads(names.size());
  std::mutex archive;
  Base_Threads::ForEach(names.size(), [&](std::size_t i) {
    // A read skipped here has neither an entry nor a failure, which Parse takes as cancellation.
    if (myStatus.WasCanceled()) return;
    Base_LoggerCapture capture;
    try {
      std::vector<std::uint8_t> bytes;
      {
        // The lock covers only the access to the archive; decoding happens after its release, so
        // the threads can work side by side.
        const std::lock_guard<std::mutex> lock(archive);
        if (myZip && myZip->DoesExist(names[i])) bytes = myZip->GetEntry(names[i]);
      }
      reads[i].entry = std::make_shared<DS3DXMLRM_ArchiveEntry>(std::move(bytes), names[i]);
    } catch (...) {
      // The exception is stored so that it does not leave the task; Parse rethrows it on the
      // calling thread.
      reads[i].failure = std::current_exception();
    }
    reads[i].log = capture.Take();
  });
  return reads;
}

// Merges one decoded entry into the parser's shared state. That state has no lock, so this must
// not run on several threads at once.
void DS3DXMLRM_Parser::Take(DS3DXMLRM_ArchiveEntry& entry, const std::string& name) {
  switch (entry.GetKind()) {
    case DS3DXMLRM_ArchiveEntry::Kind::Representation:
      entry.MoveInto(Shared(), *myModel);
      break;
    case DS3DXMLRM_ArchiveEntry::Kind::Document:
      ReadDocument(*entry.Document(), name);
      break;
    case DS3DXMLRM_ArchiveEntry::Kind::Unread:
      // A name ending in "/" is a directory in a ZIP archive and is passed over without a warning,
      // as is an empty name.
      if (!(name.empty() || name.back() == '/')) DS3DXMLRM_Warn("3DXML: entry " + Quoted(name) + " is not read.");
      break;
  }
}

// Reads and merges a single entry at once, without the log capture and the check for repeated
// names that Parse makes. A name that is not in the archive is handled as an entry with no bytes.
void DS3DXMLRM_Parser::ParseZipFile(const std::string& name) {
  std::vector<std::uint8_t> bytes;
  if (myZip && myZip->DoesExist(name)) bytes = myZip->GetEntry(name);
  DS3DXMLRM_ArchiveEntry entry(std::move(bytes), name);
  Take(entry, name);
}

void DS3DXMLRM_Parser::ParseXmlFile(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  DS3DXMLRM_ArchiveEntry entry(bytes, name);
  Take(entry, name);
}

void DS3DXMLRM_Parser::ReadDocument(const DS3DXMLBase_XMLDocument& document, const std::string& name) {
  DS3DXMLRM_XmlParserContext context(name, Shared());
  const DS3DXMLBase_XMLNode root = document.GetFirstChild("");
  if (root.IsNull()) return;
  const std::string element = root.Name();
  // The root element's name decides, not the entry's name. A manifest only sets the root file name
  // and makes no entity.
  if (element == "Manifest") {
    ParseManifest(root);
  } else if (element == "Model_3dxml" || element == "Osm") {
    ParseModelXmlFile(root, context);
  } else {
    DS3DXMLRM_Warn("3DXML: entry " + Quoted(name) + " has the root element " + Quoted(element) +
                   ", which is not read.");
  }
}

void DS3DXMLRM_Parser::ParseManifest(const DS3DXMLBase_XMLNode& manifest) {
  const DS3DXMLBase_XMLNode root = manifest.GetFirstChild("Root");
  // A manifest without a "Root" element clears the name, so Parse then refuses the archive unless
  // a later manifest sets it. With several manifests the last one read counts.
  myRootFileName = root.IsNull() ? std::string() : root.Value();
}

void DS3DXMLRM_Parser::ParseModelXmlFile(const DS3DXMLBase_XMLNode& root, DS3DXMLRM_XmlParserContext& context) {
  const auto* driver = DS3DXMLRM_DriverTable<DS3DXMLSchema_BaseEntity>::Find(root.Name());
  if (!driver) {
    context.MakeDriverContext().WarnUnread(root.Name(), std::string());
    return;
  }
  DS3DXMLRM_XmlDriverContext driverContext = context.MakeDriverContext();
  boost::intrusive_ptr<DS3DXMLSchema_BaseEntity> entity = driver->CreateEntity();
  // The entity is filled before it becomes the entry's top entity. The model then takes a handle
  // to it, which keeps it alive once the local one is gone.
  driver->Paste(root, entity, driverContext);
  context.SetFileRoot(*entity);
  myModel->AddEntity(entity);
}

// Unlike ParseZipFile, this does not ask first whether the entry exists; an unknown name is left
// to GetEntry.
std::vector<std::uint8_t> DS3DXMLRM_Parser::OpenInternalZIPFile(const std::string& name) const {
  if (!myZip) return {};
  return myZip->GetEntry(name);
}

bool DS3DXMLRM_Parser::TargetModelHasProductStructureRoot() const {
  // A null model root, or one that is no 3DXML model, gives no structure and therefore false.
  const DS3DXMLSchema_ProductStructure* structure = FirstProductStructure(myModel->Root());
  return structure && structure->root;
}

}  // namespace ferrox::internal
