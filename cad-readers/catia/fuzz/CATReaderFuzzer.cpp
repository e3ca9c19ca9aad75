// Bytes after the first as a part, product or CGR file (the first byte picks
// the extension, whether the model is asked for in millimetres or metres,
// and whether PMI is read) in a private temporary folder, read and
// transferred by the reader, then every representation, property table and
// PMI table of the kit model fed. A failed read and the kit's exceptions
// from the transfer or a feed are the expected outcomes.
#include <cstddef>
#include <cstdint>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "impl/CATImpl_Reader.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/CATImpl_ReaderParameters.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_PMITable.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "kit/ModelData/ModelData_PropertyTable.h"

namespace {

using namespace ferrox;

const std::string& Folder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "catia-reader-fuzz-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    return folder;
}

void FeedTables(const ModelData_SceneGraphElement& element)
{
    for (const ModelData_PropertyTable& table : element.Properties()) {
        (void)table.Properties();
    }
    for (const ModelData_PMITable& table : element.PMI()) {
        (void)table.Entries();
    }
}

// Feeds what hangs below the element; the transfer's model is acyclic and
// at most 256 assemblies deep, shared elements are fed once.
void FeedBelow(const ModelData_SceneGraphElement& element, std::vector<ModelData_SceneGraphElement>& fed)
{
    if (element.IsNull()) {
        return;
    }
    for (const ModelData_SceneGraphElement& known : fed) {
        if (known == element) {
            return;
        }
    }
    fed.push_back(element);
    FeedTables(element);
    if (element.TypeId() == ModelData_TI_Instance) {
        FeedBelow(ModelData_Instance(element).Reference(), fed);
    } else if (element.TypeId() == ModelData_TI_Assembly) {
        for (const ModelData_Instance& instance : ModelData_Assembly(element).Instances()) {
            FeedBelow(instance, fed);
        }
    } else if (element.TypeId() == ModelData_TI_Part) {
        const ModelData_Part part(element);
        if (const ModelData_BRepRepresentation brep = part.BRepRepresentation(); !brep.IsNull()) {
            (void)brep.Roots();
        }
        if (const ModelData_PolyRepresentation poly = part.FinestPolyRepresentation(); !poly.IsNull()) {
            (void)poly.Get();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const char* const theExtensions[] = {".CATPart", ".CATProduct", ".cgr"};
    const std::string path = Folder() + "/input" + theExtensions[data[0] % 3];
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    Base_Logger::GlobalInstance().SetThreshold(Base_Logger::Fatal);
    try {
        boost::intrusive_ptr<CATImpl_ReaderParameters> parameters(new CATImpl_ReaderParameters);
        parameters->lengthUnitFactor = (data[0] / 3) % 2 != 0 ? 1000.0 : 1.0;
        parameters->readPMI = (data[0] / 6) % 2 != 0;
        internal::CATImpl_Reader reader(parameters);
        if (reader.ReadFile(Base_UTF16String(path))) {
            ModelData_Model model;
            if (reader.Transfer(model)) {
                std::vector<ModelData_SceneGraphElement> fed;
                ModelData_Model::ElementIterator roots(model);
                while (roots.HasNext()) {
                    FeedBelow(roots.Next(), fed);
                }
            }
        }
    } catch (const Base_Exception&) {
        // The reader's and the kit's errors for bad input.
    }
    std::filesystem::remove(path);
    return 0;
}
