/*
 * Gives access to a compound file's streams by name. The constructor walks the directory once and
 * maps each stream's name to its entry inside the parser's bytes; GetEntry then has the parser
 * check the size and copy the stream, so no stream data is read before it is asked for.
 */
#include "NativeTools_CFBFEntryTable.h"

#include <cstring>

namespace ferrox::internal {

namespace {

std::u16string UpToFirstZero(const std::u16string& text) {
  const std::size_t end = text.find(u'\0');
  return end == std::u16string::npos ? text : text.substr(0, end);
}

}  // namespace

NativeTools_CFBFEntryTable::NativeTools_CFBFEntryTable(const CFB::CompoundFileParser& parser) : myParser(parser) {
  myEntries.max_load_factor(1.0f);
  const CFB::COMPOUND_FILE_ENTRY* root = parser.EntryAt(0);
  // The limit of -1 lets the walk go down to every level.
  parser.WalkEntries(root->child, -1,
                     [this](const CFB::COMPOUND_FILE_ENTRY& entry, const std::u16string& topStorage, std::size_t) {
                       if (entry.objectType != CFB::kStreamObject) {
                         return;
                       }
                       // All 32 units are copied and cut at the first zero, so the recorded name
                       // length plays no part in the key.
                       std::u16string name(32, u'\0');
                       std::memcpy(name.data(), entry.name, sizeof entry.name);
                       name = UpToFirstZero(name);
                       // The storage's name arrives with its terminating zero, which has to go
                       // before the slash is added.
                       std::u16string key = topStorage.empty() ? name : UpToFirstZero(topStorage) + u"/" + name;
                       // emplace leaves an existing key alone, which is what keeps the first of
                       // two equal names.
                       myEntries.emplace(Base_UTF16String(std::u16string_view(key)), &entry);
                     });
}

bool NativeTools_CFBFEntryTable::DoesExist(const std::string& name) const {
  return myEntries.count(Base_UTF16String(name)) != 0;
}

std::vector<std::uint8_t> NativeTools_CFBFEntryTable::GetEntry(const std::string& name) const {
  const auto found = myEntries.find(Base_UTF16String(name));
  if (found == myEntries.end()) {
    return {};
  }
  const CFB::COMPOUND_FILE_ENTRY& entry = *found->second;
  // Has to come before the vector is made, as the recorded size decides how much is allocated.
  myParser.CheckStreamSize(entry);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(myParser.StreamSize(entry)));
  myParser.ReadStreamData(entry, 0, bytes.data(), bytes.size());
  return bytes;
}

std::vector<std::string> NativeTools_CFBFEntryTable::GetEntryNames() const {
  std::vector<std::string> names;
  names.reserve(myEntries.size());
  for (const auto& [name, entry] : myEntries) {
    names.push_back(name.ToUTF8().String());
  }
  return names;
}

}  // namespace ferrox::internal
