#include <cstddef>
#include <cstdint>

#include "CATFuzzGuard.h"
#include "osm/CATRM_OSMSourceParser.h"
#include "osm/CATRM_OSMStringReader.h"

// Decodes the compact forms and strings of specification containers one
// after another, the first byte of each step choosing what, until the bytes
// run out; the strings grow a table as in sequential containers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CATFuzzRun([&] {
        ferrox::Base_ByteView view(data, size);
        const ferrox::internal::CATRM_OSMSourceParser parser(&view);
        ferrox::internal::CATRM_OSMStringReader strings;
        strings.addLiterals = true;
        while (view.Remaining() > 0) {
            double value = 0.0;
            switch (parser.Byte() % 6) {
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
            default:
                strings.ReadOptional(view, data);
                break;
            }
        }
    });
    return 0;
}
