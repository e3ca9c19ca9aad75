/*
 * Drives the low-level readers of specification containers over a single shared view: each step
 * takes one byte, whose remainder by ten chooses a decode, and the chosen reader continues from
 * there. The parser, the string and link readers and the typed value reader all advance that view,
 * and the string and link readers live in one context, so what earlier steps store there can
 * affect later ones.
 */
#include <cstddef>
#include <cstdint>

#include "CATFuzzGuard.h"
#include "osm/CATRM_OSMSourceParser.h"
#include "osm/CATRM_OSMStringReader.h"
#include "osm/CATRM_AnyValueReader.h"
#include "osm/CATRM_OSMReadersContext.h"

// Decodes the compact forms, strings, links and typed values of specification containers one
// after another, the first byte of each step choosing what, until the bytes
// run out; the strings grow a table as in sequential containers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CATFuzzRun([&] {
        ferrox::Base_ByteView view(data, size);
        const ferrox::internal::CATRM_OSMSourceParser parser(&view);
        const ferrox::internal::CATSchema_SpecObjectList objects;
        ferrox::internal::CATRM_OSMReadersContext context(nullptr, objects, false, data);
        // The first byte is looked at but not consumed, so it also chooses the first step: 3 sets
        // kind 'X' and then decodes a double. The size test guards data[0] on empty input.
        context.kind = size > 0 && (data[0] & 1) != 0 ? 'X' : 0;
        context.version = 38;
        context.stringReader.addLiterals = !context.IsIndexed();
        auto& strings = context.stringReader;
        auto& links = context.linkReader;
        const ferrox::internal::CATRM_AnyValueReader values(&view, context);
        while (view.Remaining() > 0) {
            double value = 0.0;
            // Taking the choice byte shrinks the view in every round, so the loop ends even if a
            // decode consumes nothing.
            switch (parser.Byte() % 10) {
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
            case 7:
                links.ReadLink(view);
                break;
            case 8: {
                const unsigned char flags = parser.Byte();
                const unsigned char type = parser.Byte();
                // Braces evaluate from left to right, and flags and type are drawn beforehand, so
                // the three bytes keep their input order.
                values.ReadOSM({flags, type, parser.Byte()});
                break;
            }
            default:
                values.ReadCORBA(parser.Byte(), "VPMesh");
                break;
            }
        }
    });
    return 0;
}
