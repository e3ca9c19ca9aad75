#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/STEP_ReferenceGraph.h"
#include "kit/Exchange/STEP_SchemaBreak.h"

namespace ferrox {

// One pass over the text of a STEP file before OpenCASCADE's parser sees it:
// what would crash, stall or mislead that parser is found here, where it
// costs a character loop. The scan knows the statements' entity names
// ("#12 = ..."), strings, comments and lists, nothing of the schema.
class FERROX_EXPORT STEP_FileScan {
public:
  // What the lists of one file may cost in all, each its length squared.
  // OpenCASCADE's parser appends each value of a list to the end of a chain
  // it walks from the start, so one list costs time quadratic in its length:
  // in a release build about 4.5E-10 s per unit of cost (a point of 100,000
  // coordinates took 4.6 s, one of 200,000 18 s, against 0.35 s for a file
  // of 4.6 MB without long lists, about 7.6E-8 s a byte). The bound grows
  // with the file's length, so that its lists cost at most about twelve
  // times what the rest of its parse does: kListCostPerByte for each byte, and
  // kMaxListCost (about 2 s) whatever the length. A faceted shell the kit
  // writes holds a list of its faces in about 900 bytes a face, so shells of
  // up to about 1.8 million triangles read (100,000 triangles: 91 MB and a
  // cost of 1E10 against a bound of 1.8E11); the real files read here cost
  // 1E4 to 1E6 in all.
  static constexpr unsigned long long kMaxListCost = 4000000000ULL;
  static constexpr unsigned long long kListCostPerByte = 2000;
  // The most parts a complex instance ("#5 = (A() B() C());") may have.
  // OpenCASCADE's loading compares each part's name with the others', so a
  // complex instance costs time quadratic in its parts (one of 300,000
  // parts took over two minutes); real ones have a handful, the schemas'
  // deepest about a dozen.
  static constexpr std::size_t kMaxComplexParts = 64;

  // The largest magnitude of a number the transfer is given. Beyond it
  // OpenCASCADE takes a value for infinite (its own bound is 2E100), and
  // values near the largest double overflow inside its transfer, which then
  // loops (a point at 1.E300 never ends, one at 1.E290 does).
  static constexpr double kMaxMagnitude = 1e100;
  static constexpr const char* kMaxMagnitudeText = "beyond 1E100 in magnitude";
  // The largest magnitude of a point's coordinate: OpenCASCADE's transfer
  // of the assembly fixture took 1 s with one parameter-space point at
  // 1.E12, 6.5 s at 1.E15, and never ended at 1.E20 (3D points at 1.E50 and
  // beyond stalled it too). Real parts lie far inside (1E10 mm is 10,000 km).
  static constexpr double kMaxCoordinate = 1e10;
  static constexpr const char* kMaxCoordinateText = "beyond 1E10 in magnitude";
  // The longest number the scan reads; a longer real is taken for one
  // beyond kMaxMagnitude (real files write at most about 25 characters).
  static constexpr std::size_t kMaxNumberText = 64;
  // The deepest nesting of lists within one statement. OpenCASCADE's parser
  // reads a nested list by recursion, and a point nested 100,000 deep ended
  // its stack. Real files nest at most 4 deep (a complex instance's
  // B-spline surface: the instance, its part, the rows, the points); the
  // bound leaves room for the schema's deepest aggregates.
  static constexpr std::size_t kMaxListDepth = 16;
  // The longest chain of oriented edges whose edge element is another
  // oriented edge. The schema allows none (an oriented edge's element is an
  // edge that is not oriented), OpenCASCADE's loading follows the chain by
  // recursion, and one of 1,000,000 ended its stack.
  static constexpr std::size_t kMaxOrientedEdgeChain = 16;
  // The schemas merged, for the parameters' kinds of a file whose header
  // names none of them (STEP_InstanceKinds::kMergedSchemas).
  static constexpr int kMergedSchemas = 3;

  // The longest text the scan holds in memory to read it in a single pass
  // with the syntax check; a longer one is read twice, as a stream.
  static constexpr unsigned long long kMaxTextInMemory = 1ULL << 26;

  // Scans the whole stream from where it stands, and checks its syntax as
  // STEP_Syntax does where the scan finds nothing. Fault() is empty when
  // nothing was found; it names the entity and the reason otherwise. The
  // lists' cost is bounded by the length of the stream from there to its
  // end; one whose length cannot be told is bounded by kMaxListCost alone.
  // The parameters' kinds are checked against the schema given (a
  // STEP_InstanceKinds schema, by default the merged ones).
  explicit STEP_FileScan(std::istream& in, int schema = kMergedSchemas);

  const std::string& Fault() const { return myFault; }
  // Where Fault() is empty: STEP_Syntax::Fault of the stream.
  const std::string& SyntaxFault() const { return mySyntaxFault; }

  // The entities (by their number, #12 is 12) that hold a number which is
  // no finite value (1.E400 overflows to infinity) or beyond kMaxMagnitude:
  // OpenCASCADE's transfer loops on such magnitudes. Whether that matters
  // depends on whether the transfer reaches them.
  const std::unordered_set<long long>& NonFiniteEntities() const { return myNonFinite; }
  // The CARTESIAN_POINTs that hold a coordinate beyond kMaxCoordinate (and
  // within kMaxMagnitude).
  const std::unordered_set<long long>& FarPoints() const { return myFarPoints; }
  // The instances with a list whose length the schemas do not allow (of a
  // complex instance, a list within one of its parts) ("#30: DIRECTION holds 0 direction
  // ratios, the schema asks for 2 to 3"), a parameter count, a kind of
  // value or a reference's target they do not allow, or "$" where the
  // attribute is not optional, by their number. Whether that
  // does harm depends on what the instance is and whether the transfer
  // reaches it.
  const std::unordered_map<long long, std::string>& SchemaBreaks() const { return mySchemaBreaks; }
  // What each of SchemaBreaks() is about, by the same numbers.
  const std::unordered_map<long long, STEP_SchemaBreak>& SchemaBreakReasons() const { return mySchemaBreakReasons; }
  // The references between the data sections' instances as the text holds
  // them (whole when Fault() is empty).
  const STEP_ReferenceGraph& References() const { return myReferences; }

  // The statements "#id = ...;" of the stream with one of the ids, in one
  // pass: each from its first character after "=" to the one before its
  // ";" (at most 4 MB of it). An id the stream does not define is left out.
  static std::unordered_map<long long, std::string> Statements(std::istream& in,
                                                               const std::unordered_set<long long>& ids);
  // The stream's text without the statements "#id = TYPE(...);" whose id
  // is one of ids and whose type name, as written, leaveOut takes (a complex
  // instance's is empty); the ids and types of those left out, in the order
  // of the text, are appended to leftOut.
  static std::string WithoutStatements(std::istream& in, const std::unordered_set<long long>& ids,
                                       const std::function<bool(const std::string& type)>& leaveOut,
                                       std::vector<std::pair<long long, std::string>>& leftOut);

private:
  // The scan, one character at a time: its findings for a stream of
  // `length` bytes (0: not known).
  void ScanCharacters(std::istream& in, int schema, unsigned long long length);
  // The scan and the syntax check in one pass over the tokens of a text
  // whose syntax holds and in which the scan finds no fault; false where
  // the text is not such (or holds what this pass leaves to the character
  // scan: a NUL byte, a user-defined keyword, a '-' in an instance's names,
  // a comment before a type name, text after the file's end), with the
  // findings so far left in place.
  bool ScanText(const std::string& text, int schema, unsigned long long length);
  // A real of the entity, by its text: beyond kMaxMagnitude, or a
  // CARTESIAN_POINT's beyond kMaxCoordinate. `within`: whether WithinOrder
  // holds for a text of at most kMaxNumberText characters.
  void CheckMagnitude(long long entity, const std::string& type, const char* number, std::size_t numberLength,
                      bool within);
  // An oriented edge whose edge element is itself, directly or through
  // other oriented edges, or a chain of them longer than
  // kMaxOrientedEdgeChain: OpenCASCADE's own check of the loaded model
  // recurses along it until the stack ends. Empty when there is none.
  static std::string EdgeElementCycle(const std::unordered_map<long long, long long>& edgeElements);

  std::string myFault;
  std::string mySyntaxFault;
  std::unordered_set<long long> myNonFinite;
  std::unordered_set<long long> myFarPoints;
  std::unordered_map<long long, std::string> mySchemaBreaks;
  std::unordered_map<long long, STEP_SchemaBreak> mySchemaBreakReasons;
  STEP_ReferenceGraph myReferences;
};

}  // namespace ferrox
