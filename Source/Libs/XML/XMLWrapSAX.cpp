/*
 * Stores the attributes of a start tag in two kinds of list and gives the handler interfaces empty
 * default bodies. Both lists send access by index through a private at(), which checks the range;
 * reading by name first runs a linear search for the index and then takes the same route.
 * AttributesImpl holds its records by value, while EncodingAlgorithmAttributesImpl keeps them on
 * the heap and uses them again after clear(), so its live count is separate from its storage.
 */
#include "XML/XMLWrapSAX.h"

#include <stdexcept>

namespace XMLWrap {

namespace {

// Also the end of a failed name lookup: getIndex gives -1, at() passes it here, and the text reads
// "XMLWrap attribute index -1 out of range".
[[noreturn]] void throwIndex(int32_t index) {
  throw std::out_of_range("XMLWrap attribute index " + std::to_string(index) + " out of range");
}

// The caller passes the count because a list may hold more records than are in use; searching all
// stored ones would let spare records of an earlier tag match.
template <typename Records>
int32_t findQName(const Records& records, const std::string& qName, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if ((*records[i]).qName == qName) return static_cast<int32_t>(i);
  return -1;
}

template <typename Records>
int32_t findName(const Records& records, const std::string& uri, const std::string& localName, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if ((*records[i]).uri == uri && (*records[i]).localName == localName) return static_cast<int32_t>(i);
  return -1;
}

// Lets the by-value records of AttributesImpl be searched like the pointer
// records of EncodingAlgorithmAttributesImpl.
template <typename Record>
struct RefView {
  const std::vector<Record>& records;
  std::size_t size() const { return records.size(); }
  const Record* operator[](std::size_t i) const { return &records[i]; }
};

}  // namespace

Locator::~Locator() = default;
Attributes::~Attributes() = default;

// ---- AttributesImpl ----

void AttributesImpl::addAttribute(const std::string& uri, const std::string& localName, const std::string& qName,
                                  const std::string& type, const std::string& value) {
  // The braces fill Record in its field order; all five are strings, so a swapped pair would still
  // compile.
  records_.push_back({uri, localName, qName, type, value});
}

// Copies into a separate vector first, so other may be this very list, and an exception while
// copying leaves the old records in place.
void AttributesImpl::setAttributes(const Attributes& other) {
  std::vector<Record> copies;
  const uint32_t length = other.getLength();
  copies.reserve(length);
  for (uint32_t i = 0; i < length; ++i) {
    const auto k = static_cast<int32_t>(i);
    copies.push_back({other.getURI(k), other.getLocalName(k), other.getQName(k), other.getType(k), other.getValue(k)});
  }
  records_ = std::move(copies);
}

const AttributesImpl::Record& AttributesImpl::at(int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= records_.size()) throwIndex(index);
  return records_[static_cast<std::size_t>(index)];
}

uint32_t AttributesImpl::getLength() const { return static_cast<uint32_t>(records_.size()); }
// This and the other getters return references into the vector; adding, replacing or clearing
// attributes can leave them dangling.
const std::string& AttributesImpl::getURI(int32_t index) const { return at(index).uri; }
const std::string& AttributesImpl::getLocalName(int32_t index) const { return at(index).localName; }
const std::string& AttributesImpl::getQName(int32_t index) const { return at(index).qName; }
const std::string& AttributesImpl::getType(int32_t index) const { return at(index).type; }
const std::string& AttributesImpl::getValue(int32_t index) const { return at(index).value; }
int32_t AttributesImpl::getIndex(const std::string& uri, const std::string& localName) const {
  return findName(RefView<Record>{records_}, uri, localName, records_.size());
}
int32_t AttributesImpl::getIndex(const std::string& qName) const {
  return findQName(RefView<Record>{records_}, qName, records_.size());
}
// A name that is not in the list throws std::out_of_range, because getIndex gives -1 and at()
// rejects it. For an optional attribute, ask getIndex first.
const std::string& AttributesImpl::getType(const std::string& uri, const std::string& localName) const {
  return at(getIndex(uri, localName)).type;
}
const std::string& AttributesImpl::getType(const std::string& qName) const { return at(getIndex(qName)).type; }
const std::string& AttributesImpl::getValue(const std::string& uri, const std::string& localName) const {
  return at(getIndex(uri, localName)).value;
}
const std::string& AttributesImpl::getValue(const std::string& qName) const { return at(getIndex(qName)).value; }

// ---- EncodingAlgorithmAttributesImpl ----

EncodingAlgorithmAttributesImpl::Record& EncodingAlgorithmAttributesImpl::append() {
  // Allocates only when no spare record is left. With 3 records stored and length_ at 2, record 2
  // is handed out again and length_ becomes 3; the next call allocates.
  if (length_ == records_.size()) records_.push_back(std::make_unique<Record>());
  return *records_[length_++];
}

void EncodingAlgorithmAttributesImpl::clear() {
  for (std::size_t i = 0; i < length_; ++i) {
    Record& record = *records_[i];
    // These three fields must be reset here because the plain addAttribute does not touch them.
    // Otherwise a reused record with an empty value would report the typed data of an earlier
    // attribute. The other strings need no reset, since addAttribute overwrites them.
    record.algorithmData.reset();
    record.algorithmIndex = -1;
    record.algorithmURI.clear();
  }
  length_ = 0;
}

void EncodingAlgorithmAttributesImpl::addAttribute(const std::string& uri, const std::string& localName,
                                                   const std::string& qName, const std::string& type,
                                                   const std::string& value) {
  // The record may be a used one, so all five texts are assigned; value thereby also loses any
  // text that getValue cached in it.
  Record& record = append();
  record.uri = uri;
  record.localName = localName;
  record.qName = qName;
  record.type = type;
  record.value = value;
}

void EncodingAlgorithmAttributesImpl::addAttribute(const std::string& uri, const std::string& localName,
                                                   const std::string& qName, const std::string& type,
                                                   const std::string& algorithmURI, int32_t algorithmIndex,
                                                   std::unique_ptr<EncodedData> data) {
  // Goes through the plain overload with an empty value, which is the mark by which getValue knows
  // to build the text from the data.
  addAttribute(uri, localName, qName, type, std::string());
  Record& record = *records_[length_ - 1];
  record.algorithmURI = algorithmURI;
  record.algorithmIndex = algorithmIndex;
  // The list owns the data from here on. A null pointer is accepted and leaves an attribute whose
  // value is empty.
  record.algorithmData = std::move(data);
}

// Copies text only: Attributes gives no access to typed data, so the copies have an empty
// algorithm URI, index -1 and no data. Typed attributes of the source arrive as the text its
// getValue(index) returns.
void EncodingAlgorithmAttributesImpl::setAttributes(const Attributes& other) {
  EncodingAlgorithmAttributesImpl copy;
  const uint32_t length = other.getLength();
  for (uint32_t i = 0; i < length; ++i) {
    const auto k = static_cast<int32_t>(i);
    copy.addAttribute(other.getURI(k), other.getLocalName(k), other.getQName(k), other.getType(k), other.getValue(k));
  }
  // other may be this list, as the records are replaced only after the last one was read. Spare
  // records of the old storage are freed too.
  records_ = std::move(copy.records_);
  length_ = copy.length_;
}

// Checks against length_ and not records_.size(), so a spare record left by a longer earlier tag
// counts as out of range.
const EncodingAlgorithmAttributesImpl::Record& EncodingAlgorithmAttributesImpl::at(int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= length_) throwIndex(index);
  return *records_[static_cast<std::size_t>(index)];
}

uint32_t EncodingAlgorithmAttributesImpl::getLength() const { return static_cast<uint32_t>(length_); }
const std::string& EncodingAlgorithmAttributesImpl::getURI(int32_t index) const { return at(index).uri; }
const std::string& EncodingAlgorithmAttributesImpl::getLocalName(int32_t index) const { return at(index).localName; }
const std::string& EncodingAlgorithmAttributesImpl::getQName(int32_t index) const { return at(index).qName; }
const std::string& EncodingAlgorithmAttributesImpl::getType(int32_t index) const { return at(index).type; }
const std::string& EncodingAlgorithmAttributesImpl::getValue(int32_t index) const {
  const Record& record = at(index);
  // Builds the text on the first request and keeps it in the mutable value for later calls. This
  // writes to the record in a const method, so two threads must not read one list without a lock.
  // A text form that is itself empty is built again on each call.
  if (record.value.empty() && record.algorithmData) record.value = record.algorithmData->toString();
  return record.value;
}
int32_t EncodingAlgorithmAttributesImpl::getIndex(const std::string& uri, const std::string& localName) const {
  return findName(records_, uri, localName, length_);
}
int32_t EncodingAlgorithmAttributesImpl::getIndex(const std::string& qName) const {
  return findQName(records_, qName, length_);
}
const std::string& EncodingAlgorithmAttributesImpl::getType(const std::string& uri,
                                                            const std::string& localName) const {
  return at(getIndex(uri, localName)).type;
}
const std::string& EncodingAlgorithmAttributesImpl::getType(const std::string& qName) const {
  return at(getIndex(qName)).type;
}
const std::string& EncodingAlgorithmAttributesImpl::getValue(const std::string& uri,
                                                             const std::string& localName) const {
  return at(getIndex(uri, localName)).value;
}
const std::string& EncodingAlgorithmAttributesImpl::getValue(const std::string& qName) const {
  return at(getIndex(qName)).value;
}
const std::string& EncodingAlgorithmAttributesImpl::getAlgorithmURI(int32_t index) const {
  return at(index).algorithmURI;
}
int32_t EncodingAlgorithmAttributesImpl::getAlgorithmIndex(int32_t index) const { return at(index).algorithmIndex; }
// The pointer is borrowed: the list destroys the data in clear(), in setAttributes() and in its
// own destructor.
const EncodedData* EncodingAlgorithmAttributesImpl::getAlgorithmData(int32_t index) const {
  return at(index).algorithmData.get();
}
const std::string& EncodingAlgorithmAttributesImpl::getAlgorithmURI(const std::string& uri,
                                                                    const std::string& localName) const {
  return at(getIndex(uri, localName)).algorithmURI;
}
const std::string& EncodingAlgorithmAttributesImpl::getAlgorithmURI(const std::string& qName) const {
  return at(getIndex(qName)).algorithmURI;
}
int32_t EncodingAlgorithmAttributesImpl::getAlgorithmIndex(const std::string& uri,
                                                           const std::string& localName) const {
  return at(getIndex(uri, localName)).algorithmIndex;
}
int32_t EncodingAlgorithmAttributesImpl::getAlgorithmIndex(const std::string& qName) const {
  return at(getIndex(qName)).algorithmIndex;
}
const EncodedData* EncodingAlgorithmAttributesImpl::getAlgorithmData(const std::string& uri,
                                                                     const std::string& localName) const {
  return at(getIndex(uri, localName)).algorithmData.get();
}
const EncodedData* EncodingAlgorithmAttributesImpl::getAlgorithmData(const std::string& qName) const {
  return at(getIndex(qName)).algorithmData.get();
}

// ---- handler defaults ----

ContentHandler::~ContentHandler() = default;
// The events of this and the following handlers are ignored by default, so a subclass overrides
// just the ones it needs.
void ContentHandler::setDocumentLocator(const Locator&) {}
void ContentHandler::startDocument() {}
void ContentHandler::endDocument() {}
void ContentHandler::startPrefixMapping(const std::string&, const std::string&) {}
void ContentHandler::endPrefixMapping(const std::string&) {}
void ContentHandler::startElement(const std::string&, const std::string&, const std::string&, const Attributes&) {}
void ContentHandler::endElement(const std::string&, const std::string&, const std::string&) {}
void ContentHandler::characters(const std::string&) {}
void ContentHandler::ignorableWhitespace(const std::string&) {}
void ContentHandler::processingInstruction(const std::string&, const std::string&) {}
void ContentHandler::skippedEntity(const std::string&) {}

DTDHandler::~DTDHandler() = default;
void DTDHandler::notationDecl(const std::string&, const std::string&, const std::string&) {}
void DTDHandler::unparsedEntityDecl(const std::string&, const std::string&, const std::string&, const std::string&) {}

DeclHandler::~DeclHandler() = default;
void DeclHandler::elementDecl(const std::string&, const std::string&) {}
void DeclHandler::attributeDecl(const std::string&, const std::string&, const std::string&, const std::string&,
                                const std::string&) {}
void DeclHandler::internalEntityDecl(const std::string&, const std::string&) {}
void DeclHandler::externalEntityDecl(const std::string&, const std::string&, const std::string&) {}

LexicalHandler::~LexicalHandler() = default;
void LexicalHandler::startDTD(const std::string&, const std::string&, const std::string&) {}
void LexicalHandler::endDTD() {}
void LexicalHandler::startEntity(const std::string&) {}
void LexicalHandler::endEntity(const std::string&) {}
void LexicalHandler::startCDATA() {}
void LexicalHandler::endCDATA() {}
void LexicalHandler::comment(const std::string&) {}

InputSource::~InputSource() = default;
EntityResolver::~EntityResolver() = default;
std::unique_ptr<InputSource> EntityResolver::resolveEntity(const std::string&, const std::string&) { return {}; }

ErrorHandler::~ErrorHandler() = default;
// All three severities are dropped by default, fatal errors included; a subclass that must notice
// them has to override these.
void ErrorHandler::warning(const SAXParseException&) {}
void ErrorHandler::error(const SAXParseException&) {}
void ErrorHandler::fatalError(const SAXParseException&) {}

}  // namespace XMLWrap
