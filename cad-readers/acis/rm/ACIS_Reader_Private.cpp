/*
 * Turns a buffer of binary ACIS data into a model in one forward pass: marker, fixed header, then
 * record after record until the end or history marker. Each record goes from class name to tokens
 * to a cursor, which the record parser reads first and the subtype reader then skims for the
 * blocks left over. A record's number is its index in the entity list, so each record passed must
 * add exactly one entity, a placeholder if need be. Pointers are checked only after the last
 * record, since they may name later ones. Failures travel as ACISRM_Error up to ReadFile, which
 * logs them and returns false.
 */
#include "ACIS_Reader_Private.h"

#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "ACISRM_Error.h"
#include "ACISRM_Lexer.h"
#include "ACISRM_RecordCursor.h"
#include "ACISRM_RecordParser.h"
#include "ACISRM_SubtypeReader.h"
#include "base/ACISBase_Placeholder.h"
#include "kit/Base/Base_Logger.h"

namespace ferrox::internal {

namespace {

constexpr std::string_view kMarker = "ASM BinaryFile4";
constexpr const char* kHistoryMarker = "Begin-of-ASM-History-Data";
constexpr const char* kEndMarker = "End-of-ASM-data";
// Both bounds are inclusive: 22000 and 22999 are read, 21999 and 23000 refused.
constexpr std::uint32_t kLowestVersion = 22000;
constexpr std::uint32_t kHighestVersion = 22999;

void Log(int level, const std::string& text) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(level)) {
    logger.ForcedLog(level, Base_UTF16String(text), {"ACIS/src/ACISRM/ACIS_Reader_Private", "ReadFile", __LINE__});
  }
}

// The size test comes first because the unsigned subtraction would wrap round for a text shorter
// than the suffix.
bool EndsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string HeaderString(ACISRM_Lexer& lexer) {
  const ACISRM_Token token = lexer.Next();
  if (token.Tag != ACISRM_Tag::String1 && token.Tag != ACISRM_Tag::String2 && token.Tag != ACISRM_Tag::String4) {
    throw ACISRM_Error("ACIS data: header: expected a string at offset " + std::to_string(token.Offset));
  }
  // The token's text only views the input bytes, so it is copied for the header, which outlives
  // them.
  return std::string(token.Text);
}

double HeaderDouble(ACISRM_Lexer& lexer) {
  const ACISRM_Token token = lexer.Next();
  if (token.Tag != ACISRM_Tag::Double) {
    throw ACISRM_Error("ACIS data: header: expected a number at offset " + std::to_string(token.Offset));
  }
  return token.Values[0];
}

// A record's class name: sub-identifiers joined with "-" to the closing
// identifier.
std::string ClassName(ACISRM_Lexer& lexer, std::int32_t number) {
  // Sub-identifiers "rgb_color" and "st" with the identifier "attrib" give "rgb_color-st-attrib".
  // The end and history markers are written the same way, which is why Read can compare them as
  // names.
  std::string name;
  for (;;) {
    const ACISRM_Token token = lexer.Next();
    if (!token.IsName()) {
      throw ACISRM_Error("ACIS data: record " + std::to_string(number) + " at offset " + std::to_string(token.Offset) +
                         " does not start with a class name");
    }
    if (!name.empty()) name += '-';
    name += token.Text;
    if (token.Tag == ACISRM_Tag::Identifier) {
      return name;
    }
  }
}

// Steps over the history section to the end marker.
void SkipHistory(ACISRM_Lexer& lexer) {
  // Matches the marker word by word over bare tokens, without parsing history records. The first
  // three words must be sub-identifiers and the last an identifier. The loop has no end test of
  // its own and leaves early only by the lexer's exception.
  static const char* const kEnd[] = {"End", "of", "ASM", "data"};
  int matched = 0;
  for (;;) {
    const ACISRM_Token token = lexer.Next();
    const bool last = matched == 3;
    if (token.Tag == (last ? ACISRM_Tag::Identifier : ACISRM_Tag::SubIdentifier) && token.Text == kEnd[matched]) {
      if (last) return;
      ++matched;
    } else {
      // The word that breaks a match may itself start the marker: after "End", "End" the count
      // stays at 1, so a following "of" still matches.
      matched = token.IsText("End") && token.Tag == ACISRM_Tag::SubIdentifier ? 1 : 0;
    }
  }
}

// The values of record `number` up to its end marker. An attribute holding
// a value of an unknown kind is dropped (false: its values are stepped over
// up to the next record), since no shape depends on it; in any other record
// the unknown value refuses the data.
bool RecordTokens(ACISRM_Lexer& lexer, std::int32_t number, const std::string& name,
                  std::vector<ACISRM_Token>& tokens) {
  // Tokens are appended, so the caller clears the vector first. The end tag is consumed but not
  // stored, and after a false return the vector holds only part of a record.
  try {
    for (ACISRM_Token token = lexer.Next(); token.Tag != ACISRM_Tag::EndOfRecord; token = lexer.Next()) {
      tokens.push_back(token);
    }
    return true;
  } catch (const ACISRM_UnknownTag& error) {
    // The name is tested first, so the lexer moves on only for attributes. When no record end is
    // found either, the original error is thrown again.
    if (!EndsWith(name, "attrib") || !lexer.SkipPastRecordEnd()) throw;
    Log(Base_Logger::Info, "ACIS: attribute record " + std::to_string(number) + " (" + name + ") dropped: " +
                               error.what());
    return false;
  }
}

void CheckPointers(const ACISBase_Model& model) {
  const auto& entities = model.Entities();
  const std::int64_t count = static_cast<std::int64_t>(entities.size());
  ACISBase_PointerFields fields;
  for (std::size_t n = 0; n < entities.size(); ++n) {
    // The casts are not tested for null: Read puts only ACISBase_Entity objects into the list,
    // placeholders among them.
    const auto entity = opencascade::handle<ACISBase_Entity>::DownCast(entities[n]);
    fields.clear();
    entity->Pointers(fields);
    for (const ACISBase_PointerField& field : fields) {
      const std::int32_t target = field.Pointer->Number;
      // -1 stands for no entity; other negative numbers are refused below. With 2 live entities, 0
      // and 1 are valid targets and 2 is not.
      if (target == -1) continue;
      const std::string where =
          "ACIS data: record " + std::to_string(n) + " (" + entity->ClassName() + "): its " + field.Name + " pointer ";
      if (target < 0 || target >= count) {
        throw ACISRM_Error(where + std::to_string(target) + " lies outside the " + std::to_string(count) +
                           " live entities");
      }
      const auto named = opencascade::handle<ACISBase_Entity>::DownCast(entities[static_cast<std::size_t>(target)]);
      // Placeholders keep their class name, so a pointer to a record that was not read is still
      // checked by kind.
      if (!ACISBase_Accepts(field.Kind, named->ClassName())) {
        throw ACISRM_Error(where + "names record " + std::to_string(target) + " of class '" + named->ClassName() +
                           "', not " + ACISBase_KindName(field.Kind));
      }
    }
  }
}

}  // namespace

std::shared_ptr<ACISBase_Model> ACIS_Reader_Private::Read(const std::uint8_t* data, std::size_t size) {
  // Testing the size first keeps memcmp within the data, and for empty input the data pointer is
  // not touched.
  if (size < kMarker.size() || std::memcmp(data, kMarker.data(), kMarker.size()) != 0) {
    throw ACISRM_Error("ACIS data: not binary ACIS data with 4-byte integers");
  }
  auto model = std::make_shared<ACISBase_Model>();
  ACISBase_Header& header = model->Header();
  ACISRM_Lexer lexer(data, size, kMarker.size());
  header.Version = lexer.RawU32();
  if (header.Version < kLowestVersion || header.Version > kHighestVersion) {
    throw ACISRM_Error("ACIS data: unsupported version " + std::to_string(header.Version));
  }
  // The count is kept for the model but does not bound the record loop, which ends at a marker.
  header.RecordCount = lexer.RawU32();
  header.TopLevelEntities = lexer.RawU32();
  header.Flags = lexer.RawU32();
  header.Product = HeaderString(lexer);
  header.ProductVersion = HeaderString(lexer);
  header.Date = HeaderString(lexer);
  header.MillimetresPerUnit = HeaderDouble(lexer);
  header.Resabs = HeaderDouble(lexer);
  header.Resnor = HeaderDouble(lexer);

  // One reader serves all records, because a "ref" may name a block of an earlier record.
  ACISRM_SubtypeReader subtypes;
  std::map<std::string, std::size_t> unread;
  std::size_t dropped = 0;
  std::vector<ACISRM_Token> tokens;
  auto& entities = model->Entities();
  for (;;) {
    const std::int32_t number = static_cast<std::int32_t>(entities.size());
    const std::string name = ClassName(lexer, number);
    if (name == kEndMarker || name == kHistoryMarker) {
      if (name == kHistoryMarker) SkipHistory(lexer);
      break;
    }
    tokens.clear();
    if (!RecordTokens(lexer, number, name, tokens)) {
      ++dropped;
      // The placeholder takes up the dropped record's number, so that pointers to later records
      // still find their targets.
      entities.push_back(new ACISBase_Placeholder(name));
      continue;
    }
    ACISRM_RecordCursor cursor(tokens, 0, tokens.size(), number, name, lexer.Offset());
    opencascade::handle<ACISBase_Entity> entity = ACISRM_RecordParser::Parse(name, cursor, subtypes);
    if (entity.IsNull()) {
      if (!EndsWith(name, "attrib") && name != "asmheader" && name != "wcs") {
        ++unread[name];
      }
      entity = new ACISBase_Placeholder(name);
    }
    // Must run before the next record is read: it numbers the blocks the parser left unread, and
    // without it the refs of later records would name the wrong blocks.
    subtypes.Skim(cursor);
    entities.push_back(entity);
  }
  CheckPointers(*model);
  if (dropped > 0) {
    Log(Base_Logger::Warning, "ACIS: " + std::to_string(dropped) +
                                  " attribute records dropped: they hold values of a kind the reader does not know");
  }
  for (const auto& [name, count] : unread) {
    Log(Base_Logger::Warning, "ACIS: " + std::to_string(count) + " records of class '" + name + "' not read");
  }
  return model;
}

bool ACIS_Reader_Private::HoldsRecords(std::istream& stream) {
  constexpr std::size_t kPrefix = 64 * 1024;
  // The read moves the stream and does not rewind it; a stream shorter than the prefix ends with
  // its eof and fail bits set.
  std::vector<char> bytes(kPrefix);
  stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(stream.gcount()));
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (bytes.size() < kMarker.size() || std::memcmp(data, kMarker.data(), kMarker.size()) != 0) return true;
  try {
    ACISRM_Lexer lexer(data, bytes.size(), kMarker.size());
    // Steps over the same ten header fields, in the same order, as Read takes them; a change to
    // one needs the other.
    for (int field = 0; field < 4; ++field) lexer.RawU32();
    for (int field = 0; field < 3; ++field) HeaderString(lexer);
    for (int field = 0; field < 3; ++field) HeaderDouble(lexer);
    for (std::int32_t number = 0;; ++number) {
      const std::string name = ClassName(lexer, number);
      if (name == kEndMarker || name == kHistoryMarker) return false;
      if (name != "asmheader") return true;
      while (lexer.Next().Tag != ACISRM_Tag::EndOfRecord) {
      }
    }
  } catch (const ACISRM_Error&) {
    // A record cut off by the 64 KiB limit ends here as well, and counts as held.
    return true;
  }
}

bool ACIS_Reader_Private::ReadFile(std::istream& stream) {
  // Dropping the old model first means that a failed read leaves Model() null.
  myModel.reset();
  const std::vector<char> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  try {
    myModel = Read(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  } catch (const ACISRM_Error& error) {
    Log(Base_Logger::Error, error.what());
    return false;
  }
  return true;
}

}  // namespace ferrox::internal
