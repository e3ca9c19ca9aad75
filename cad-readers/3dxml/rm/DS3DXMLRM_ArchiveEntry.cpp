/*
 * Decodes one archive entry into records that belong to the entry alone and later hands them to
 * the parser's. The constructor picks the way by the leading bytes: XML is parsed and then either
 * decoded or kept as a document, a CGR container has its skeleton decoded, and other content stays
 * Unread. Both decoders fill the same members, which MoveInto passes on in one go.
 */
#include "rm/DS3DXMLRM_ArchiveEntry.h"

#include <cstring>
#include <utility>

#include "base/DS3DXMLBase_XMLDocument.h"
#include "cgr/CATRM_CGRDriverContext.h"
#include "cgr/CATRM_UVRParser.h"
#include "cgr/CATRM_UVRSource.h"
#include "kit/Base/Base_ByteView.h"
#include "rm/DS3DXMLRM_SkeletonExtractor.h"
#include "rm/DS3DXMLRM_TessellationReader.h"
#include "rm/DS3DXMLRM_XmlParserContext.h"

namespace ferrox::internal {

namespace {

// The size is tested first so that memcmp does not read past the end of a short entry.
bool StartsWith(const std::vector<std::uint8_t>& bytes, const char* prefix) {
  const std::size_t size = std::strlen(prefix);
  return bytes.size() >= size && std::memcmp(bytes.data(), prefix, size) == 0;
}

}  // namespace

DS3DXMLRM_ArchiveEntry::DS3DXMLRM_ArchiveEntry(std::vector<std::uint8_t> bytes, const std::string& name)
    : myName(name) {
  // The prefix must stand at the very first byte; even a leading blank leaves the entry Unread.
  if (StartsWith(bytes, "<?xml") || StartsWith(bytes, "<Osm") || StartsWith(bytes, "<Model_3dxml")) {
    auto document = std::make_shared<DS3DXMLBase_XMLDocument>(bytes, myName);
    // Swapping with an empty vector gives the memory back at once, which clear() need not do.
    std::vector<std::uint8_t>().swap(bytes);
    const DS3DXMLBase_XMLNode root = document->GetFirstChild("");
    if (!root.IsNull() && root.Name() == "XMLRepresentation") {
      DecodeXml(root);
    } else {
      myKind = Kind::Document;
      myDocument = std::move(document);
    }
  } else if (StartsWith(bytes, "V5_CFV3")) {
    DecodeCgr(bytes);
  }
}

DS3DXMLRM_ArchiveEntry::~DS3DXMLRM_ArchiveEntry() = default;

// The entry's tessellation tree becomes its file root, which the
// representation references naming the entry link to.
void DS3DXMLRM_ArchiveEntry::DecodeXml(const DS3DXMLBase_XMLNode& root) {
  myKind = Kind::Representation;
  // The context is given the entry's own members to fill, so decoding does not touch the parser's
  // records.
  DS3DXMLRM_XmlParserContext context(myName, {myEntities, myResolvers, myRegistered});
  DS3DXMLRM_XmlDriverContext driverContext = context.MakeDriverContext();
  boost::intrusive_ptr<CATCGRSchema_Representation> tessellation = DS3DXMLRM_TessellationReader::Read(root, driverContext);
  // Must come before the move below, which leaves the local pointer null.
  context.SetFileRoot(*tessellation);
  myTessellation = std::move(tessellation);
}

// The representation coded in the container's skeleton stream (stream kind
// 3). A container that is not valid or has no skeleton adds nothing,
// silently; an error while decoding the skeleton passes out. The recursive
// record reading bounds its own depth.
void DS3DXMLRM_ArchiveEntry::DecodeCgr(const std::vector<std::uint8_t>& bytes) {
  myKind = Kind::Representation;
  const std::vector<std::uint8_t> skeleton =
      DS3DXMLRM_SkeletonExtractor::Extract(Base_ByteView(bytes.data(), bytes.size()));
  // The kind is set already, so an entry without a skeleton is still a Representation, with
  // nothing to move.
  if (skeleton.empty()) return;
  CATRM_UVRSource source(skeleton.data(), skeleton.size());
  CATRM_CGRDriverContext driverContext(3, 1101910);
  boost::intrusive_ptr<CATCGRSchema_Representation> representation;
  CATRM_UVRParser::Paste(source, representation, driverContext);
  if (!representation) return;
  myEntities.AddFileRootEntity(myName, *representation);
  myTessellation = std::move(representation);
}

void DS3DXMLRM_ArchiveEntry::MoveInto(DS3DXMLRM_XmlDriverContext::Shared shared, DS3DXMLBase_Model& model) {
  if (myKind != Kind::Representation) return;
  shared.Map.AddAll(myEntities);
  shared.Resolvers.Append(std::move(myResolvers));
  // The moved-from pointers left behind are null; the clear drops them.
  for (auto& entity : myRegistered) shared.Registered.push_back(std::move(entity));
  myRegistered.clear();
  if (myTessellation) model.AddEntity(std::move(myTessellation));
}

}  // namespace ferrox::internal
