/*
 * Runs each record through one cache: the first meeting with a key makes an element through the
 * converter and stores it, a later one enters the stored element and returns false. A node that
 * names an assembly goes on to TraverseAsm, which parses the document, makes it the converter's
 * current one and sends its instances back through this visitor. The cache serves every level of
 * that recursion, so a key stored in one document also counts in the others.
 */
#include "INVModelG_ProductStructureVisitorWithConverter.h"

#include "INVModelG_Helper.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Logger.h"
#include "rm/INVRM_AssemblyParser.h"

namespace ferrox::internal {

INVModelG_ProductStructureVisitorWithConverter::INVModelG_ProductStructureVisitorWithConverter(
    INVModelG_ProductStructureConverter& converter, const Base_ProgressStatus& status)
    : myArena(new NCollection_IncAllocator(kCacheBlockSize)),
      myCache(0, std::hash<std::uint64_t>(), std::equal_to<std::uint64_t>(),
              NCollection_StdAllocator<std::pair<const std::uint64_t, Target>>(myArena)),
      myConverter(&converter),
      myStatus(status) {}

template <typename Record>
bool INVModelG_ProductStructureVisitorWithConverter::Enter(const Record& record) {
  const std::uint64_t key = INVModelG_EntityToKeyConverter()(record);
  const auto found = myCache.find(key);
  if (found != myCache.end()) {
    myConverter->VisitEnter(record, found->second, false);
    return false;
  }
  Target element = myConverter->Map(record);
  // Stored before the element is entered or its document expanded: if x.iam places y and y places
  // x, the second meeting with y finds this entry and the recursion ends.
  myCache.emplace(key, element);
  myConverter->VisitEnter(record, element, true);
  return true;
}

template <typename Record>
void INVModelG_ProductStructureVisitorWithConverter::Leave(const Record& record) {
  // Looked up anew, since expanding a node between enter and leave adds entries, and a rehash
  // would invalidate an iterator kept from Enter.
  const auto found = myCache.find(INVModelG_EntityToKeyConverter()(record));
  myConverter->VisitLeave(record, found != myCache.end() ? found->second : Target());
}

bool INVModelG_ProductStructureVisitorWithConverter::VisitEnter(const INVSchema_Node& node) {
  const bool created = Enter(node);
  if (created && INVModelG_Helper::IsAssembly(node)) TraverseAsm(node);
  return created;
}

void INVModelG_ProductStructureVisitorWithConverter::VisitLeave(const INVSchema_Node& node) { Leave(node); }

bool INVModelG_ProductStructureVisitorWithConverter::VisitEnter(const INVSchema_UFRxAssembly& assembly) {
  return Enter(assembly);
}

void INVModelG_ProductStructureVisitorWithConverter::VisitLeave(const INVSchema_UFRxAssembly& assembly) {
  Leave(assembly);
}

bool INVModelG_ProductStructureVisitorWithConverter::VisitEnter(const INVSchema_UFRxInstance& instance) {
  return Enter(instance);
}

void INVModelG_ProductStructureVisitorWithConverter::VisitLeave(const INVSchema_UFRxInstance& instance) {
  Leave(instance);
}

void INVModelG_ProductStructureVisitorWithConverter::TraverseAsm(const INVSchema_Node& node) {
  const Base_UTF16String path = myConverter->CurrentPath(node);
  if (!myConverter->RegularFileFailure(path).empty()) return;
  // The root document counts too: the depth is 65 while the 64th nested document is visited, so an
  // assembly node met there stays unexpanded.
  if (myConverter->DocumentDepth() > kMaxNesting) {
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (logger.CanAccept(Base_Logger::Warning)) {
      logger.ForcedLog(Base_Logger::Warning,
                       Base_UTF16String("Inventor: assemblies nested deeper than " + std::to_string(kMaxNesting) +
                                        " documents at '") +
                           path + Base_UTF16String("'; not expanded"),
                       {"INV/src/INVModelG/INVModelG_ProductStructureVisitorWithConverter", "TraverseAsm", __LINE__});
    }
    return;
  }
  std::unique_ptr<INVBase_BaseModel> parsed = INVRM_AssemblyParser::Parse(path, myStatus);
  auto* assembly = dynamic_cast<INVBase_AssemblyModel*>(parsed.get());
  if (!assembly || !assembly->Root) return;
  // Ownership moves only once the cast has succeeded; on the return above, the unique pointer
  // still frees the model.
  parsed.release();
  std::shared_ptr<INVBase_AssemblyModel> document(assembly);
  mySubAssemblies.push_back(document);
  myConverter->PushDocument(document->Path, document->Root->Directory);
  // Popping in a destructor restores the referring document's paths even when a nested visit
  // throws.
  struct Pop {
    INVModelG_ProductStructureConverter* converter;
    ~Pop() { converter->PopDocument(); }
  } pop{myConverter};
  // Must follow the push, because stored paths are resolved against the current document.
  myConverter->ReadAhead(*document->Root);
  for (const auto& instance : document->Root->Instances) instance->Accept(*this);
}

}  // namespace ferrox::internal
