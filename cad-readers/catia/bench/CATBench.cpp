// Pairs of the CATIA V5 reader's hot paths against the plain copy or zlib's
// inflate of the same bytes: gathering a stream's chunks, the compact
// integers, the geometry stream and a whole part.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/xpressive/xpressive.hpp>

#include <benchmark/benchmark.h>
#include <zlib.h>
#include <meshoptimizer.h>

#include "KwBenchBrief.h"
#include "base/CATBase_Warnings.h"
#include "cgm/CATRM_CGMAtomicDecoders.h"
#include "cgr/CATRM_UVRDecoder.h"
#include "cgm/CATRM_CGMStreamReader.h"
#include "cgm/CATRM_NURBSDecompactor.h"
#include "kit/Base/Base_Logger.h"
#include "model/CATBase_Models.h"
#include "osm/CATRM_OSMContainerReader.h"
#include "parse/CATRM_Parser.h"
#include "pmi/CATRM_RTFStringContainersBuilder.h"
#include "pmi/CATRM_StdContainerReader.h"
#include "storage/CATRM_FileHelper.h"
#include "testsupport/CATTest_CGMWriter.h"
#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_OsmContainerWriter.h"
#include "testsupport/CATTest_PoleEncoder.h"
#include "testsupport/CATTest_StdContainerWriter.h"
#include "testsupport/CATTest_TempFile.h"
#include "testsupport/CATTest_UvrWriter.h"

namespace {

using namespace ferrox::internal;
using namespace ferrox::internal::test;

// Sizes the buffer with compressBound, zlib's upper limit for the compressed length, so compress2
// has room even for data that does not shrink. compress2 then overwrites size with the length
// really written, and the resize drops the unused tail, so that out.size() can later be passed on
// as the exact input length.
std::vector<unsigned char> Deflated(const std::vector<unsigned char>& data)
{
    uLongf size = compressBound(data.size());
    std::vector<unsigned char> out(size);
    compress2(out.data(), &size, data.data(), data.size(), 6);
    out.resize(size);
    return out;
}

// Shared body of the zlib reference runs. Deflating and allocating happen before the timed loop,
// so only uncompress is measured. Throughput counts the inflated length, which is also the length
// of the encoded stream the paired reader benchmark consumes, so the two byte rates can be
// compared directly.
void Inflate(benchmark::State& state, const std::vector<unsigned char>& original)
{
    const auto deflated = Deflated(original);
    std::vector<unsigned char> out(original.size());
    for (auto _ : state) {
        // uncompress takes the capacity of out through size and returns the written length in it,
        // so size is set afresh in each iteration.
        uLongf size = out.size();
        uncompress(out.data(), &size, deflated.data(), deflated.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(original.size()));
}

// A stream of 16 KiB chunks in shuffled file order, in a mapped file.
struct GatherData
{
    // 4096 chunks of 16 KiB give a 64 MiB file, 256 chunks give 4 MiB. The bytes count from 0 to
    // 255 and wrap. The shuffle has a fixed seed, so one build gathers in the same order on each
    // run.
    GatherData()
    {
        const std::size_t chunks = kw::benchSize<std::size_t>(4096, 256);
        constexpr std::uint32_t chunkSize = 16 * 1024;
        std::vector<unsigned char> bytes(chunks * chunkSize);
        std::iota(bytes.begin(), bytes.end(), 0);
        file = std::make_unique<CATTest_TempFile>(bytes, "gather.bin");
        mapped = CATRM_FileHelper::Map(ferrox::Base_UTF16String(file->Path()));
        std::vector<std::uint32_t> order(chunks);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(1));
        for (std::uint32_t index : order) {
            // The offset is computed in 32 bits: the last of 4096 chunks starts at 4095 * 16384 =
            // 67,092,480, well inside the range. The list order is the stream order, while the
            // offsets jump about in the file.
            info.chunks.push_back({index * chunkSize, chunkSize});
        }
    }
    // Members are destroyed in reverse order, so mapped goes before file. Keep file declared
    // first, or the temporary file object would be gone while the mapping still exists.
    std::unique_ptr<CATTest_TempFile> file;
    CATRM_MappedFile mapped;
    CATRM_StgObjectDataInfo info;
};

GatherData& Gather()
{
    // Built on the first call and then shared by both gather benchmarks. Each calls it ahead of
    // its timed loop, so writing and mapping the file is not measured, and a run that filters out
    // both benchmarks never creates the file.
    static GatherData data;
    return data;
}

void BM_CatGatherStream(benchmark::State& state)
{
    auto& data = Gather();
    for (auto _ : state) {
        // The result lives for one iteration, so allocating and releasing the gathered buffer is
        // part of the measured time, as it is in the reference.
        auto bytes = CATRM_FileHelper::GetStgObjectData(data.mapped.Bytes(), data.info);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.info.TotalSize()));
}
BENCHMARK(BM_CatGatherStream);

void BM_CatGatherStream_Reference(benchmark::State& state)
{
    auto& data = Gather();
    const auto file = data.mapped.Bytes();
    for (auto _ : state) {
        // Allocated inside the loop to match the buffer that GetStgObjectData hands back. The
        // vector also zeroes its bytes before the copies overwrite them, and that is timed too.
        std::vector<unsigned char> bytes(data.info.TotalSize());
        unsigned char* out = bytes.data();
        for (const auto& chunk : data.info.chunks) {
            std::memcpy(out, file.data() + chunk.offset, chunk.size);
            out += chunk.size;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.info.TotalSize()));
}
BENCHMARK(BM_CatGatherStream_Reference);

// Values in the U32, scalable int and scalable short forms, mixed as object
// headers and links hold them.
const std::vector<unsigned char>& CompactValues()
{
    // Encoded once, with a fixed seed, and kept for the whole run, so the decoder and zlib work on
    // identical bytes.
    static const std::vector<unsigned char> bytes = [] {
        CATTest_Bytes out;
        std::mt19937 random(3);
        const std::size_t count = kw::benchSize<std::size_t>(16u << 20, 1u << 18);
        for (std::size_t i = 0; i < count; ++i) {
            // About three quarters of the values are below 60 and the rest range up to 99,999, so
            // small numbers dominate but longer encodings still occur.
            const std::uint32_t value = random() % 4 == 0 ? random() % 100000 : random() % 60;
            // The form depends only on the position: U32, int, short, then again. The stream is
            // read back by the same i % 3 cycle in BM_CatCompactIntegers, so a change to one
            // switch needs the same change in the other.
            switch (i % 3) {
            case 0: CATTest_CGMWriter::U32(out, value); break;
            case 1: CATTest_CGMWriter::ScalableInt(out, random() % 2 ? std::int64_t(value) : -std::int64_t(value)); break;
            // The one-byte form is assembled by hand, with the value above two low bits of 01. The
            // modulo keeps it within a byte: 100 becomes 40 and is stored as (40 << 2) | 1 = 161,
            // and the largest value, 59, gives 237.
            default: out.U8(static_cast<std::uint8_t>(((value % 60) << 2) | 1)); break;
            }
        }
        return out.bytes;
    }();
    return bytes;
}

void BM_CatCompactIntegers(benchmark::State& state)
{
    const auto& bytes = CompactValues();
    const CATRM_CGMScalableAtomicDecoder decoder;
    for (auto _ : state) {
        CATBase_ByteReader reader(bytes);
        std::uint64_t sum = 0;
        // The loop ends when the reader runs out of bytes, not at a count, so i serves only to
        // pick the type. The types of u, s and h select the Decode overload; a decoder that
        // consumed too few or too many bytes would put all later values out of step.
        for (std::size_t i = 0; !reader.AtEnd(); ++i) {
            unsigned int u = 0;
            int s = 0;
            short h = 0;
            switch (i % 3) {
            case 0: decoder.Decode(reader, u); sum += u; break;
            // The cast makes negative values well defined in the unsigned sum: -1 adds
            // 4,294,967,295 here, and a short of -1 adds 65,535 below. The sum uses each decoded
            // value, which keeps the compiler from dropping the decoding.
            case 1: decoder.Decode(reader, s); sum += std::uint32_t(s); break;
            default: decoder.Decode(reader, h); sum += std::uint16_t(h); break;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_CatCompactIntegers);

void BM_CatCompactIntegers_Reference(benchmark::State& state)
{
    Inflate(state, CompactValues());
}
BENCHMARK(BM_CatCompactIntegers_Reference);

// A geometry stream of solids in the link pattern of real parts: cubes of
// varied corners and sizes, every object with the record of its type, so
// that each one decodes as in a real part. Records shorter than 48 bytes are
// followed by doubles with some repetition, which the decoders leave unread,
// so that the stream holds about 58 bytes an object and deflates about as
// well as real geometry.
CATTest_CGMWriter ManySolids(std::size_t objects)
{
    // Starts from a complete solid so that whatever else the writer holds is kept, and replaces
    // only its objects.
    CATTest_CGMWriter writer = CATTest_CGMWriter::Solid();
    writer.objects.clear();
    std::uint64_t offset = 0;
    std::mt19937 random(5);
    // Whole solids are appended, so the result may hold somewhat more than the requested number of
    // objects, but no solid is cut off in the middle of its links.
    while (writer.objects.size() < objects) {
        // Corner coordinates run from 0 to 499.75 in steps of 0.25, and the cube sizes drawn below
        // from 0.5 to 20 in steps of 0.5.
        const std::array<double, 3> corner = {double(random() % 2000) * 0.25, double(random() % 2000) * 0.25,
                                              double(random() % 2000) * 0.25};
        const CATTest_CGMWriter solid = CATTest_CGMWriter::Solid(corner, double(1 + random() % 40) * 0.5);
        for (auto object : solid.objects) {
            // The id and the links of an object move by the same offset, so links keep pointing
            // within their own solid. Ids stay unique as long as those of a single solid span no
            // more than its number of objects, which is what offset grows by.
            object.id += offset;
            for (auto& link : object.links) {
                link += offset;
            }
            // Padding goes in whole doubles, so it may pass 48: a 20-byte body grows to 28, 36, 44
            // and then 52. Bodies that already have 48 bytes are left alone. Only 200 different
            // values are drawn, which gives deflate its repetition.
            while (object.body.size() < 48) {
                const double value = double(random() % 200) * 0.5;
                unsigned char bytes[8];
                std::memcpy(bytes, &value, 8);
                object.body.insert(object.body.end(), bytes, bytes + 8);
            }
            writer.objects.push_back(object);
        }
        offset += solid.objects.size();
    }
    return writer;
}

const std::vector<unsigned char>& GeometryStream()
{
    // 36,000 objects at about 58 bytes make a stream of roughly 2 MB.
    static const std::vector<unsigned char> bytes = ManySolids(kw::benchSize<std::size_t>(36000, 3000)).Write();
    return bytes;
}

void BM_CatCgmStream(benchmark::State& state)
{
    const auto& bytes = GeometryStream();
    // Keeps messages below Fatal out of the measurement. The threshold belongs to the global
    // logger, so it stays raised for benchmarks that run later in the same process.
    ferrox::Base_Logger::GlobalInstance().SetThreshold(ferrox::Base_Logger::Fatal);
    for (auto _ : state) {
        // A fresh model per iteration means each read starts from an empty one. Building and
        // destroying the model is included in the time.
        CATBase_PartModel model(nullptr);
        CATRM_CGMStreamReader::Read(bytes, model, ferrox::Base_ProgressStatus());
        benchmark::DoNotOptimize(model.Size());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_CatCgmStream)->Unit(benchmark::kMillisecond);

void BM_CatCgmStream_Reference(benchmark::State& state)
{
    Inflate(state, GeometryStream());
}
BENCHMARK(BM_CatCgmStream_Reference)->Unit(benchmark::kMillisecond);

// A doubly curved 200 x 200 grid of poles.
const std::vector<unsigned char>& PoleBlock()
{
    static const std::vector<unsigned char> block = [] {
        const std::size_t n = 200;
        std::vector<std::vector<CATTest_PoleEncoder::Point>> grid(n, std::vector<CATTest_PoleEncoder::Point>(n));
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                // u and v run from 0 to 0.995. Bending the grid by sines and cosines makes
                // neighbouring poles differ by changing steps; the first pole, for example, is (0,
                // 2, 0).
                const double u = double(i) / n;
                const double v = double(j) / n;
                grid[i][j] = {100 * u + 3 * std::sin(5 * v), -40 * v + 2 * std::cos(4 * u),
                              10 * std::sin(3 * u) * std::cos(2 * v)};
            }
        }
        return CATTest_PoleEncoder::Encode(grid);
    }();
    return block;
}

void BM_CatCompactPoles(benchmark::State& state)
{
    const auto& block = PoleBlock();
    // Declared outside the loop, so one array receives the poles of all iterations.
    ferrox::Base_Array2D<CATSchema_MathPoint> poles;
    for (auto _ : state) {
        CATBase_ByteReader reader(block);
        // The grid size is passed in by the caller, so both numbers must equal n in PoleBlock.
        CATRM_NURBSDecompactor::ReadCompactPoles(reader, poles, 200, 200);
        benchmark::DoNotOptimize(poles.Data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(block.size()));
}
BENCHMARK(BM_CatCompactPoles);

void BM_CatCompactPoles_Reference(benchmark::State& state)
{
    Inflate(state, PoleBlock());
}
BENCHMARK(BM_CatCompactPoles_Reference);

struct PartData
{
    // Builds a complete part file around the generated geometry. At 360,000 objects of about 58
    // bytes the geometry alone is near 21 MB, and it is split into 64 chunks, so the parse has to
    // gather the stream before decoding it.
    PartData()
    {
        CATTest_FileWriter writer;
        writer.symbols = CATTest_FileWriter::PartSymbols();
        writer.linkNumbers = {1, 2, 3};
        writer.geometry = ManySolids(kw::benchSize<std::size_t>(360000, 3000));
        writer.geometryChunks = 64;
        bytes = writer.Part();
        file = std::make_unique<CATTest_TempFile>(bytes, "large.CATPart");
    }
    // Kept beside the file because the reference deflates these bytes and both benchmarks take
    // their byte count from them.
    std::vector<unsigned char> bytes;
    std::unique_ptr<CATTest_TempFile> file;
};

PartData& Part()
{
    static PartData data;
    return data;
}

void BM_CatPartParse(benchmark::State& state)
{
    auto& part = Part();
    ferrox::Base_Logger::GlobalInstance().SetThreshold(ferrox::Base_Logger::Fatal);
    for (auto _ : state) {
        // Parse is given a path, so opening and reading the file are timed along with decoding.
        // The returned model is released at the end of the iteration, also inside the timing.
        auto model = CATRM_Parser::Parse(ferrox::Base_UTF16String(part.file->Path()), ferrox::Base_ProgressStatus());
        benchmark::DoNotOptimize(model.get());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(part.bytes.size()));
}
BENCHMARK(BM_CatPartParse)->Unit(benchmark::kMillisecond);

// Reading the file with read and inflating its deflated bytes.
void BM_CatPartParse_Reference(benchmark::State& state)
{
    auto& part = Part();
    // Compressing and writing the compressed file are done once, before the loop. Only opening,
    // reading, closing and inflating are timed, to match a parse that starts from a path.
    const auto deflated = Deflated(part.bytes);
    const auto deflatedFile = std::make_unique<CATTest_TempFile>(deflated, "large.z");
    std::vector<unsigned char> buffer(deflated.size());
    std::vector<unsigned char> out(part.bytes.size());
    for (auto _ : state) {
        FILE* in = std::fopen(deflatedFile->Path().c_str(), "rb");
        const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), in);
        std::fclose(in);
        uLongf size = out.size();
        // The input length is the count fread returned, while size goes in as the capacity of out
        // and is reset for each call.
        uncompress(out.data(), &size, buffer.data(), read);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the bytes of the part itself, not of the smaller compressed file, so the rate is on
    // the same basis as that of BM_CatPartParse.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(part.bytes.size()));
}
BENCHMARK(BM_CatPartParse_Reference)->Unit(benchmark::kMillisecond);

// An indexed specification container shaped like a part's: plain objects
// and literals with the attribute mix of real ones (doubles, integers, texts
// shared through the table, external links and link lists), the
// properties "VPGlobal" and "VPMesh", no early objects; about 8 MB at full
// size.
const std::vector<unsigned char>& OsmContainer()
{
    static const std::vector<unsigned char> bytes = [] {
        using W = CATTest_OsmContainerWriter;
        W writer;
        // The "Ref" attribute given to each record below refers to {2, 0}, the first of these
        // entries.
        writer.externalLinks = {{2, 0}, {3, 0}};
        const std::size_t count = kw::benchSize<std::size_t>(50000, 2000);
        std::mt19937 random(5);
        for (std::size_t i = 0; i < count; ++i) {
            W::Record record;
            // Every fourth record is a literal. With the type names chosen below, the records
            // repeat as GSMPlane, Pad, GSMPlane, literal.
            const bool literal = i % 4 == 3;
            record.kind = literal ? 2 : 0;
            record.headerFlags = 0x0800;
            // Tags start at 1 and are unique, whereas the secondary tags are random and repeat.
            record.tag = static_cast<std::int32_t>(i + 1);
            record.secondaryTag = static_cast<int>(random() % 1000);
            // Names recur every 200 records. As 200 is a multiple of 4, the literals always fall
            // on the same remainders, which leaves 150 different "Feature." names. Together with
            // the 50 labels below, this makes the text table heavily shared.
            record.name = literal ? "LENGTH" : "Feature." + std::to_string(i % 200);
            record.typeName = literal ? "Offset" : (i % 2 == 0 ? "GSMPlane" : "Pad");
            record.ownerLink = static_cast<int>(i % 3);
            // Dividing by 7 leaves most values with a long binary fraction, so the doubles do not
            // consist mainly of zero bytes.
            const double value = static_cast<double>(random() % 10000) / 7.0;
            record.attributes = {
                {"Length", 1, {0, 7}, W::DoubleValue(value)},
                {"Count", 2, {0, 8}, W::IntValue(static_cast<int>(random() % 5000))},
                {"Mode", 3, {0, 8}, W::IntValue(static_cast<int>(random() % 40))},
                {"Label", 4, {0, 18}, W::StringValue("Part" + std::to_string(i % 50))},
                {"Flag", 5, {0, 17}, W::IntValue(1)},
                {"Ref", 6, {0, 24}, W::ExternalLinkValue({2, 0})},
                {"Refs", 7, {0x20, 28}, W::ListValue({W::IntValue(1), W::IntValue(2), W::IntValue(300)})},
            };
            // A literal carries the same number twice, as its "Length" attribute and as its
            // literal value.
            if (literal) {
                record.literalType = 21;
                record.literalName = "LENGTH";
                record.literalValue = W::DoubleValue(value);
            }
            // Properties are callbacks that receive the writer and emit their own raw buffers,
            // here of three and seven bytes.
            record.properties = {
                {"VPGlobal", 13, [](W& w) { w.Buffer({0x00, 0x00, 0x01}); }},
                {"VPMesh", 13, [](W& w) { w.Buffer({0x00, 0x23, 0x10, 0x20, 0x30, 0x40, 0x7F}); }},
            };
            writer.records.push_back(std::move(record));
        }
        return writer.Write();
    }();
    return bytes;
}

// Read with the flags the part parser gives a part container without PMI.
void BM_OsmContainerRead(benchmark::State& state)
{
    const auto& bytes = OsmContainer();
    for (auto _ : state) {
        // Held by pointer so that the model can be destroyed at a chosen place, inside the paused
        // section. A plain local would be destroyed at the end of the iteration, after timing has
        // resumed.
        auto model = std::make_unique<CATBase_PartModel>(nullptr);
        CATRM_OSMContainerReader reader;
        reader.SetFlags(true, true, false);
        reader.Read(bytes, *model, model->partSpecObjects, nullptr);
        benchmark::DoNotOptimize(model->partSpecObjects.data());
        // Freeing the objects is the model owner's cost, not the read's.
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_OsmContainerRead)->Unit(benchmark::kMillisecond);

void BM_OsmContainerRead_Reference(benchmark::State& state)
{
    Inflate(state, OsmContainer());
}
BENCHMARK(BM_OsmContainerRead_Reference)->Unit(benchmark::kMillisecond);

// A million vertices of a tessellation payload: positions with the code mix
// of real payloads and unit normals, as written, and the same vertices as
// 24-byte binary32 positions and normals.
struct UvrVertices
{
    // Generates the vertices once and stores them in two forms: the encoded payload for the UVR
    // decoder, and plain floats as the source for meshoptimizer.
    UvrVertices()
    {
        std::vector<std::array<float, 3>> points, normals;
        std::vector<int> codes;
        count = kw::benchSize<std::size_t>(1000000, 20000);
        CATTest_UvrWriter::RealMix(count, 3, points, codes, normals);
        CATTest_UvrWriter writer;
        // Positions are written ahead of normals, and BM_UvrDecodeVertices has to decode them in
        // that same order from its single source.
        writer.Positions(points, codes).Normals(normals);
        payload = std::move(writer.out);
        // Interleaves x, y, z and the three normal components, so vertex i starts at float 6 * i
        // and takes 6 * 4 = 24 bytes, the stride given to meshoptimizer.
        for (std::size_t i = 0; i < count; ++i) {
            vertices.insert(vertices.end(), points[i].begin(), points[i].end());
            vertices.insert(vertices.end(), normals[i].begin(), normals[i].end());
        }
    }
    std::size_t count = 0;
    std::vector<unsigned char> payload;
    std::vector<float> vertices;
};

const UvrVertices& Vertices()
{
    static const UvrVertices data;
    return data;
}

void BM_UvrDecodeVertices(benchmark::State& state)
{
    const auto& data = Vertices();
    for (auto _ : state) {
        // Source and decoder are made anew in each iteration, so decoding starts again at the
        // first byte of the payload.
        CATRM_UVRSource source(data.payload.data(), data.payload.size());
        CATRM_UVRDecoder decoder(source);
        auto positions = decoder.DecodePositions(data.count);
        auto normals = decoder.DecodeNormals(data.count);
        benchmark::DoNotOptimize(positions.back());
        benchmark::DoNotOptimize(normals.back());
    }
    // Counts vertices rather than bytes, because the two benchmarks read different encodings of
    // different lengths.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(data.count));
}
BENCHMARK(BM_UvrDecodeVertices)->Unit(benchmark::kMillisecond);

void BM_UvrDecodeVertices_Reference(benchmark::State& state)
{
    const auto& data = Vertices();
    // Allocated at the library's upper bound, then cut to the length the encoder returns, since
    // the decoder expects the exact encoded size. This happens once, outside the timing.
    std::vector<unsigned char> encoded(meshopt_encodeVertexBufferBound(data.count, 24));
    encoded.resize(meshopt_encodeVertexBuffer(encoded.data(), encoded.size(), data.vertices.data(), data.count, 24));
    std::vector<float> decoded(data.count * 6);
    for (auto _ : state) {
        meshopt_decodeVertexBuffer(decoded.data(), data.count, 24, encoded.data(), encoded.size());
        benchmark::DoNotOptimize(decoded.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(data.count));
}
BENCHMARK(BM_UvrDecodeVertices_Reference)->Unit(benchmark::kMillisecond);

// A drafting standard of 2,500 value nodes, the size of a real one.
const std::vector<unsigned char>& StdContainer()
{
    static const auto bytes = CATTest_StdContainerWriter::Large(kw::benchSize(2500, 250));
    return bytes;
}

void BM_StdContainerRead(benchmark::State& state)
{
    const auto& bytes = StdContainer();
    for (auto _ : state) {
        // A new storage for each read, so that results do not pile up from one iteration to the
        // next.
        CATRM_PMIStorage storage;
        CATRM_StdContainerReader::Read(bytes, storage);
        benchmark::DoNotOptimize(storage.standards.size());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_StdContainerRead)->Unit(benchmark::kMicrosecond);

// The same tree, read back from the JSON that boost::property_tree writes.
void BM_StdContainerRead_Reference(benchmark::State& state)
{
    CATRM_PMIStorage storage;
    // The JSON is produced from what the container reader itself yields, once and outside the
    // timing, so both benchmarks end with the same content.
    CATRM_StdContainerReader::Read(StdContainer(), storage);
    std::ostringstream json;
    boost::property_tree::write_json(json, storage.standards.at("ISO"));
    const std::string text = json.str();
    for (auto _ : state) {
        std::istringstream in(text);
        boost::property_tree::ptree tree;
        boost::property_tree::read_json(in, tree);
        benchmark::DoNotOptimize(tree.size());
    }
    // Uses the size of the container, not of the JSON text, so both rates refer to the same amount
    // of source data.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(StdContainer().size()));
}
BENCHMARK(BM_StdContainerRead_Reference)->Unit(benchmark::kMicrosecond);

// Annotation texts shaped like real ones: font and colour tables, then one
// to four runs, some in field groups.
const std::vector<std::string>& RtfTexts()
{
    static const auto texts = [] {
        std::vector<std::string> list;
        const int count = kw::benchSize(10000, 1000);
        for (int i = 0; i < count; ++i) {
            std::string text = "{{\\fonttbl{\\f0 Arial;}{\\f1 Monospac821 BT;}}{\\colortbl;\\red0\\green0\\blue0;}";
            // Text i gets i % 4 + 1 runs, and the second run, where there is one, is the field
            // group. Text 0 has the single run "Dimension 0", and text 3 has four with the field
            // in second place, an average of 2.5 runs a text.
            for (int run = 0; run <= i % 4; ++run) {
                if (run == 1) {
                    text += "{\\field{\\*\\dsindex1}{\\fldrslt {\\ql\\fs3500\\f1\\cf1\\expnd0 A}}}";
                } else {
                    text += "{\\ql\\fs3500\\f1\\cf1\\expnd0\\par Dimension " + std::to_string(i) + "}";
                }
            }
            // Closes the outer group opened at the start of the text, so the braces balance.
            list.push_back(text + "}");
        }
        return list;
    }();
    return texts;
}

void BM_RtfRuns(benchmark::State& state)
{
    const auto& texts = RtfTexts();
    for (auto _ : state) {
        std::size_t runs = 0;
        for (const auto& text : texts) {
            // Each text gets its own builder, so no state carries over between texts; constructing
            // it is part of the measured cost.
            CATRM_RTFStringContainersBuilder builder;
            runs += builder.Build(text).size();
        }
        benchmark::DoNotOptimize(runs);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(texts.size()));
}
BENCHMARK(BM_RtfRuns)->Unit(benchmark::kMillisecond);

// The tokens alone, found by the boost::xpressive token pattern.
void BM_RtfRuns_Reference(benchmark::State& state)
{
    using namespace boost::xpressive;
    const auto& texts = RtfTexts();
    // Compiled once, before the loop, so only matching is timed. The alternatives are a single
    // brace, a backslash with word characters, and a text stretch that begins with a blank and may
    // contain escaped backslashes and braces. Characters that fit none of them are skipped by the
    // search.
    const sregex pattern = sregex::compile("{|}|(\\\\\\w+)|( ([^\\\\}]*(\\\\\\\\)?(\\\\({))?(\\\\(}))?)+)");
    for (auto _ : state) {
        std::size_t tokens = 0;
        for (const auto& text : texts) {
            // A default-constructed iterator marks the end of the matches. The iterator refers to
            // the text and the pattern, so both must outlive it.
            for (sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
                tokens += it->length() > 0;
            }
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(texts.size()));
}
BENCHMARK(BM_RtfRuns_Reference)->Unit(benchmark::kMillisecond);

} // namespace
