#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "base/DS3DXMLBase_Model.h"
#include "base/DS3DXMLBase_XMLNode.h"
#include "kit/Base/Base_LoggerCapture.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Base/Base_UTF16String.h"
#include "rm/DS3DXMLRM_EntitiesMap.h"
#include "rm/DS3DXMLRM_LinkResolvers.h"
#include "rm/DS3DXMLRM_XmlParserContext.h"

namespace ferrox::internal {

class DS3DXMLBase_XMLDocument;
class DS3DXMLRM_ArchiveEntry;
class NativeTools_ZIPReader;

// Reads a 3DXML archive into a parsed model: the signature test, every
// entry in archive order (XML documents by their first bytes and root
// element), the links tied once all are read, and the root picked from the
// manifest. The model is handed over only when the root file's first
// product structure has a resolved root reference.
//
// A file that cannot be opened gives no model and no message; one that is
// not a ZIP archive raises "Unsupported file format"; an archive the ZIP
// reader refuses, or one without a root file holding a product structure
// with a root reference, is logged at level 4 (naming the file and why) and
// gives no model. Damaged entries,
// malformed XML and unsupported versions end the parse with their
// exceptions. Entries, root elements and elements the reader does not know
// are skipped with a warning naming them. One parser runs one Parse.
//
// The entries are read and decoded on the kit's threads (Base_Threads), the
// archive by one at a time, and taken into the model in archive order, with
// their warnings and the first error in archive order: the model, the log
// and the error are those of reading the entries one after another.
class DS3DXMLRM_Parser {
public:
  DS3DXMLRM_Parser();
  ~DS3DXMLRM_Parser();

  Base_ProgressStatus& ProgressStatus() { return myStatus; }

  std::shared_ptr<DS3DXMLBase_Model> Parse(const Base_UTF16String& path);
  bool CheckSupportedFileFormat(const Base_UTF16String& path) const;
  void ParseZipFile(const std::string& name);
  void ParseXmlFile(const std::vector<std::uint8_t>& bytes, const std::string& name);
  void ParseManifest(const DS3DXMLBase_XMLNode& manifest);
  void ParseModelXmlFile(const DS3DXMLBase_XMLNode& root, DS3DXMLRM_XmlParserContext& context);
  std::vector<std::uint8_t> OpenInternalZIPFile(const std::string& name) const;
  bool TargetModelHasProductStructureRoot() const;

private:
  // One entry read apart: what it gave, what it logged, and its error.
  struct Read {
    std::shared_ptr<DS3DXMLRM_ArchiveEntry> entry;
    std::vector<Base_LoggerCapture::Line> log;
    std::exception_ptr failure;
  };

  DS3DXMLRM_XmlDriverContext::Shared Shared();
  std::vector<Read> ReadEntries(const std::vector<std::string>& names) const;
  // Adds what an entry read apart gave to the parser's records.
  void Take(DS3DXMLRM_ArchiveEntry& entry, const std::string& name);
  void ReadDocument(const DS3DXMLBase_XMLDocument& document, const std::string& name);

  Base_ProgressStatus myStatus;
  std::shared_ptr<NativeTools_ZIPReader> myZip;
  DS3DXMLRM_EntitiesMap myEntities;
  std::string myRootFileName;
  DS3DXMLRM_LinkResolvers myResolvers;
  std::shared_ptr<DS3DXMLBase_Model> myModel;
  // Every entity registered by id; handed to the model so that no link can
  // reach an entity its parent dropped.
  std::vector<boost::intrusive_ptr<Base_HandledObject>> myRegistered;
};

}  // namespace ferrox::internal
