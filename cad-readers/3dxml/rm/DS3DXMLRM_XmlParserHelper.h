#pragma once

#include <string>
#include <vector>

#include <boost/utility/string_view.hpp>

#include "base/DS3DXMLBase_XMLNode.h"
#include "rm/DS3DXMLRM_URN.h"

namespace ferrox::internal {

// Values of the 3DXML elements read from their texts: numbers, coordinate
// triples, lists of twelve placement numbers, link strings. Nothing here
// throws on bad text or writes a message; the callers decide what an
// unusable value means. Number syntax is the C locale's.
class DS3DXMLRM_XmlParserHelper {
public:
  static bool Parse(boost::string_view& view, int& value);
  static bool Parse(boost::string_view& view, double& value);
  // Three doubles x, y, z, each after its own spaces; true when all three
  // read. The members are written whatever the outcome.
  static bool ParseTriple(boost::string_view& view, double& x, double& y, double& z);
  // Copies the text unchanged.
  static void Parse(const std::string& text, std::string& target);
  // A list of doubles separated by spaces, commas or full stops. When the
  // count differs from `expected`, the list is read again with every comma
  // taken as a decimal point, and that count stands.
  static void ParseWithPossibleCommas(const std::string& text, std::vector<double>& values, unsigned long expected);
  // A link: "urn:3DXML:<entry>" with an optional "#<id>", anywhere in the
  // text, sets the entry and, with "#<id>", the id; a text without such a
  // link (for instance an id alone) is read as an id in the current entry,
  // which the caller set beforehand.
  static void Parse(const std::string& text, DS3DXMLRM_URN& urn);

  // A colour from the attributes "red", "green", "blue", "alpha" of an
  // element whose xsi:type is "RGBAColorType"; otherwise nothing changes. A
  // missing or blank attribute keeps its component; no clamping.
  template <class Color>
  static void Parse(const DS3DXMLBase_XMLNode& node, Color& color) {
    if (node.AttributeValue("xsi:type") != "RGBAColorType") return;
    ParseFloat(node.AttributeValue("red"), color.red);
    ParseFloat(node.AttributeValue("green"), color.green);
    ParseFloat(node.AttributeValue("blue"), color.blue);
    ParseFloat(node.AttributeValue("alpha"), color.alpha);
  }

  // The scanner of link texts. It accepts exactly what the search of the
  // pattern urn:3DXML:([^#]+)(#([0-9]+))? accepts: on a match it gives
  // group 1 and, when group 3 took part, group 3.
  struct LinkMatch {
    bool Found = false;
    boost::string_view File;
    bool HasId = false;
    boost::string_view Id;
  };
  static LinkMatch MatchLink(boost::string_view text);

private:
  static void ParseFloat(const std::string& text, float& value);
};

}  // namespace ferrox::internal
