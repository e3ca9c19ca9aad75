// Bytes written as an assembly document beside a fixed part and a fixed
// sub-assembly, parsed and converted into a model as the reader does. Must
// end in the reader's or the layers' exceptions, never in a crash, a hang
// or an allocation the bytes cannot back.
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "kit/Base/Base_Logger.h"
#include "product/INVModelG_AssemblyTransfer.h"
#include "rm/INVRM_AssemblyParser.h"
#include "testsupport/INVTest_AssemblyWriter.h"
#include "testsupport/INVTest_PartWriter.h"

using namespace ferrox;
using namespace ferrox::internal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const boost::filesystem::path folder = [] {
    Base_Logger::GlobalInstance().SetThreshold(Base_Logger::Fatal + 1);
    const boost::filesystem::path proj =
        boost::filesystem::temp_directory_path() / ("invAssemblyFuzzer-" + std::to_string(::getpid()));
    INVTest_PartWriter::Part part;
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
  try {
    std::shared_ptr<INVBase_AssemblyModel> document =
        INVRM_AssemblyParser::ParseBody(Base_UTF16String(path), Base_ProgressStatus());
    ModelData_Model model;
    INVModelG_AssemblyTransfer::Transfer(document, model, 1.0, std::make_shared<Base_ReaderSharedData>(),
                                         Base_ProgressStatus(), nullptr, {});
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The reader's, the container's and the inflation's errors.
  }
  return 0;
}
