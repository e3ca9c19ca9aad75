/*
 * Keeps one element tree in memory and moves a cursor over it, for writing as well as for reading.
 * An open call or parse() sets up the tree, the element methods then work on the current element,
 * and close() writes the tree out in write mode and drops it in both modes. Nothing reaches the
 * file or stream before close(). Typed attribute values pass through text: they are formatted into
 * setAttribute() and converted back from getAttribute(). Two pending flags change what the next
 * nextElement() or leaveElement() does, and a path of sibling positions keeps stepping through
 * long lists cheap.
 */
#include "FileIO/KRVXMLSupport.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <type_traits>
#include <locale>
#include <sstream>

#include "Base/KRVException.h"
#include "XML/XMLTree.h"

namespace KRV {

namespace {

// A function-local static is built on first use, so other static initialisers may call this too.
// The returned reference is the setting itself, shared by all documents without a lock.
std::string& rootElementName() {
  static std::string name = "Korvelle2";
  return name;
}
std::string& documentVersion() {
  static std::string version = "2.0";
  return version;
}

constexpr uint32_t kWriteMode = 0;
constexpr uint32_t kReadMode = 1;
constexpr uint32_t kPlainTextOption = 1;

// Documents hold many thousands of typed attributes; making and imbuing a
// stream per value cost more than the conversion. Each thread keeps one
// stream per direction, emptied and reset before every value.
std::ostringstream& valueOutput() {
  thread_local std::ostringstream out = [] {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    return s;
  }();
  // The stream is shared by all calls on this thread, so a caller must take its text before asking
  // for the stream again. Fifteen digits write the double 0.1 as "0.1", where seventeen would give
  // "0.10000000000000001".
  out.str(std::string());
  out.clear();
  out.precision(15);
  return out;
}

std::istringstream& valueInput(const std::string& text) {
  thread_local std::istringstream in = [] {
    std::istringstream s;
    s.imbue(std::locale::classic());
    return s;
  }();
  // Reading a value up to the end of its text leaves eofbit set, and str() does not reset it.
  // Without clear() the next extraction would fail at once.
  in.clear();
  in.str(text);
  return in;
}

// A double or int32 attribute in the writer's form (an optional '-', then
// digits, or a point for a double, up to the end or white space) converted
// without the stream; false for any other text or a value out of range,
// which the stream reads with its own rules. For the texts accepted here
// both give the same value.
template <typename T>
bool readPlainNumber(const std::string& text, T& value) {
  if constexpr (std::is_same_v<T, double> || std::is_same_v<T, int32_t>) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    // Skips the sign only for the check of the first character; from_chars below starts at begin
    // and reads the sign itself.
    const char* first = begin != end && *begin == '-' ? begin + 1 : begin;
    if (first == end) return false;
    const bool digit = *first >= '0' && *first <= '9';
    // Turns away texts such as "inf", "nan" and "+5" before from_chars sees them, since its rules
    // for these differ from those of the stream.
    if (!digit && !(std::is_same_v<T, double> && *first == '.')) return false;
    T parsed{};
    const auto [next, error] = std::from_chars(begin, end, parsed);
    if (error != std::errc()) return false;
    // A number that stops at another character goes to the stream. For an int32_t, "3.7" stops at
    // the point and returns false here; the stream then extracts 3 and getAttributeValue() reports
    // success.
    if (next != end && *next != ' ' && *next != '\t' && *next != '\n' && *next != '\r') return false;
    // Assigned only after all checks, so value is unchanged whenever the result is false.
    value = parsed;
    return true;
  } else {
    (void)text;
    (void)value;
    return false;
  }
}

}  // namespace

XMLSupport::XMLSupport() = default;
XMLSupport::~XMLSupport() = default;

void XMLSupport::setRootElementName(const std::string& name) { rootElementName() = name; }
void XMLSupport::setDocumentVersion(const std::string& version) { documentVersion() = version; }
std::string XMLSupport::getRootElementName() { return rootElementName(); }
std::string XMLSupport::getDocumentVersion() { return documentVersion(); }

// ---- opening and closing ----

void XMLSupport::startDocument(bool keepRoot) {
  mode_ = kWriteMode;
  if (!keepRoot || !root_) {
    root_ = std::make_unique<XMLTree::Node>(rootElementName());
    root_->setAttribute("version", documentVersion());
    crossRefIds_.clear();
    nextCrossRefId_ = 1;
  }
  current_ = root_.get();
  path_.clear();
  firstChildPending_ = false;
  textPending_ = false;
}

bool XMLSupport::openWrite(const std::string& fileName, bool keepRoot) {
  fileName_ = fileName;
  if (fileStream_.is_open()) fileStream_.close();
  startDocument(keepRoot);
  outputStream_ = nullptr;
  fileStream_.clear();
  // The file is created or emptied here, long before close() fills it. Binary mode keeps line ends
  // as the tree writes them.
  fileStream_.open(fileName, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!fileStream_.is_open()) {
    fileStream_.setstate(std::ios::failbit);
    return false;
  }
  return true;
}

bool XMLSupport::openWriteStream(std::ostream* stream, bool keepRoot) {
  outputStream_ = stream;
  // close() looks at the file before the stream, so a file left open by an earlier openWrite()
  // would otherwise receive this document.
  if (fileStream_.is_open()) fileStream_.close();
  startDocument(keepRoot);
  return true;
}

void XMLSupport::openRead(const std::string& fileName) {
  if (fileStream_.is_open()) fileStream_.close();
  fileStream_.clear();
  fileStream_.open(fileName, std::ios::in | std::ios::binary);
  // The previous tree is still in place when this throws, because only parse() replaces it.
  if (!fileStream_.is_open()) throw FileNotFoundException(fileName);
  parse(fileStream_);
}

void XMLSupport::parse(std::istream& input) {
  // Parsing goes into a separate tree, so an exception thrown by the parser itself leaves the old
  // tree and cursor as they were.
  auto fresh = std::make_unique<XMLTree::Node>("root");
  std::string errorText;
  int32_t errorLine = -1;
  fresh->parse(input, &errorText, &errorLine);
  root_ = std::move(fresh);
  current_ = root_.get();
  path_.clear();
  firstChildPending_ = false;
  textPending_ = false;
  outputStream_ = nullptr;
  // Has to follow the parsing, because input is fileStream_ itself when the call comes from
  // openRead().
  if (fileStream_.is_open()) fileStream_.close();
  if (!errorText.empty()) {
    // The tree is kept (a failed document still has a root), but the cursor
    // does not switch to read mode.
    throw ParsingException(errorText, errorLine);
  }
  mode_ = kReadMode;
}

bool XMLSupport::writeDocument(std::ostream& out) {
  root_->write(out, kPlainTextOption);
  if (!trailingComment_.empty()) out << "\n<!-- \n" << trailingComment_ << " -->";
  // Flushing forces buffered output out now, so that a write error shows in the stream state
  // tested next.
  out.flush();
  return static_cast<bool>(out);
}

bool XMLSupport::close() {
  bool written = true;
  // A parsed document is only discarded. A second close() finds no tree and returns true without
  // writing.
  if (mode_ == kReadMode) {
    root_.reset();
  } else if (root_) {
    if (fileStream_.is_open()) {
      written = writeDocument(fileStream_);
      fileStream_.close();
      // Closing the file can still fail on its last buffered bytes, so the state is checked again
      // afterwards.
      written = written && !fileStream_.fail();
    } else if (outputStream_) {
      written = writeDocument(*outputStream_);
      outputStream_ = nullptr;
    } else {
      written = false;  // the file could not be opened: nothing was written
    }
    root_.reset();
  }
  current_ = nullptr;
  path_.clear();
  firstChildPending_ = false;
  textPending_ = false;
  return written;
}

// ---- writing ----

void XMLSupport::addChild(const std::string& name) {
  if (!root_ || !current_) return;
  auto* child = current_->createNode(name);
  child->setParent(current_);
  // Relies on createNode() appending the new element at the end of children. The index is taken
  // before current_ moves down to the child.
  path_.push_back(current_->children.size() - 1);
  current_ = child;
  // A new child ends the text of its parent, so the next leaveElement() leaves the child instead
  // of being used up by that text.
  textPending_ = false;
}

void XMLSupport::setAttribute(const std::string& name, const std::string& value) {
  if (!root_ || !current_) return;
  current_->setAttribute(name, value);
}

void XMLSupport::addText(const std::string& text) {
  if (!root_ || !current_) return;
  current_->texts.push_back(text);
  // Text counts as a level of its own: after addText() the first leaveElement() ends the text and
  // the second moves to the parent.
  textPending_ = true;
}

// Formats in the C locale whatever the global locale is, and bools as 1 or 0. A float is widened
// first and written with fifteen digits, so 0.1f becomes "0.100000001490116".
template <typename T>
void XMLSupport::setAttributeValue(const std::string& name, const T& value) {
  std::ostringstream& out = valueOutput();
  if constexpr (std::is_same_v<T, float>)
    out << static_cast<double>(value);
  else
    out << value;
  setAttribute(name, out.str());
}

void XMLSupport::setComment(const std::string& text) { trailingComment_ = text; }

void XMLSupport::addCommentElement(const std::string& text) {
  if (!root_) return;
  addChild("comment");
  setAttribute("value", text);
}

// ---- reading ----

bool XMLSupport::enterChild(const std::string& name) {
  if (!root_ || !current_) return false;
  std::vector<XMLTree::Node*> found;
  if (current_->findChildren(name, found) == 0) return false;
  current_ = found.front();
  path_.clear();  // recomputed on demand
  return true;
}

bool XMLSupport::hasChildren() {
  if (!current_ || current_->children.empty()) return false;
  firstChildPending_ = true;
  return true;
}

// Needs a current element with a parent; callers check this. The last path entry is trusted only
// if that position really holds current_, which avoids a search at each step through a list.
std::size_t XMLSupport::indexOfCurrent() {
  const auto& siblings = current_->parent->children;
  if (!path_.empty() && path_.back() < siblings.size() && siblings[path_.back()] == current_) return path_.back();
  // Unknown or stale (after enterChild or edits of the tree): rebuild the path.
  path_.clear();
  for (const XMLTree::Node* node = current_; node->parent; node = node->parent) {
    const auto& list = node->parent->children;
    // Positions are collected from the element upwards and reversed below. For the third child of
    // the root's second child the loop collects 2, 1 and the path becomes 1, 2.
    path_.push_back(static_cast<std::size_t>(std::find(list.begin(), list.end(), node) - list.begin()));
  }
  std::reverse(path_.begin(), path_.end());
  return path_.back();
}

// Without a move the cursor stays where it is, and name still receives the current element's name;
// false is what ends a loop over siblings. Without a current element, name is not touched.
bool XMLSupport::nextElement(std::string& name) {
  if (!root_ || !current_) return false;
  bool moved = false;
  if (firstChildPending_) {
    firstChildPending_ = false;
    if (!current_->children.empty()) {
      // Brings the path up to date for the current element before the child's position is added.
      // The root has no position, so its path stays empty.
      if (current_->parent) indexOfCurrent();
      current_ = current_->children.front();
      path_.push_back(0);
      moved = true;
    }
  } else if (current_->parent) {
    const std::size_t index = indexOfCurrent();
    const auto& siblings = current_->parent->children;
    if (index + 1 < siblings.size()) {
      current_ = siblings[index + 1];
      path_.back() = index + 1;
      moved = true;
    }
  }
  name = current_->name;
  return moved;
}

std::string XMLSupport::getElementName() const { return current_ ? current_->name : std::string(); }

bool XMLSupport::getAttribute(const std::string& name, std::string& value) const {
  if (!root_ || !current_) return false;
  const std::string* stored = current_->getAttribute(name);
  if (!stored) return false;
  value = *stored;
  return true;
}

std::vector<std::string> XMLSupport::getAttributeNames() const {
  std::vector<std::string> names;
  if (!current_) return names;
  for (const auto& entry : current_->attributes) names.push_back(entry.first);
  return names;
}

template <typename T>
bool XMLSupport::getAttributeValue(const std::string& name, T& value) const {
  std::string text;
  if (!getAttribute(name, text)) return false;
  // The quick conversion handles common int32_t and double texts; everything else, and every other
  // type, falls through to the stream.
  if (readPlainNumber(text, value)) return true;
  std::istringstream& in = valueInput(text);
  in >> value;
  return !in.fail();
}

bool XMLSupport::getText(std::string& text) const {
  if (!root_ || !current_ || current_->texts.empty()) return false;
  text = current_->texts.front();
  return true;
}

// ---- both directions ----

void XMLSupport::leaveElement() {
  if (!root_ || !current_) return;
  if (current_->parent) {
    if (textPending_) {
      textPending_ = false;
      return;
    }
    current_ = current_->parent;
    if (!path_.empty()) path_.pop_back();
  } else {
    // Leaving the root is harmless: the cursor stays on it.
    current_ = root_.get();
    path_.clear();
  }
}

bool XMLSupport::removeCurrentElement() {
  if (!root_ || !current_ || current_ == root_.get()) return false;
  XMLTree::Node* removed = current_;
  // The tree only detaches the element, so it must be deleted here. The root is refused above
  // because root_ owns it.
  if (!root_->removeDescendant(removed)) return false;
  delete removed;
  current_ = root_.get();
  path_.clear();
  firstChildPending_ = false;
  textPending_ = false;
  return true;
}

// The first object registered under an id wins; a duplicate id returns false and changes nothing.
// Entries outlast close() and new documents until clearObjects() is called.
bool XMLSupport::registerObject(uint64_t id, std::shared_ptr<Base> object) {
  return objects_.emplace(id, std::move(object)).second;
}

std::shared_ptr<Base> XMLSupport::findObject(uint64_t id) const {
  const auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second;
}

void XMLSupport::clearObjects() { objects_.clear(); }

uint64_t XMLSupport::getCrossRefID(const void* object, bool* isNew) {
  // One lookup both finds and inserts. Objects a, b, a in turn get 1, 2, 1, and the counter
  // advances only on insertion. The address is the identity, so objects must stay alive while the
  // document is built.
  const auto [it, inserted] = crossRefIds_.emplace(object, nextCrossRefId_);
  if (inserted) ++nextCrossRefId_;
  if (isNew) *isNew = inserted;
  return it->second;
}

// The template bodies are in this .cpp, so a further value type needs a line here and an extern
// declaration in the header, or its users will not link.
template void XMLSupport::setAttributeValue<double>(const std::string&, const double&);
template void XMLSupport::setAttributeValue<float>(const std::string&, const float&);
template void XMLSupport::setAttributeValue<int32_t>(const std::string&, const int32_t&);
template void XMLSupport::setAttributeValue<uint32_t>(const std::string&, const uint32_t&);
template void XMLSupport::setAttributeValue<uint64_t>(const std::string&, const uint64_t&);
template void XMLSupport::setAttributeValue<bool>(const std::string&, const bool&);
template bool XMLSupport::getAttributeValue<double>(const std::string&, double&) const;
template bool XMLSupport::getAttributeValue<float>(const std::string&, float&) const;
template bool XMLSupport::getAttributeValue<int32_t>(const std::string&, int32_t&) const;
template bool XMLSupport::getAttributeValue<uint32_t>(const std::string&, uint32_t&) const;
template bool XMLSupport::getAttributeValue<uint64_t>(const std::string&, uint64_t&) const;
template bool XMLSupport::getAttributeValue<bool>(const std::string&, bool&) const;

}  // namespace KRV
