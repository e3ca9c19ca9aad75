// invAssemblySeeds <ufrxdoc folder> <stored path folder> <assembly folder>:
// writes the seeds of the assembly fuzz targets with the test writer:
// "UFRxDoc" entries of three releases' layouts (one with its table in a view
// entry, one cut as real documents are), stored-path triples, and assembly
// documents placing the fuzz target's fixed part and sub-assembly.
#include <cstdio>
#include <fstream>
#include <string>

#include "testsupport/INVTest_AssemblyWriter.h"

using namespace ferrox::internal;

namespace {

// The folder must exist already, since ofstream creates none. The temporary stream is flushed and
// closed at the end of the statement.
void Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Returns a new value on each call, so main can alter one sample without touching the next.
// Sub-versions and version are left at the Assembly's defaults.
INVTest_AssemblyWriter::Assembly Sample() {
  INVTest_AssemblyWriter::Assembly assembly;
  assembly.occurrences = {
      {"block:1", "C:\\Work\\Proj\\parts\\block.ipt", "block", INVTest_AssemblyWriter::Translation(10, 0, 0)},
      {"", "C:\\Work\\Proj\\sub\\SUB.IAM", "sub", INVTest_AssemblyWriter::RotationZ(90, 0, 10, 0), 2},
      {"gone:1", "D:\\Library\\gone.ipt", "gone", std::nullopt},
      {"self:1", "C:\\Work\\Proj\\assembly.iam", "self", std::nullopt}};
  assembly.droppedReferences = true;
  return assembly;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: invAssemblySeeds <ufrxdoc folder> <stored path folder> <assembly folder>\n");
    return 2;
  }
  const std::string docs = argv[1], paths = argv[2], assemblies = argv[3];
  INVTest_AssemblyWriter::Assembly sample = Sample();
  // Has to come before the assignments below, because it relies on the default sub-versions. The
  // same sample is then changed step by step, so version 15 applies to the 2024 entry only.
  Save(docs + "/release_2020", INVTest_UFRxDocWriter::Write(INVTest_AssemblyWriter::UFRxDoc(sample)));
  sample.subVersions = INVTest_UFRxDocWriter::SubVersions2015();
  Save(docs + "/release_2015", INVTest_UFRxDocWriter::Write(INVTest_AssemblyWriter::UFRxDoc(sample)));
  sample.subVersions = INVTest_UFRxDocWriter::SubVersions2024();
  sample.version = 15;
  Save(docs + "/release_2024", INVTest_UFRxDocWriter::Write(INVTest_AssemblyWriter::UFRxDoc(sample)));

  const auto triple = [&](const std::string& name, const std::string& stored, const std::string& directory,
                          const std::string& document) {
    // Appending the character '\0' adds one real zero byte between the fields; a "\0" literal
    // would add nothing. The stream operator writes the string's full size, zeros included.
    std::string bytes = stored + '\0' + directory + '\0' + document;
    std::ofstream(paths + "/" + name, std::ios::binary) << bytes;
  };
  // The four triples are a file below the directory, a doubled separator, a share with ".." and a
  // server name in another case, and a file on another drive.
  triple("backslashes", "C:\\Work\\Proj\\parts\\block.ipt", "C:\\Work\\Proj\\", ".iam");
  triple("case", "C:\\\\Work\\PROJ\\Parts\\sub\\PIN.IPT", "C:\\Work\\PROJ\\", "/x.iam");
  triple("share", "\\\\server\\share\\a\\..\\washer.ipt", "\\\\SERVER\\share\\a\\", ".iam");
  triple("drive", "D:\\Library\\bolt.ipt", "C:\\Work\\", ".iam");

  // Starts again from Sample() because the one above now carries the 2024 settings.
  Save(assemblies + "/sample_2020", INVTest_AssemblyWriter::Write(Sample()));
  INVTest_AssemblyWriter::Assembly old = Sample();
  old.subVersions = INVTest_UFRxDocWriter::SubVersions2015();
  old.releaseText = "2015 (Build 190159000, 159)";
  Save(assemblies + "/sample_2015", INVTest_AssemblyWriter::Write(old));
  INVTest_AssemblyWriter::Assembly none = Sample();
  // Only this flag differs from the 2020 sample, so the two documents can be compared directly.
  none.omitUFRxDoc = true;
  Save(assemblies + "/no_ufrxdoc", INVTest_AssemblyWriter::Write(none));
  return 0;
}
