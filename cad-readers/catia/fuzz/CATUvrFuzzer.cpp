#include <cstddef>
#include <cstdint>

#include "CATFuzzGuard.h"
#include "cgr/CATRM_UVRDecoder.h"
#include "cgr/CATRM_UVRExtractor.h"
#include "cgr/CATRM_UVRParser.h"
#include "cgr/CATRM_UVRParserHelper.h"
#include "cgr/CATRM_UVRSource.h"
#include "testsupport/CATTest_MeshWalker.h"

using namespace ferrox::internal;

// Runs the tessellation payload's readers one after another over the bytes,
// a byte before each choosing the reader (and its count or width), until
// the bytes run out; then reads the whole input as coded records (first
// byte: the stream kind and version) and as a tessellation container. A tree
// that was read is turned into meshes as the model conversion does (at most
// 100,000 visits).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CATFuzzRun([&] {
        CATRM_UVRSource source(data, size);
        CATRM_UVRDecoder decoder(source);
        while (source.Remaining() > 0) {
            const std::uint8_t op = source.GetByte();
            const unsigned long n = op >> 3;
            switch (op & 7) {
            case 0:
                decoder.DecodeUInt();
                break;
            case 1:
                source.GetBits(n + 1);
                break;
            case 2:
                source.UnpackCBytes(n % 6);
                break;
            case 3:
                decoder.DecodePositions(decoder.DecodeUInt());
                break;
            case 4:
                decoder.DecodeNormals(decoder.DecodeUInt());
                break;
            case 5:
                CATRM_UVRParserHelper::SkipGraphicPrimitive(source);
                break;
            case 6:
                CATRM_UVRParserHelper::ParsePoint(source);
                break;
            default:
                decoder.SkipEncodedInt(n);
                break;
            }
        }
    });
    CATFuzzRun([&] {
        if (size == 0) {
            return;
        }
        CATRM_UVRSource source(data + 1, size - 1);
        CATRM_CGRDriverContext context((data[0] & 1) != 0 ? 3 : 2, (data[0] & 2) != 0 ? 1101909 : 1101910);
        boost::intrusive_ptr<CATCGRSchema_Representation> root;
        CATRM_UVRParser::Paste(source, root, context);
        ferrox::internal::test::CATTest_MeshWalker walker;
        walker.Walk(*root);
    });
    CATFuzzRun([&] {
        unsigned version = 0;
        CATRM_UVRExtractor::Extract(std::span(data, size), version);
    });
    return 0;
}
