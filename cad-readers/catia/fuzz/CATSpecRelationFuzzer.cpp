#include <cstddef>
#include <cstdint>
#include <memory>

#include "CATFuzzGuard.h"
#include "model/CATBase_Models.h"
#include "osm/CATRM_OSMReadersContext.h"
#include "osm/CATRM_SpecRelationReader.h"

using namespace ferrox::internal;

namespace {

std::unique_ptr<CATSchema_DocumentProperty> Document()
{
    auto document = std::make_unique<CATSchema_DocumentProperty>();
    for (const int number : {1, 2}) {
        auto property = std::make_unique<CATSchema_SymbolProperty>();
        property->linkNumber = number;
        document->symbolProperties.push_back(std::move(property));
    }
    return document;
}

// Objects 7 ("View", with a list attribute "paramin" and a plain "a"), 8
// ("Pad") and 9 (early, with "DimInst").
void AddObjects(CATSchema_SpecObjectList& objects)
{
    auto view = std::make_unique<CATSchema_SpecObject>();
    view->tag = 7;
    view->typeName = "View";
    auto paramin = std::make_unique<CATSchema_SpecAttribute>();
    paramin->name = "paramin";
    paramin->typeCode.flags = 0x20;
    view->attributes.push_back(std::move(paramin));
    auto plain = std::make_unique<CATSchema_SpecAttribute>();
    plain->name = "a";
    view->attributes.push_back(std::move(plain));
    objects.push_back(std::move(view));
    auto pad = std::make_unique<CATSchema_SpecObject>();
    pad->tag = 8;
    pad->typeName = "Pad";
    objects.push_back(std::move(pad));
    auto early = std::make_unique<CATSchema_SpecEarly>();
    early->tag = 9;
    early->typeName = "CATDrwDimensionEarly";
    auto dimInst = std::make_unique<CATSchema_SpecAttributeEarly>();
    dimInst->name = "DimInst";
    early->attributes.push_back(std::move(dimInst));
    objects.push_back(std::move(early));
}

} // namespace

// The first byte chooses the container kind (bit 0: indexed), the model
// (bit 1: a product) and the white list (bit 2), the second the version;
// then records follow, each after a byte that picks the object it belongs
// to. External links go through the link reader's cache first.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    CATFuzzRun([&] {
        std::unique_ptr<CATBase_Model> model;
        if ((data[0] & 2) != 0) {
            model = std::make_unique<CATBase_ProductModel>(Document());
        } else {
            model = std::make_unique<CATBase_PartModel>(Document());
        }
        CATSchema_SpecObjectList objects;
        AddObjects(objects);
        CATRM_OSMReadersContext context(model.get(), objects, (data[0] & 4) != 0, data);
        context.kind = (data[0] & 1) != 0 ? 'X' : 'S';
        context.version = data[1];
        ferrox::Base_ByteView view(data + 2, size - 2);
        const std::uint8_t cached[] = {0x82, 0xE6};
        ferrox::Base_ByteView link(cached, sizeof cached);
        context.linkReader.ReadExternalLinkToCache(link);
        context.linkReader.EnableFastLookup();
        while (view.Remaining() > 0) {
            const std::size_t index = *view.cursor++ % objects.size();
            CATRM_SpecRelationReader::Read(view, context, *objects[index]);
        }
    });
    return 0;
}
