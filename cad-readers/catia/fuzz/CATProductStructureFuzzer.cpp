// Bytes drive a product model built in memory: objects with "_Component"
// lists (links to any object, the root and ancestors among them), object and
// external references (a part file, a missing file, a folder, a FIFO, the
// product itself, a file that is no CATIA file; stored as files or PDM
// references), and "VPGlobal", "VPAsm", "_InstanceName" and "_Position"
// values of the types and lengths the bytes choose. The product is then
// transferred; the kit model must be acyclic, at most 256 assemblies deep,
// with every placement finite, and the only exceptions the reader's own.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CATFuzzGuard.h"
#include "base/CATBase_Exception.h"
#include "base/CATBase_Warnings.h"
#include "kit/Exchange/Base_ReaderParametersImpl.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "modelg/CATModelG_ProductStructureConverter.h"
#include "schema/CATSchema_SpecExternalLink.h"
#include "schema/CATSchema_SpecObjectLink.h"
#include "schema/CATSchema_VisualProperty.h"
#include "testsupport/CATTest_FileWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace ferrox;
using namespace ferrox::internal;

// Built on the first call and then shared by all inputs of the process, so the inputs differ only
// in the model, not in the files on disk.
const fs::path& Sandbox()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "catia-product-fuzz-XXXXXX").string();
        // mkdtemp replaces the X characters in place, which is why the pattern has to be a mutable
        // string that outlives the call.
        const fs::path root(mkdtemp(pattern.data()));
        test::CATTest_FileWriter writer;
        writer.symbols = test::CATTest_FileWriter::PartSymbols();
        writer.linkNumbers = {1, 2, 3};
        const std::vector<unsigned char> part = writer.Part();
        std::ofstream(root / "p.CATPart", std::ios::binary)
            .write(reinterpret_cast<const char*>(part.data()), static_cast<std::streamsize>(part.size()));
        std::ofstream(root / "top.CATProduct") << "not a product";
        std::ofstream(root / "junk.CATProduct") << "junk";
        // A directory with a part's extension: the path exists, yet it cannot be read as a file.
        // The FIFO made next is a similar case, where a plain blocking open for reading would wait
        // for a writer.
        fs::create_directories(root / "d.CATPart");
        ::mkfifo((root / "f.CATPart").c_str(), 0600);
        return root;
    }();
    return folder;
}

// Past the end Next gives 0, so the remaining nodes get flags of 0 and stay bare, and counts read
// from the input become 0.
class Bytes
{
public:
    Bytes(const std::uint8_t* data, std::size_t size) : myData(data), mySize(size) {}
    std::uint8_t Next() { return myAt < mySize ? myData[myAt++] : 0; }
    // Six of the eight selector values give fixed numbers, among them NaN and infinity; the other
    // two build a double from raw bits. On an exhausted input the selector is 0, so the result is
    // NaN rather than 0.
    double Real()
    {
        switch (Next() % 8) {
        case 0:
            return std::numeric_limits<double>::quiet_NaN();
        case 1:
            return std::numeric_limits<double>::infinity();
        case 2:
            return 0.0;
        case 3:
            return 1.0;
        case 4:
            return -1.0;
        case 5:
            return 1e-6;
        default: {
            // The first byte read becomes the highest, whatever the machine's byte order: 3F F0
            // followed by six zero bytes gives 1.0. memcpy then reinterprets the bits without
            // breaking the aliasing rules.
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) {
                bits = (bits << 8) | Next();
            }
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        }
    }

private:
    const std::uint8_t* myData;
    std::size_t mySize;
    std::size_t myAt = 0;
};

// Returns a reference to the concrete attribute so that the caller can fill it in after it is
// stored. It stays valid when the attribute list grows, because the list holds pointers and the
// attribute itself does not move.
template <class Attribute>
Attribute& Add(CATSchema_SpecObject& object, const std::string& name)
{
    auto attribute = std::make_unique<Attribute>();
    attribute->name = name;
    Attribute& added = *attribute;
    object.attributes.push_back(std::move(attribute));
    return added;
}

std::shared_ptr<CATSchema_SpecObjectLink> LinkTo(CATSchema_SpecObject* object)
{
    auto link = std::make_shared<CATSchema_SpecObjectLink>();
    link->object = object;
    return link;
}

// gp_Trsf counts from 1 and has three rows and four columns, the fourth being the translation; the
// fixed bottom row is not stored.
bool Finite(const ModelData_Transformation& transformation)
{
    const gp_Trsf& trsf = transformation.Trsf();
    for (int row = 1; row <= 3; ++row) {
        for (int column = 1; column <= 4; ++column) {
            if (!std::isfinite(trsf.Value(row, column))) {
                return false;
            }
        }
    }
    return true;
}

// Depth-first over the kit model, marking the branch: an element met again
// on its own branch is a cycle.
void Check(const ModelData_SceneGraphElement& element, std::vector<ModelData_SceneGraphElement>& branch,
           std::size_t assemblies)
{
    if (element.IsNull()) {
        return;
    }
    // Only the elements above this one are compared, so an assembly reached twice along different
    // branches is allowed; only meeting itself again aborts.
    for (const auto& above : branch) {
        if (above == element) {
            std::abort();
        }
    }
    // Parts are leaves and return before the push, so they need no pop.
    if (element.TypeId() == ModelData_TI_Part) {
        return;
    }
    branch.push_back(element);
    if (element.TypeId() == ModelData_TI_Instance) {
        const ModelData_Instance instance(element);
        if (!Finite(instance.Transformation())) {
            std::abort();
        }
        // An instance adds no depth: the count is passed on unchanged and grows only when an
        // assembly descends into its instances.
        Check(instance.Reference(), branch, assemblies);
    } else {
        // The count passed in excludes this assembly. With a limit of 256, a call with 255 is the
        // deepest that passes and one with 256 aborts.
        if (assemblies + 1 > CATModelG_ProductStructureVisitor::theMaxDepth) {
            std::abort();
        }
        for (const auto& instance : ModelData_Assembly(element).Instances()) {
            Check(instance, branch, assemblies + 1);
        }
    }
    // Pairs with the push above. Without it a sibling using the same assembly would be taken for a
    // cycle.
    branch.pop_back();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    const fs::path& box = Sandbox();
    // The C:\proj entries share the folder of the product's stored path set below, while
    // product.path names the real sandbox file. Of their file names, Gone.CATPart is the one with
    // no counterpart in the sandbox, and P.CATPART differs from it in case.
    const std::vector<std::string> paths = {
        (box / "p.CATPart").string(), "C:\\proj\\p.CATPart", "C:\\proj\\Gone.CATPart", (box / "d.CATPart").string(),
        "C:\\proj\\f.CATPart", (box / "top.CATProduct").string(), "C:\\proj\\junk.CATProduct",
        "pdm;id=1;C:\\proj\\P.CATPART;rev=A", "", "\\\\srv\\share\\p.CATPart"};

    auto document = std::make_unique<CATSchema_DocumentProperty>();
    auto self = std::make_unique<CATSchema_SymbolProperty>();
    self->filePath.path = "C:\\proj\\top.CATProduct";
    document->symbolProperties.push_back(std::move(self));
    CATBase_ProductModel product(std::move(document));
    product.path = (box / "top.CATProduct").string();

    // A deque, because links keep raw pointers to its elements: emplace_back leaves existing
    // elements in place, where a growing vector would move them.
    std::deque<CATSchema_SymbolProperty> symbols;
    // Between 1 and 24 product nodes. Twice as many objects are made: the first half are the
    // nodes, the second half the bags that carry their positions.
    const std::size_t count = 1 + in.Next() % 24;
    for (std::size_t i = 0; i < 2 * count; ++i) {
        auto object = std::make_unique<CATSchema_SpecObject>();
        object->tag = static_cast<std::int32_t>(i + 1);
        object->typeName = i % 3 == 0 ? "ASMPRODUCT" : (i % 3 == 1 ? "Gear" : "Placement");
        product.partSpecObjects.push_back(std::move(object));
    }
    // The modulo by count, not by the list size, keeps links within the nodes: with 5 nodes, a
    // byte of 12 gives node 2. The node itself and the root at index 0 can be chosen too, which is
    // how cycles arise.
    const auto object = [&](std::uint8_t b) { return product.partSpecObjects[b % count].get(); };
    product.partSpecObjects[0]->properties.emplace_back("IsRoot", boost::any(true));
    for (std::size_t k = 0; k < count; ++k) {
        CATSchema_SpecObject& o = *product.partSpecObjects[k];
        // Each of the low six bits switches on one feature: 33 gives a component list and a
        // position, and nothing else.
        const std::uint8_t flags = in.Next();
        if ((flags & 1) != 0) {
            auto& components = Add<CATSchema_SpecAttribute>(o, "_Component");
            // Up to four links, and the same node may be drawn more than once.
            for (std::uint8_t n = in.Next() % 5; n > 0; --n) {
                components.links.push_back(LinkTo(object(in.Next())));
            }
        }
        if ((flags & 2) != 0) {
            // An even kind refers to a node of this product, an odd one to an external file. Bit 1
            // then decides whether the external link has a symbol: 3 has one, 1 leaves it null.
            const std::uint8_t kind = in.Next();
            if (kind % 2 == 0) {
                o.relation1 = LinkTo(object(in.Next()));
            } else {
                CATSchema_SymbolProperty& symbol = symbols.emplace_back();
                symbol.documentKind = in.Next() % 5;
                symbol.filePath.path = paths[in.Next() % paths.size()];
                symbol.filePath.locationKind = in.Next() % 3;
                auto link = std::make_shared<CATSchema_SpecExternalLink>();
                link->symbolProperty = (kind & 2) != 0 ? &symbol : nullptr;
                o.relation1 = link;
            }
        }
        if ((flags & 4) != 0) {
            const std::uint8_t v = in.Next();
            // Remainder 0 gives false, 1 gives true and 2 stores an int instead of a bool, so 5 is
            // stored as the int 5.
            o.properties.emplace_back("VPGlobal", v % 3 == 2 ? boost::any(int(v)) : boost::any(v % 3 == 1));
        }
        if ((flags & 8) != 0) {
            CATSchema_VisualProperty visual;
            if (in.Next() % 2 != 0) {
                visual.color = CATSchema_VisualProperty::RGB{in.Next(), in.Next(), in.Next()};
            }
            visual.packed = static_cast<std::uint32_t>(in.Next()) << 16 | static_cast<std::uint32_t>(in.Next()) << 24;
            // A quarter of the selector values store a double in place of the visual property, so
            // the reader meets a value of another type under a known name.
            o.properties.emplace_back("VPAsm", in.Next() % 4 == 0 ? boost::any(1.5) : boost::any(visual));
        }
        if ((flags & 16) != 0) {
            auto& name = Add<CATSchema_SpecAttributeWithValue>(o, "_InstanceName");
            name.value = in.Next() % 4 == 0 ? boost::any(7) : boost::any(std::make_shared<std::string>("I"));
        }
        if ((flags & 32) != 0) {
            // Each node has its own bag, count places further on: with 5 nodes, node 2 uses object
            // 7. No two nodes therefore write to the same position.
            CATSchema_SpecObject& bag = *product.partSpecObjects[count + k];
            Add<CATSchema_SpecAttribute>(o, "_BagRepsList").links.push_back(LinkTo(&bag));
            auto& position = Add<CATSchema_SpecAttributeWithValue>(bag, "_Position");
            if (in.Next() % 8 == 0) {
                position.value = std::vector<std::shared_ptr<std::string>>{};
            } else {
                // From 0 to 14 numbers, so short and overlong lists both occur. Plain lists hold
                // only -1, 0 and 1; the others come from Real and may contain NaN or infinity.
                std::vector<double> values;
                const bool plain = in.Next() % 2 == 0;
                for (std::uint8_t n = in.Next() % 15; n > 0; --n) {
                    values.push_back(plain ? static_cast<double>(in.Next() % 3) - 1.0 : in.Real());
                }
                position.value = values;
            }
        }
    }

    CATFuzzRun([&] {
        const CATBase_WarningCollector quiet;
        // Only the reader's own exception type is absorbed here, and the model is then not
        // checked. Others leave the lambda, and the aborts in Check are not exceptions, so this
        // handler cannot hide them.
        try {
            ModelData_Model model;
            {
                // Declared before the repository that is built on it, so it is destroyed after it.
                // The inner block ends the visitor, converter and repository before the finished
                // model is walked.
                Base_ReaderSharedData::MissingReferenceTable missing;
                CATBase_ExternalReferencesRepository repository(missing);
                CATModelG_ProductStructureConverter converter(model, new Base_ReaderParametersImpl, repository);
                CATModelG_ProductStructureVisitorWithConverter visitor((data[0] & 1) != 0, repository, converter);
                CATModelG_Assembly root(product.Root(), &product, nullptr);
                root.Accept(visitor);
            }
            ModelData_Model::ElementIterator roots(model);
            // Shared by all roots: Check pops what it pushes, so the branch is empty again before
            // the next root.
            std::vector<ModelData_SceneGraphElement> branch;
            while (roots.HasNext()) {
                Check(roots.Next(), branch, 0);
            }
        } catch (const CATBase_Exception&) {
        }
    });
    return 0;
}
