// Bytes as an assembly's "UFRxDoc" entry: read as the assembly parser reads
// it, then made into instances and nodes as the parser makes them (with no
// placements). The read must stop within the bytes, never crash, hang or
// allocate what the bytes cannot back.
#include <cstddef>
#include <cstdint>
#include <new>

#include "kit/Base/Base_Logger.h"
#include "rm/INVRM_UFRxDocReader.h"
#include "schema/INVSchema_UFRxAssembly.h"

using namespace ferrox;
using namespace ferrox::internal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    Base_Logger::GlobalInstance().SetThreshold(Base_Logger::Fatal + 1);
    return true;
  }();
  (void)quiet;
  Base_ByteView view(data, size);
  try {
    const auto doc = INVRM_UFRxDocReader().DoRead(view);
    if (view.cursor > data + size) __builtin_trap();
    auto assembly = std::make_shared<INVSchema_UFRxAssembly>();
    assembly->Directory = doc->Directory;
    for (const auto& reference : doc->References) {
      if (reference.NodeId == 0 && reference.Name.empty()) continue;
      boost::intrusive_ptr<INVSchema_Node> node(new INVSchema_Node());
      node->Path = doc->NodePaths[reference.NodeId];
      node->Name = Base_UTF16String(reference.NodeName);
      auto instance = std::make_shared<INVSchema_UFRxInstance>();
      instance->Node = node;
      instance->Name = reference.Name;
      assembly->Instances.push_back(std::move(instance));
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // Text conversion errors pass to the caller, as in the reader.
  }
  return 0;
}
