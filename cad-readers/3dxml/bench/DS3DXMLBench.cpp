// The 3DXML parsing layers against plain zlib and the C conversions. The
// input is a generated archive of tessellation-like XML: parts of smooth
// surfaces whose positions and normals are written with six decimals and
// whose triangles are index lists. Each pair's reference does the same work
// with the lower-level library alone, so the ratio shows what the layer adds.
#include <benchmark/benchmark.h>
#include <locale.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "KwBenchBrief.h"
#include "rm/DS3DXMLRM_NumberLists.h"
#include "rm/DS3DXMLRM_XmlAtomicParser.h"
#include "rm/DS3DXMLRM_XmlParserHelper.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"
#include "tools/NativeTools_ZIPReader.h"

namespace {

using ferrox::internal::DS3DXMLRM_XmlAtomicParser;
using ferrox::internal::DS3DXMLRM_XmlParserHelper;
using ferrox::internal::NativeTools_ZIPReader;
using Writer = ferrox::testing::DS3DXMLTest_ZipWriter;

// The number texts of one part, kept outside the XML so that the list benchmarks can read them
// directly.
struct PartText {
  std::string Positions;  // "x y z,x y z,..."
  std::string Triangles;  // "a b c a b c ..."
};

// A wavy grid of about `triangles` triangles.
PartText MakePart(int part, int triangles) {
  // A grid of side * side points has 2 * (side - 1)^2 triangles. For 20000, sqrt(10000) + 1 gives
  // side 101 and exactly 20000 triangles; for 2000 the root is cut to 31, so side is 32 and the
  // grid has 1922. The minimum of 2 keeps at least one cell.
  const int side = std::max(2, static_cast<int>(std::sqrt(triangles / 2.0)) + 1);
  PartText text;
  char buffer[96];
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      // The part number shifts x, and through it z, so that the parts differ in their text.
      const double x = i * 0.731 + part, y = j * 0.557;
      const double z = std::sin(x * 0.37) * std::cos(y * 0.21) * 12.5;
      // The comma goes before each triple but the first, so the text neither starts nor ends with
      // one.
      std::snprintf(buffer, sizeof buffer, "%s%.6f %.6f %.6f", text.Positions.empty() ? "" : ",", x, y, z);
      text.Positions += buffer;
    }
  }
  for (int j = 0; j + 1 < side; ++j) {
    for (int i = 0; i + 1 < side; ++i) {
      // Each cell is split along its b-c diagonal into two triangles of the same winding. With
      // side 101 the first cell has corners 0, 1, 101 and 102 and gives "0 1 101 1 102 101 ".
      const int a = j * side + i, b = a + 1, c = a + side, d = c + 1;
      std::snprintf(buffer, sizeof buffer, "%d %d %d %d %d %d ", a, b, c, b, d, c);
      text.Triangles += buffer;
    }
  }
  return text;
}

// The same parts twice: as bare texts for the number benchmarks and zipped inside XML for the
// archive benchmarks.
struct Input {
  std::vector<PartText> Parts;
  std::vector<std::uint8_t> Archive;
};

// Built once, on the first call, and then shared. The benchmarks call it ahead of their timed
// loops, so generating and compressing the data is not measured.
const Input& TheInput() {
  static const Input input = [] {
    Input made;
    const int parts = kw::benchSize(20, 2);
    const int triangles = kw::benchSize(20000, 2000);
    std::vector<Writer::Entry> entries;
    for (int p = 0; p < parts; ++p) {
      made.Parts.push_back(MakePart(p, triangles));
      entries.push_back({"Part" + std::to_string(p) + ".3DRep",
                         "<?xml version=\"1.0\"?><XMLRepresentation><Positions>" + made.Parts.back().Positions +
                             "</Positions><Faces triangles=\"" + made.Parts.back().Triangles +
                             "\"/></XMLRepresentation>"});
    }
    made.Archive = Writer::Make(entries);
    return made;
  }();
  return input;
}

void BM_DS3DXMLZipEntries(benchmark::State& state) {
  const Input& input = TheInput();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The reader is made anew in each iteration, so opening the archive and listing its entries
    // are part of the time.
    NativeTools_ZIPReader reader(input.Archive.data(), input.Archive.size());
    for (const std::string& name : reader.EnumerateEntries()) {
      const auto content = reader.GetEntry(name);
      // Counts uncompressed bytes, as the reference does, so the two rates can be compared.
      bytes += content.size();
      benchmark::DoNotOptimize(content.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// zlib's raw inflate and crc32 of the same deflate streams, located
// beforehand, into one reused buffer.
void BM_DS3DXMLZipEntries_Reference(benchmark::State& state) {
  const Input& input = TheInput();
  struct Stream {
    std::size_t Offset, Compressed, Size;
  };
  std::vector<Stream> streams;
  for (const auto& r : Writer::FindRecords(input.Archive)) {
    const auto& a = input.Archive;
    // A local header has 30 fixed bytes, then the name and the extra field, whose little-endian
    // lengths stand at offsets 26 and 28. They are read here and not from the central record
    // because its extra field may have another length. For "Part0.3DRep" the name length is 11, so
    // the data starts at Local + 41 plus the extra length.
    const std::size_t nameLength = a[r.Local + 26] | (a[r.Local + 27] << 8);
    const std::size_t extraLength = a[r.Local + 28] | (a[r.Local + 29] << 8);
    // The compressed and uncompressed sizes come from the central record, at offsets 20 and 24.
    streams.push_back({r.Local + 30 + nameLength + extraLength, Writer::Get32(a, r.Central + 20),
                       Writer::Get32(a, r.Central + 24)});
  }
  std::vector<std::uint8_t> buffer;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const Stream& s : streams) {
      buffer.resize(s.Size);
      z_stream z{};
      // Negative window bits select raw deflate: a ZIP entry carries no zlib header or trailer.
      inflateInit2(&z, -MAX_WBITS);
      z.next_in = const_cast<Bytef*>(input.Archive.data() + s.Offset);
      z.avail_in = static_cast<uInt>(s.Compressed);
      z.next_out = buffer.data();
      // The output buffer has exactly the entry's size, so one inflate call with Z_FINISH can take
      // the whole stream.
      z.avail_out = static_cast<uInt>(s.Size);
      inflate(&z, Z_FINISH);
      inflateEnd(&z);
      benchmark::DoNotOptimize(crc32(0, buffer.data(), static_cast<uInt>(s.Size)));
      bytes += s.Size;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// Positions as comma-separated triples and indices as blank-separated ints.
void BM_DS3DXMLNumberLists(benchmark::State& state) {
  const Input& input = TheInput();
  std::size_t bytes = 0;
  std::deque<ferrox::internal::CATCGRSchema_Point> points;
  std::vector<std::vector<std::int32_t>> groups;
  for (auto _ : state) {
    double sum = 0;
    for (const PartText& part : input.Parts) {
      points.clear();
      groups.clear();
      ferrox::internal::ReadPointList(part.Positions, points);
      // Summing uses every value read, so the conversions cannot be optimized away.
      for (const auto& p : points) sum += p[0] + p[1] + p[2];
      // MakePart writes no comma into Triangles, so the ',' passed here does not occur in the
      // text.
      ferrox::internal::ReadIndexGroups(part.Triangles, ',', groups);
      for (const auto& group : groups) {
        for (std::int32_t index : group) sum += index;
      }
      bytes += part.Positions.size() + part.Triangles.size();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_DS3DXMLNumberLists_Reference(benchmark::State& state) {
  const Input& input = TheInput();
  // The explicit C locale fixes '.' as the decimal point whatever the process locale is. It is
  // made and freed outside the timed loop.
  const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    double sum = 0;
    for (const PartText& part : input.Parts) {
      const char* p = part.Positions.c_str();
      for (;;) {
        char* end;
        // strtod_l skips the blanks before a number itself, so just the comma between triples
        // needs a step of its own. When nothing is converted, end stays at p and the list is done.
        const double v = strtod_l(p, &end, c);
        if (end == p) break;
        sum += v;
        p = end;
        if (*p == ',') ++p;
      }
      p = part.Triangles.c_str();
      for (;;) {
        char* end;
        const long v = strtol_l(p, &end, 10, c);
        // The blank after the last index leaves nothing to convert, which ends the loop here.
        if (end == p) break;
        sum += static_cast<double>(v);
        p = end;
      }
      // The same count as in BM_DS3DXMLNumberLists, so both rates refer to the same text.
      bytes += part.Positions.size() + part.Triangles.size();
    }
    benchmark::DoNotOptimize(sum);
  }
  freelocale(c);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

BENCHMARK(BM_DS3DXMLZipEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DS3DXMLZipEntries_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DS3DXMLNumberLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DS3DXMLNumberLists_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
