#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ferrox::internal {

// Writes "UFRxDoc" entries for the tests and fuzz seeds: every field the
// entry's layout has for the given version and sub-version table, with the
// node records and references put in, and filler in the fields the reader
// steps over (property items, reference views, property lists of several
// value types, text lists).
class INVTest_UFRxDocWriter {
public:
  using Bytes = std::vector<std::uint8_t>;

  struct Node {
    std::string path;
    std::uint32_t id = 0;
    std::uint32_t flags = 0;  // bit 0x20 adds a text
  };
  struct Reference {
    std::uint32_t kind = 0;  // 0 and 1 carry a record; any other none
    std::uint32_t nodeId = 0;
    std::uint32_t placementId = 0;
    std::uint32_t number = 1;
    std::string name;
    // Texts collected from the record's text lists (the first names the
    // node); written when nodeId is not 0 or hasTexts is set.
    std::vector<std::string> texts;
    bool hasTexts = false;
  };
  struct Table {
    std::vector<Node> nodes;
    std::vector<Reference> references;
  };
  struct View {
    std::uint8_t k = 0;
    Table table;  // written where the layout has a table
  };
  struct Doc {
    std::uint16_t version = 12;
    std::vector<std::uint16_t> subVersions;
    std::string savedPath;
    std::vector<View> views;
    Table trailing;  // written where the layout reads the trailing table
    // The table's tail as real part documents have it: after the pairs of
    // wide strings a count far beyond the entry, and nothing more.
    bool cutTail = false;
    // A node count written in place of the trailing table's own.
    std::optional<std::uint32_t> nodeCount;
  };

  // The sub-version tables of real documents of releases 2015, 2020 and
  // 2024.
  static std::vector<std::uint16_t> SubVersions2015();
  static std::vector<std::uint16_t> SubVersions2020();
  static std::vector<std::uint16_t> SubVersions2024();

  static Bytes Write(const Doc& doc);
};

}  // namespace ferrox::internal
