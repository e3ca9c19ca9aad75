#include "rm/DS3DXMLRM_Parser.h"

#include <cstring>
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
#include "cgr/CATRM_CGRDriverContext.h"
#include "cgr/CATRM_UVRParser.h"
#include "cgr/CATRM_UVRSource.h"
#include "rm/DS3DXMLRM_DriverTable.h"
#include "rm/DS3DXMLRM_SkeletonExtractor.h"
#include "rm/DS3DXMLRM_TessellationReader.h"
#include "rm/DS3DXMLRM_Warning.h"
#include "schema/DS3DXMLSchema_Model3DXML.h"
#include "schema/DS3DXMLSchema_ProductStructure.h"
#include "tools/NativeTools_ZIPReader.h"
#include "tools/NativeTools_ZIPReadingError.h"

namespace ferrox::internal {

namespace {

bool StartsWith(const std::vector<std::uint8_t>& bytes, const char* prefix) {
  const std::size_t size = std::strlen(prefix);
  return bytes.size() >= size && std::memcmp(bytes.data(), prefix, size) == 0;
}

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

std::shared_ptr<DS3DXMLBase_Model> DS3DXMLRM_Parser::Parse(const Base_UTF16String& path) {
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
  Base_ProgressScope scope(myStatus, -1);
  scope.SetRange(0, static_cast<double>(names.size()));
  std::unordered_set<std::string> seen;
  for (const std::string& name : names) {
    if (myStatus.WasCanceled()) return {};
    // Equal names give the first entry's bytes; each name is read once.
    if (seen.insert(name).second) {
      ParseZipFile(name);
    } else {
      DS3DXMLRM_Warn("3DXML: the archive holds more than one entry named " + Quoted(name) + "; the first is read.");
    }
    Base_ProgressScope step(scope, 1);
  }
  myResolvers.Resolve(myEntities);
  if (myEntities.MissedLinks() > 0) {
    const DS3DXMLRM_URN& first = myEntities.FirstMissedLink();
    DS3DXMLRM_Warn("3DXML: " + std::to_string(myEntities.MissedLinks()) + " links found nothing (the first: entry " +
                   Quoted(first.file) + ", id " + std::to_string(first.id) + ").");
  }
  for (auto& entity : myRegistered) myModel->AddEntity(std::move(entity));
  myRegistered.clear();

  const Base_HandledObject* root = myEntities.FindFileRoot(myRootFileName);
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

bool DS3DXMLRM_Parser::CheckSupportedFileFormat(const Base_UTF16String& path) const {
  boost::filesystem::ifstream file(Base_FileSystemHelper::ToBoostPath(path), std::ios::binary);
  if (!file.is_open()) return false;
  char signature[2] = {0, 0};
  file.read(signature, 2);
  if (signature[0] == 'P' && signature[1] == 'K') return true;
  // What a bare XML document refers to is named from its first bytes.
  constexpr std::size_t kScanned = 16u << 20;
  std::string bytes(signature, static_cast<std::size_t>(file.gcount()));
  std::vector<char> rest(kScanned - bytes.size());
  file.read(rest.data(), static_cast<std::streamsize>(rest.size()));
  bytes.append(rest.data(), static_cast<std::size_t>(file.gcount()));
  if (DS3DXMLRM_BareDocument::IsXml(bytes)) {
    throw BaseError_UnexpectedFormat(Base_UTF16String(DS3DXMLRM_BareDocument::Refusal(bytes)));
  }
  throw BaseError_UnexpectedFormat(Base_UTF16String("Unsupported file format"));
}

void DS3DXMLRM_Parser::ParseZipFile(const std::string& name) {
  std::vector<std::uint8_t> bytes;
  if (myZip && myZip->DoesExist(name)) bytes = myZip->GetEntry(name);
  if (StartsWith(bytes, "<?xml") || StartsWith(bytes, "<Osm") || StartsWith(bytes, "<Model_3dxml")) {
    ParseXmlFile(bytes, name);
  } else if (StartsWith(bytes, "V5_CFV3")) {
    ParseUvrFile(bytes, name);
  } else if (!(name.empty() || name.back() == '/')) {
    DS3DXMLRM_Warn("3DXML: entry " + Quoted(name) + " is not read.");
  }
}

void DS3DXMLRM_Parser::ParseXmlFile(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  const auto document = std::make_shared<DS3DXMLBase_XMLDocument>(bytes, name);
  DS3DXMLRM_XmlParserContext context(name, Shared());
  const DS3DXMLBase_XMLNode root = document->GetFirstChild("");
  if (root.IsNull()) return;
  const std::string element = root.Name();
  if (element == "Manifest") {
    ParseManifest(root);
  } else if (element == "Model_3dxml" || element == "Osm") {
    ParseModelXmlFile(root, context);
  } else if (element == "XMLRepresentation") {
    ParseXmlRepresentationFile(root, context);
  } else {
    DS3DXMLRM_Warn("3DXML: entry " + Quoted(name) + " has the root element " + Quoted(element) +
                   ", which is not read.");
  }
}

// A CGR entry: the representation coded in its container's skeleton stream
// (stream kind 3) becomes the entry's file root, which the model keeps. A
// container that is not valid or has no skeleton adds nothing, silently;
// an error while decoding the skeleton ends the parse. The recursive record
// reading bounds its own depth.
void DS3DXMLRM_Parser::ParseUvrFile(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  const std::vector<std::uint8_t> skeleton =
      DS3DXMLRM_SkeletonExtractor::Extract(Base_ByteView(bytes.data(), bytes.size()));
  if (skeleton.empty()) return;
  CATRM_UVRSource source(skeleton.data(), skeleton.size());
  CATRM_CGRDriverContext driverContext(3, 1101910);
  boost::intrusive_ptr<CATCGRSchema_Representation> representation;
  CATRM_UVRParser::Paste(source, representation, driverContext);
  if (!representation) return;
  myEntities.AddFileRootEntity(name, *representation);
  myModel->AddEntity(std::move(representation));
}

void DS3DXMLRM_Parser::ParseManifest(const DS3DXMLBase_XMLNode& manifest) {
  const DS3DXMLBase_XMLNode root = manifest.GetFirstChild("Root");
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
  driver->Paste(root, entity, driverContext);
  context.SetFileRoot(*entity);
  myModel->AddEntity(entity);
}

// The entry's tessellation tree becomes its file root, which the
// representation references naming the entry link to; the model keeps it.
void DS3DXMLRM_Parser::ParseXmlRepresentationFile(const DS3DXMLBase_XMLNode& root, DS3DXMLRM_XmlParserContext& context) {
  DS3DXMLRM_XmlDriverContext driverContext = context.MakeDriverContext();
  boost::intrusive_ptr<CATCGRSchema_Representation> tessellation =
      DS3DXMLRM_TessellationReader::Read(root, driverContext);
  context.SetFileRoot(*tessellation);
  myModel->AddEntity(std::move(tessellation));
}

std::vector<std::uint8_t> DS3DXMLRM_Parser::OpenInternalZIPFile(const std::string& name) const {
  if (!myZip) return {};
  return myZip->GetEntry(name);
}

bool DS3DXMLRM_Parser::TargetModelHasProductStructureRoot() const {
  const DS3DXMLSchema_ProductStructure* structure = FirstProductStructure(myModel->Root());
  return structure && structure->root;
}

}  // namespace ferrox::internal
