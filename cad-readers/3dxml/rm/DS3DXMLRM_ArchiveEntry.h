#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "base/DS3DXMLBase_Model.h"
#include "rm/DS3DXMLRM_EntitiesMap.h"
#include "rm/DS3DXMLRM_LinkResolvers.h"
#include "rm/DS3DXMLRM_XmlDriverContext.h"

namespace ferrox::internal {

class DS3DXMLBase_XMLDocument;

// One entry of an archive read apart from the parser's records, so that
// entries can be read side by side. An XML entry is parsed; a
// representation (an XML representation entry, or a binary CGR container
// coded in its skeleton stream) is decoded into records of its own: its
// entities by key, its link resolvers, the entities kept for the map and
// its tessellation. The parser takes the entries in archive order, adding a
// representation's records to its own and reading the other documents
// itself, which gives what reading the entries one after another gives:
// the keys of an entry's entities name the entry, so no two entries
// register under one key.
class DS3DXMLRM_ArchiveEntry {
public:
  enum class Kind {
    Unread,          // neither XML nor a CGR container
    Document,        // XML other than a representation, parsed
    Representation,  // decoded (a container without a skeleton holds nothing)
  };

  // Errors of the XML parse or of the decoding pass out as their exceptions;
  // warnings go to the logger. The bytes are let go once an XML entry is
  // parsed (its document keeps a copy), so that entries read side by side
  // hold one copy each.
  DS3DXMLRM_ArchiveEntry(std::vector<std::uint8_t> bytes, const std::string& name);
  ~DS3DXMLRM_ArchiveEntry();

  Kind GetKind() const noexcept { return myKind; }
  // The parsed document of a Document entry, else null.
  const std::shared_ptr<DS3DXMLBase_XMLDocument>& Document() const noexcept { return myDocument; }

  // Moves a representation's records into the parser's (its tessellation
  // becomes the entry's file root, kept by the model); nothing for the
  // other kinds.
  void MoveInto(DS3DXMLRM_XmlDriverContext::Shared shared, DS3DXMLBase_Model& model);

private:
  void DecodeXml(const DS3DXMLBase_XMLNode& root);
  void DecodeCgr(const std::vector<std::uint8_t>& bytes);

  std::string myName;
  Kind myKind = Kind::Unread;
  std::shared_ptr<DS3DXMLBase_XMLDocument> myDocument;
  DS3DXMLRM_EntitiesMap myEntities;
  DS3DXMLRM_LinkResolvers myResolvers;
  std::vector<boost::intrusive_ptr<Base_HandledObject>> myRegistered;
  boost::intrusive_ptr<Base_HandledObject> myTessellation;
};

}  // namespace ferrox::internal
