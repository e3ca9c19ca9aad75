#include <cstddef>
#include <cstdint>

#include "CATFuzzGuard.h"
#include "osm/CATRM_OSMSourceParser.h"

// Decodes the compact forms of specification containers one after another,
// the first byte of each step choosing the form, until the bytes run out.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CATFuzzRun([&] {
        ferrox::Base_ByteView view(data, size);
        const ferrox::internal::CATRM_OSMSourceParser parser(&view);
        while (view.Remaining() > 0) {
            double value = 0.0;
            switch (parser.Byte() % 5) {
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
            default:
                parser.ParseByteBuffer();
                break;
            }
        }
    });
    return 0;
}
