// Bytes taken as a link text, a number list and a number: the link scanner
// must agree with its pattern on short inputs, and every reader must end and
// give what the C functions give in the C locale.
#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <regex>
#include <string>
#include <vector>

#include "rm/DS3DXMLRM_NumberLists.h"
#include "rm/DS3DXMLRM_XmlAtomicParser.h"
#include "rm/DS3DXMLRM_XmlParserHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ferrox::internal::DS3DXMLRM_URN;
  using ferrox::internal::DS3DXMLRM_XmlAtomicParser;
  using ferrox::internal::CATCGRSchema_Point;
  using ferrox::internal::ReadIndexGroups;
  using ferrox::internal::ReadIndexList;
  using ferrox::internal::ReadPointList;
  using ferrox::internal::DS3DXMLRM_XmlParserHelper;
  const std::string text(reinterpret_cast<const char*>(data), size);

  const auto match = DS3DXMLRM_XmlParserHelper::MatchLink(text);
  if (size <= 256) {
    static const std::regex pattern("urn:3DXML:([^#]+)(#([0-9]+))?");
    std::smatch m;
    const bool found = std::regex_search(text, m, pattern);
    if (found != match.Found) __builtin_trap();
    if (found && (m[1].str() != std::string(match.File) || m[3].matched != match.HasId ||
                  (match.HasId && m[3].str() != std::string(match.Id)))) {
      __builtin_trap();
    }
  }
  DS3DXMLRM_URN urn{"Current", 0};
  DS3DXMLRM_XmlParserHelper::Parse(text, urn);

  std::vector<double> values;
  DS3DXMLRM_XmlParserHelper::ParseWithPossibleCommas(text, values, 12);
  if (values.size() > size) __builtin_trap();

  // A number at the start of the text, against strtod_l on a terminated copy.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  boost::string_view view(text);
  double value = 0;
  const bool ok = DS3DXMLRM_XmlAtomicParser::Parse(view, value);
  std::size_t spaces = 0;
  while (spaces < size && text[spaces] == ' ') ++spaces;
  if (spaces < size && size - spaces < 4000 && text.find('\0') == std::string::npos) {
    char* stop = nullptr;
    const double expected = strtod_l(text.c_str() + spaces, &stop, c);
    const bool same = (value != value && expected != expected) || value == expected;
    if (!same || ok != (stop != text.c_str() + spaces)) __builtin_trap();
  }
  double x, y, z;
  view = text;
  while (DS3DXMLRM_XmlParserHelper::ParseTriple(view, x, y, z)) {
  }

  // The list readers' one-pass fast path against loops over the atomic
  // readers: the same numbers, bit for bit.
  auto skip = [](boost::string_view& v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == ',' || v.front() == '.')) v.remove_prefix(1);
  };
  std::vector<std::int32_t> indices, expectedIndices;
  ReadIndexList(text, indices);
  view = text;
  skip(view);
  int index = 0;
  while (DS3DXMLRM_XmlAtomicParser::Parse(view, index)) {
    expectedIndices.push_back(index);
    skip(view);
  }
  if (indices != expectedIndices) __builtin_trap();
  std::deque<CATCGRSchema_Point> points;
  ReadPointList(text, points);
  std::vector<double> expectedPoints;
  view = text;
  skip(view);
  while (DS3DXMLRM_XmlAtomicParser::Parse(view, x) && DS3DXMLRM_XmlAtomicParser::Parse(view, y) &&
         DS3DXMLRM_XmlAtomicParser::Parse(view, z)) {
    expectedPoints.insert(expectedPoints.end(), {x, y, z});
    skip(view);
  }
  if (points.size() * 3 != expectedPoints.size()) __builtin_trap();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double got[3] = {points[i][0], points[i][1], points[i][2]};
    if (std::memcmp(got, &expectedPoints[3 * i], sizeof got) != 0) __builtin_trap();
  }
  std::vector<std::vector<std::int32_t>> groups;
  ReadIndexGroups(text, ',', groups);
  if (groups.size() > size) __builtin_trap();
  return 0;
}
