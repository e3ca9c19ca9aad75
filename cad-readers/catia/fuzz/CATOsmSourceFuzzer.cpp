#include <cstddef>
#include <cstdint>

#include "CATFuzzGuard.h"
#include "osm/CATRM_OSMSourceParser.h"
#include "osm/CATRM_OSMStringReader.h"
#include "osm/CATRM_SpecLinkReader.h"

// Decodes the compact forms, strings and links of specification containers one
// after another, the first byte of each step choosing what, until the bytes
// run out; the strings grow a table as in sequential containers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CATFuzzRun([&] {
        ferrox::Base_ByteView view(data, size);
        const ferrox::internal::CATRM_OSMSourceParser parser(&view);
        ferrox::internal::CATRM_OSMStringReader strings;
        strings.addLiterals = true;
        const ferrox::internal::CATSchema_SpecObjectList objects;
        ferrox::internal::CATRM_SpecLinkReader links(nullptr, objects, data);
        while (view.Remaining() > 0) {
            double value = 0.0;
            switch (parser.Byte() % 8) {
            case 0:
                parser.DecodePositiveI32();
                break;
            case 1:
                parser.DecodeStringIndex();
                break;
            case 2:
                parser.DecodeBufferSize();
                break;
            case 3:
                parser.Decode(value);
                break;
            case 4:
                parser.ParseByteBuffer();
                break;
            case 5:
                strings.ReadOptional(view, data);
                break;
            case 6:
                links.ReadExternalLinkToCache(view);
                break;
            default:
                links.ReadLink(view);
                break;
            }
        }
    });
    return 0;
}
