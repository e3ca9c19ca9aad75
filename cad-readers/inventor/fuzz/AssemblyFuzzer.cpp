// Bytes written as an assembly document beside a fixed part and a fixed
// sub-assembly, read by the Inventor reader (ReadFile, Transfer, then the
// Feed of every placed part's B-rep). Must end in false, a logged line or a
// kit exception, never in a crash, a hang, an allocation the bytes cannot
// back or an exception of another kind.
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "impl/INVImpl_Reader.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "testsupport/ACISTest_Writer.h"
#include "testsupport/INVTest_AssemblyWriter.h"
#include "testsupport/INVTest_PartWriter.h"

using namespace ferrox;
using namespace ferrox::internal;

namespace {

// Feeds the B-rep of every part under the element, at most 64 levels down.
void FeedAll(const ModelData_SceneGraphElement& element, int depth) {
  if (element.IsNull() || depth > 64) return;
  if (element.TypeId() == ModelData_TI_Part) {
    const ModelData_Part part(element);
    if (!part.BRepRepresentation().IsNull()) part.BRepRepresentation().Roots();
    return;
  }
  if (element.TypeId() != ModelData_TI_Assembly) return;
  for (const ModelData_Instance& instance : ModelData_Assembly(element).Instances()) {
    FeedAll(instance.Reference(), depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const boost::filesystem::path folder = [] {
    Base_Logger::GlobalInstance().SetThreshold(Base_Logger::Fatal + 1);
    const boost::filesystem::path proj =
        boost::filesystem::temp_directory_path() / ("invAssemblyFuzzer-" + std::to_string(::getpid()));
    ACISTest_Writer acis;
    acis.Box(19, {1, 2, 3, 4, 5, 6}, 4, 3, 2);
    INVTest_PartWriter::Part part;
    INVTest_PartWriter::Body body;
    body.id = 19;
    part.bodies = {body};
    part.acis = acis.Finish();
    INVTest_AssemblyWriter::WriteFile((proj / "parts/block.ipt").string(), INVTest_PartWriter::Write(part));
    INVTest_AssemblyWriter::Assembly sub;
    sub.savedPath = "C:\\Work\\Proj\\sub\\sub.iam";
    sub.occurrences = {{"block:1", "C:\\Work\\Proj\\parts\\block.ipt", "block", INVTest_AssemblyWriter::Identity()}};
    INVTest_AssemblyWriter::WriteFile((proj / "sub/sub.iam").string(), INVTest_AssemblyWriter::Write(sub));
    return proj;
  }();
  const std::string path = (folder / "assembly.iam").string();
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
  // The reader the kit's INV_Reader loads, in this process.
  try {
    INVImpl_Reader reader;
    if (!reader.ReadFile(Base_UTF16String(path))) return 0;
    ModelData_Model model;
    if (!reader.Transfer(model)) return 0;
    for (ModelData_Model::ElementIterator it(model); it.HasNext();) FeedAll(it.Next(), 0);
  } catch (const Base_Exception&) {
  }
  return 0;
}
