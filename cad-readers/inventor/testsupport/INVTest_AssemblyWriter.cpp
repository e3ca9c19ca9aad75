/*
 * Builds an assembly document in memory from an Assembly description. Write gathers the streams,
 * with UFRxDoc supplying the references and AmRx the matrices, and hands them to the compound file
 * writer. The two sides are tied by placement ids: each counts the occurrences that have a matrix,
 * from 1 in list order, so a change to the counting in one needs the same change in the other.
 */
#include "INVTest_AssemblyWriter.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "INVTest_CompoundFileWriter.h"
#include "INVTest_SectionWriter.h"
#include "INVTest_SegmentWriter.h"

namespace ferrox::internal {

namespace {

using Bytes = INVTest_AssemblyWriter::Bytes;
using W = INVTest_SegmentWriter;

constexpr std::uint32_t kComponentInstance = 0x232792BCu;
constexpr std::uint32_t kOther = 0x1B2C3D4Eu;
constexpr std::uint32_t kReleaseProperty = 67;
constexpr const char* kPropertySetName = "\005PypkizqiUjudbposAayal4qdGf";

// The placement id is written twice, in the head and as the last field, and has to equal the
// placementId of the matching reference in the document entry.
Bytes InstanceRecord(const INVTest_AssemblyWriter::Matrix& matrix, std::uint32_t placementId) {
  Bytes out;
  W::U32(out, placementId);  // identity head
  W::U16(out, 1);
  W::U32(out, 0x80000003u);  // a reference, dropped
  W::U16(out, 0);            // every element stored
  W::U16(out, 0);
  for (double v : matrix) W::F64(out, v);
  out.insert(out.end(), 104, 0x5A);
  W::U32(out, 0xFFFFFFFF);
  W::U32(out, 0xFFFFFFFF);
  W::U32(out, placementId);
  return out;
}

}  // namespace

INVTest_AssemblyWriter::Matrix INVTest_AssemblyWriter::Identity() { return Translation(0, 0, 0); }

INVTest_AssemblyWriter::Matrix INVTest_AssemblyWriter::Translation(double x, double y, double z) {
  // Row-major order puts the move in elements 3, 7 and 11.
  return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

INVTest_AssemblyWriter::Matrix INVTest_AssemblyWriter::RotationZ(double degrees, double x, double y, double z) {
  const double a = degrees * M_PI / 180.0;
  double c = std::cos(a), s = std::sin(a);
  // Rounding leaves cos(90 degrees) at about 6e-17; snapping it to 0 makes quarter turns exact, so
  // 90 degrees gives the rows 0 -1 0 x and 1 0 0 y.
  if (std::fabs(c) < 1e-15) c = 0;
  if (std::fabs(s) < 1e-15) s = 0;
  return {c, -s, 0, x, s, c, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

INVTest_UFRxDocWriter::Doc INVTest_AssemblyWriter::UFRxDoc(const Assembly& assembly) {
  INVTest_UFRxDocWriter::Doc doc;
  doc.version = assembly.version;
  doc.subVersions = assembly.subVersions;
  doc.savedPath = assembly.savedPath;
  INVTest_UFRxDocWriter::Table table;
  std::map<std::string, std::uint32_t> ids;
  std::uint32_t placement = 0;
  for (const auto& occurrence : assembly.occurrences) {
    auto found = ids.find(occurrence.storedPath);
    if (found == ids.end()) {
      found = ids.emplace(occurrence.storedPath, static_cast<std::uint32_t>(ids.size() + 1)).first;
      // By now ids.size() equals the new node's id, so odd ids get 0x20 and even ones 0. Stored
      // paths A, B, A give ids 1, 2, 1 and two nodes.
      table.nodes.push_back({occurrence.storedPath, found->second, ids.size() % 2 ? 0x20u : 0u});
    }
    INVTest_UFRxDocWriter::Reference reference;
    reference.nodeId = found->second;
    // Occurrences with, without and with a matrix get 1, 0 and 2; 0 means no placement record.
    reference.placementId = occurrence.matrix ? ++placement : 0;
    reference.number = occurrence.number;
    reference.name = occurrence.name;
    reference.texts = {occurrence.nodeName, "more text"};
    table.references.push_back(reference);
  }
  if (assembly.droppedReferences) {
    INVTest_UFRxDocWriter::Reference none;
    none.nodeId = 0;
    // The empty reference goes in second place, so at least one occurrence must be present.
    table.references.insert(table.references.begin() + 1, none);
    if (doc.subVersions.size() > 3 && doc.subVersions[3] >= 12) {
      INVTest_UFRxDocWriter::Reference kind2;
      kind2.kind = 2;
      table.references.push_back(kind2);
    }
  }
  // The size test has to come before the index, as a short table has no entry 1. The result
  // decides whether the references travel inside a view or in the trailing table.
  const bool inView = doc.version >= 12 && doc.subVersions.size() > 1 && doc.subVersions[1] > 23;
  if (inView) {
    doc.views.push_back({0, table});
  } else {
    doc.views.push_back({1, {}});  // a view entry without a table
    doc.trailing = table;
    doc.cutTail = true;  // as real documents have it
  }
  return doc;
}

std::pair<Bytes, Bytes> INVTest_AssemblyWriter::AmRx(const Assembly& assembly) {
  W writer;
  std::uint32_t placement = 0;
  for (const auto& occurrence : assembly.occurrences) {
    if (!occurrence.matrix) continue;
    writer.Add(kComponentInstance, InstanceRecord(*occurrence.matrix, ++placement), W::EmptyAuxiliary());
    // A filler record after the first placement keeps the component instances from being
    // contiguous.
    if (placement == 1) writer.Add(kOther, Bytes(7, 0x11));
  }
  writer.Add(kOther, Bytes(3, 0x22));
  return {writer.MSection(), writer.BSection()};
}

Bytes INVTest_AssemblyWriter::Write(const Assembly& assembly) {
  INVTest_CompoundFileWriter file;
  if (!assembly.omitUFRxDoc) file.AddStream("UFRxDoc", INVTest_UFRxDocWriter::Write(UFRxDoc(assembly)));
  std::vector<std::pair<std::uint32_t, std::string>> properties{{5, "Assembly1"}};
  if (!assembly.releaseText.empty()) properties.emplace_back(kReleaseProperty, assembly.releaseText);
  file.AddStream(kPropertySetName, INVTest_SectionWriter::PropertySet(properties));
  if (!assembly.omitAmRxSegment) {
    const auto sections = AmRx(assembly);
    file.AddStream(INVTest_SectionWriter::MEntryName(0), INVTest_SectionWriter::MEntry("AmRxSegment", sections.first));
    file.AddStream(INVTest_SectionWriter::BEntryName(0), INVTest_SectionWriter::BEntry(sections.second));
  }
  return file.Write();
}

void INVTest_AssemblyWriter::WriteFile(const std::string& path, const Bytes& bytes) {
  const std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // One test covers a failed open too, since writing to a stream that did not open leaves it
  // failed.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace ferrox::internal
