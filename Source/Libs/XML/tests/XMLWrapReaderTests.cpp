/*
 * Runs the libxml-backed reader over short in-memory documents and checks which handler callbacks
 * arrive, in what order and with what arguments. A recorder plays all the handler roles at once
 * and appends its events to one string, so the order across handler kinds can be compared too,
 * while reported problems go to a separate list. One helper connects a fresh reader to the
 * recorder and parses a string. The tests about the registry, properties, throwing handlers and
 * failing streams set up the reader themselves, because they need its state before or after a
 * parse.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "XML/XMLWrapReader.h"

using namespace XMLWrap;

namespace {

// Records every event as one line.
class Recorder : public ContentHandler, public DeclHandler, public LexicalHandler, public DTDHandler,
                 public ErrorHandler {
 public:
  void startDocument() override { log += "startDocument\n"; }
  void endDocument() override { log += "endDocument\n"; }
  void startPrefixMapping(const std::string& prefix, const std::string& uri) override {
    log += "prefix " + prefix + "=" + uri + "\n";
  }
  void startElement(const std::string& uri, const std::string& localName, const std::string& qName,
                    const Attributes& attributes) override {
    // Writes the name as {uri}localName followed by the qualified name, then one bracket per
    // attribute in list order. With x bound to urn:x, x:a='1' becomes [urn:x|a|x:a|CDATA|1]; an
    // attribute without a prefix has nothing before the first bar.
    log += "start {" + uri + "}" + localName + " " + qName;
    for (uint32_t i = 0; i < attributes.getLength(); ++i) {
      const auto k = static_cast<int32_t>(i);
      log += " [" + attributes.getURI(k) + "|" + attributes.getLocalName(k) + "|" + attributes.getQName(k) + "|" +
             attributes.getType(k) + "|" + attributes.getValue(k) + "]";
    }
    log += "\n";
  }
  // Logs the local name alone, so the closing tag of x:top appears as "end top".
  void endElement(const std::string&, const std::string& localName, const std::string&) override {
    log += "end " + localName + "\n";
  }
  void characters(const std::string& text) override { log += "chars " + text + "\n"; }
  void processingInstruction(const std::string& target, const std::string& data) override {
    log += "pi " + target + " " + data + "\n";
  }
  void elementDecl(const std::string& name, const std::string& model) override {
    log += "elementDecl " + name + " " + model + "\n";
  }
  void attributeDecl(const std::string& element, const std::string& attribute, const std::string& type,
                     const std::string& mode, const std::string& value) override {
    log += "attributeDecl " + element + " " + attribute + " " + type + " " + mode + " " + value + "\n";
  }
  void internalEntityDecl(const std::string& name, const std::string& value) override {
    log += "entity " + name + "=" + value + "\n";
  }
  // Leaves the public identifier out of the log; a test that needs it has to extend this line and
  // the expected strings.
  void externalEntityDecl(const std::string& name, const std::string&, const std::string& systemId) override {
    log += "externalEntity " + name + " " + systemId + "\n";
  }
  void notationDecl(const std::string& name, const std::string&, const std::string& systemId) override {
    log += "notation " + name + " " + systemId + "\n";
  }
  void startCDATA() override { log += "startCDATA\n"; }
  void endCDATA() override { log += "endCDATA\n"; }
  void comment(const std::string& text) override { log += "comment " + text + "\n"; }
  // The three severities share one list, so an empty list means that nothing was reported at any
  // level, but an entry no longer tells its level.
  void warning(const SAXParseException& e) override { problems.push_back(e); }
  void error(const SAXParseException& e) override { problems.push_back(e); }
  void fatalError(const SAXParseException& e) override { problems.push_back(e); }

  std::string log;
  std::vector<SAXParseException> problems;
};

// Leaves contentHandler at its default when withContent is false; the other handlers stay
// attached. The log is appended to and not cleared, so a recorder used twice would hold the events
// of both parses.
std::string parseAll(const std::string& document, Recorder& recorder, bool withContent = true) {
  auto reader = createXMLReader();
  if (withContent) reader->contentHandler = &recorder;
  reader->errorHandler = &recorder;
  reader->dtdHandler = &recorder;
  // Property values are held by type, as the std::get in the property test shows. The cast picks
  // the handler type to store and adjusts the pointer to that base of Recorder, which has several.
  reader->setProperty(kLexicalHandlerProperty, static_cast<LexicalHandler*>(&recorder));
  reader->setProperty(kDeclarationHandlerProperty, static_cast<DeclHandler*>(&recorder));
  std::istringstream in(document);
  reader->parse(in);
  return recorder.log;
}

}  // namespace

TEST(XMLWrapReader, RegistryIsCaseInsensitive) {
  for (const char* name : {"LibXML", "libxml", "LIBXML"}) {
    auto reader = createXMLReader(name);
    EXPECT_NE(dynamic_cast<XMLReader_LibXML*>(reader.get()), nullptr) << name;
  }
  try {
    // FAIL() leaves the test when nothing is thrown. The message must quote the name exactly as it
    // was passed, although lookup ignores case.
    createXMLReader("Foo");
    FAIL();
  } catch (const SAXException& e) {
    EXPECT_EQ(e.message, "Unknown XML Reader: \"Foo\"");
  }
}

TEST(XMLWrapReader, FeaturesAndProperties) {
  auto reader = createXMLReader();
  Recorder recorder;
  reader->setProperty(kLexicalHandlerProperty, static_cast<LexicalHandler*>(&recorder));
  // std::get throws if the property holds another handler type, so this checks the stored type as
  // well as the address.
  EXPECT_EQ(std::get<LexicalHandler*>(reader->getProperty(kLexicalHandlerProperty)),
            static_cast<LexicalHandler*>(&recorder));
  try {
    reader->setFeature("f", true);
    FAIL();
  } catch (const SAXNotRecognizedException& e) {
    EXPECT_EQ(e.message, "Feature \"f\" not recognized");
  }
  try {
    reader->getProperty("p");
    FAIL();
  } catch (const SAXNotRecognizedException& e) {
    EXPECT_EQ(e.message, "Property \"p\" not recognized");
  }
  EXPECT_THROW(reader->parseSystemId("x"), SAXNotRecognizedException);
  // Recorder does implement LexicalHandler, but the value arrives typed as DeclHandler*, and the
  // setter goes by that type.
  EXPECT_THROW(reader->setProperty(kLexicalHandlerProperty, static_cast<DeclHandler*>(&recorder)), SAXException);
}

TEST(XMLWrapReader, ElementsNamespacesAttributesAndText) {
  Recorder recorder;
  // The entity reference splits the text: "t&amp;u" arrives as the three events t, & and u, so a
  // handler that wants whole text must join them. CDATA content comes through characters() between
  // its start and end events, with "<c>" kept as plain text. The xmlns:x declaration becomes a
  // prefix event before the start event and does not appear among the attributes.
  parseAll("<x:top xmlns:x='urn:x' x:a='1' b='2'>t&amp;u<![CDATA[ <c> ]]><!--n--></x:top>", recorder);
  EXPECT_EQ(recorder.log,
            "startDocument\n"
            "prefix x=urn:x\n"
            "start {urn:x}top x:top [urn:x|a|x:a|CDATA|1] [|b|b|CDATA|2]\n"
            "chars t\n"
            "chars &\n"
            "chars u\n"
            "startCDATA\nchars  <c> \nendCDATA\n"
            "comment n\n"
            "end top\n"
            "endDocument\n");
  EXPECT_TRUE(recorder.problems.empty());
}

TEST(XMLWrapReader, DeclarationsOfTheInternalSubset) {
  Recorder recorder;
  parseAll(
      "<!DOCTYPE a [\n"
      "<!ELEMENT a (a,(b|c)*,d?)>\n"
      "<!ELEMENT b (#PCDATA|a|c)*>\n"
      "<!ELEMENT c EMPTY>\n"
      "<!ELEMENT d ANY>\n"
      "<!ELEMENT e (a,(b,c)*)>\n"
      "<!ATTLIST a k (x|y) #FIXED 'x'>\n"
      "<!ATTLIST b m CDATA #IMPLIED>\n"
      "<!ENTITY ent 'val'>\n"
      "<!ENTITY ext SYSTEM 'file:///etc/passwd'>\n"
      "<!NOTATION n SYSTEM 'viewer'>\n"
      "]><a/>",
      recorder);
  // Substring searches leave the order of the declarations and the surrounding events open. The
  // content models must keep their grouping and repeat marks: in (a,(b,c)*) the star covers the
  // pair, which a flattened list would lose.
  const std::string& log = recorder.log;
  EXPECT_NE(log.find("elementDecl a (a,(b|c)*,d?)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("elementDecl b (#PCDATA|a|c)*\n"), std::string::npos) << log;
  EXPECT_NE(log.find("elementDecl c EMPTY\n"), std::string::npos);
  EXPECT_NE(log.find("elementDecl d ANY\n"), std::string::npos);
  EXPECT_NE(log.find("elementDecl e (a,(b,c)*)\n"), std::string::npos);
  EXPECT_NE(log.find("attributeDecl a k (x|y) #FIXED x\n"), std::string::npos) << log;
  // The space before the line break is part of the match: the recorder writes a space after the
  // mode and then the default value, which is empty for #IMPLIED.
  EXPECT_NE(log.find("attributeDecl b m CDATA #IMPLIED \n"), std::string::npos);
  EXPECT_NE(log.find("entity ent=val\n"), std::string::npos);
  EXPECT_NE(log.find("externalEntity ext file:///etc/passwd\n"), std::string::npos);
  EXPECT_NE(log.find("notation n viewer\n"), std::string::npos);
}

TEST(XMLWrapReader, EntitiesAreNeverExpandedOrFetched) {
  Recorder recorder;
  parseAll("<!DOCTYPE a [<!ENTITY ext SYSTEM 'file:///etc/hostname'><!ENTITY in 'zzz'>]><a>&ext;&in;&lt;</a>",
           recorder);
  // The search includes "chars " because the declaration itself is logged as "entity in=zzz"; a
  // bare "zzz" would be found there.
  EXPECT_EQ(recorder.log.find("chars zzz"), std::string::npos);
  EXPECT_FALSE(recorder.problems.empty());
}

TEST(XMLWrapReader, ProcessingInstructionStopsTheParse) {
  Recorder withContent;
  // With a content handler attached, the instruction is the last event: neither the elements after
  // it nor endDocument are delivered.
  parseAll("<?target some data?><a><b/></a>", withContent);
  EXPECT_EQ(withContent.log, "startDocument\npi target some data\n");

  Recorder withoutContent;
  // Without a content handler the parse runs on past the instruction, which the comment inside the
  // root proves by reaching the lexical handler.
  parseAll("<?target some data?><a><!--after--></a>", withoutContent, false);
  EXPECT_EQ(withoutContent.log, "comment after\n");
}

TEST(XMLWrapReader, ProblemsHaveNoPosition) {
  Recorder recorder;
  parseAll("<a><b></a>", recorder);
  // Stops here on an empty list, since the loop below would then pass without checking anything.
  // The end tag of a arrives while b is still open, which supplies the problem.
  ASSERT_FALSE(recorder.problems.empty());
  for (const SAXParseException& e : recorder.problems) {
    EXPECT_EQ(e.line, -1);
    EXPECT_EQ(e.column, -1);
    EXPECT_FALSE(e.message.empty());
  }
}

TEST(XMLWrapReader, DocumentOfExactlyOneBlock) {
  std::string document = "<a>";
  const std::string tail = "</a>";
  // The tags take 3 + 4 characters, so kBlockSize - 7 fill characters make the document end
  // exactly on a block boundary, with no shorter last block to mark the end of the input.
  document += std::string(XMLReader_LibXML::kBlockSize - document.size() - tail.size(), 'x');
  document += tail;
  ASSERT_EQ(document.size(), XMLReader_LibXML::kBlockSize);
  Recorder recorder;
  parseAll(document, recorder);
  EXPECT_TRUE(recorder.problems.empty());
  // Finding endDocument directly after the root's end shows that the parse was completed and not
  // left waiting for more input.
  EXPECT_NE(recorder.log.find("end a\nendDocument\n"), std::string::npos);
}

TEST(XMLWrapReader, DeepNestingIsRefusedByTheParser) {
  std::string document;
  for (int i = 0; i < 5000; ++i) document += "<a>";
  Recorder recorder;
  parseAll(document, recorder);
  EXPECT_FALSE(recorder.problems.empty());
}

namespace {
// Throws from inside a callback when it meets the element "boom"; saxOnly chooses between a
// SAXException and an unrelated standard exception, which the reader treats differently.
class Throwing : public ContentHandler {
 public:
  explicit Throwing(bool saxOnly) : saxOnly(saxOnly) {}
  void startElement(const std::string&, const std::string& localName, const std::string&,
                    const Attributes&) override {
    // Counts before throwing, so the element that throws is included in the total.
    ++starts;
    if (localName == "boom") {
      if (saxOnly) throw SAXException("dropped");
      throw std::runtime_error("handler failed");
    }
  }
  bool saxOnly;
  int starts = 0;
};
}  // namespace

TEST(XMLWrapReader, HandlerExceptionsNeverCrossLibxml) {
  const std::string document = "<a><boom/><b/><c/></a>";
  {
    // The four starts are a, boom, b and c: the two elements after the throw still arrive.
    Throwing handler(true);
    auto reader = createXMLReader();
    reader->contentHandler = &handler;
    std::istringstream in(document);
    reader->parse(in);
    EXPECT_EQ(handler.starts, 4);  // a SAXException is dropped and the parse goes on
  }
  {
    Throwing handler(false);
    auto reader = createXMLReader();
    reader->contentHandler = &handler;
    std::istringstream in(document);
    try {
      // The exception raised in the callback must come out of parse() with its own type and text,
      // so the caller can catch it as if no C library lay between.
      reader->parse(in);
      FAIL();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "handler failed");
    }
    EXPECT_EQ(handler.starts, 2);  // stopped at once
    // The reader stays usable.
    std::istringstream again("<x/>");
    // Detaches the handler so that the second parse runs without one. An exception still stored
    // from the first parse would surface here and fail the test.
    reader->contentHandler = nullptr;
    reader->parse(again);
  }
}

TEST(XMLWrapReader, FailingInputStreamLeavesNothingBehind) {
  struct Failing : std::streambuf {
    int_type underflow() override { throw std::runtime_error("device gone"); }
  } failing;
  std::istream in(&failing);
  // A standard stream normally swallows an exception from its buffer and just sets badbit. With
  // badbit in the exception mask it rethrows the original, so the runtime_error gets through to
  // the reader.
  in.exceptions(std::ios::badbit);
  auto reader = createXMLReader();
  Recorder recorder;
  reader->contentHandler = &recorder;
  EXPECT_THROW(reader->parse(in), std::runtime_error);
  std::istringstream again("<a/>");
  // Uses the same reader again: a failed read must not leave parser state that spoils the next
  // document. The recorder also served the failed parse, hence a search instead of a full
  // comparison.
  reader->parse(again);
  EXPECT_NE(recorder.log.find("start {}a a"), std::string::npos);
}
