// Bytes taken as a 3DXML file (an in-memory file, so nothing touches the
// disk) go through the reader: every entry, every driver, the link
// resolution, a walk over the parsed model, the transfer into a kit model
// and the feed of every part's polygonal representation. Bad archives must end in the
// reader's exceptions, never in a crash, a hang or an unbounded allocation.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/DS3DXMLBase_VoidEntityVisitor.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "impl/DS3DXMLImpl_Reader.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"

namespace {

// Feeds every part reached from the roots; the model is a tree of shared
// elements, so each element is visited once.
void FeedAll(const ferrox::ModelData_Model& model) {
  std::vector<ferrox::ModelData_SceneGraphElement> open;
  for (ferrox::ModelData_Model::ElementIterator roots(model); roots.HasNext();) open.push_back(roots.Next());
  std::size_t visits = 0;
  while (!open.empty() && ++visits < 100000) {
    const ferrox::ModelData_SceneGraphElement element = open.back();
    open.pop_back();
    const ferrox::ModelData_Part part(element);
    if (!part.IsNull()) part.FinestPolyRepresentation().Get();
    const ferrox::ModelData_Assembly assembly(element);
    if (assembly.IsNull()) continue;
    for (const auto& instance : assembly.Instances()) {
      if (!instance.Reference().IsNull()) open.push_back(instance.Reference());
    }
  }
}

struct Quiet : ferrox::Base_Logger::Listener {
  void Log(int, const ferrox::Base_UTF16String&, const ferrox::Base_Logger::Location&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    ferrox::Base_Logger::GlobalInstance().AddListener(std::make_shared<Quiet>());
    return true;
  }();
  (void)quiet;
  const int fd = memfd_create("archive.3dxml", 0);
  if (fd < 0) return 0;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    ferrox::internal::DS3DXMLImpl_Reader reader(new ferrox::Base_ReaderParametersImpl());
    if (reader.ReadFile(ferrox::Base_UTF16String(path))) {
      ferrox::internal::DS3DXMLBase_VoidEntityVisitor<true> walk;
      reader.ParsedModel()->Accept(walk);
      ferrox::ModelData_Model model;
      reader.Transfer(model);
      FeedAll(model);
    }
  } catch (const ferrox::Base_Exception&) {
  }
  close(fd);
  return 0;
}
