// Binary element stream throughput: writing and reading a record of scalars
// and a large double array against copying the same bytes with memcpy, and
// compressed (.binz) streams and files against zlib's one-call
// compress2/uncompress at level 1 on the same bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVBinarySerializerUtils.h"

using namespace KRV;

namespace {

// 262,144 doubles of 8 bytes give 2,097,152 bytes. The values climb from 0 to 1023.75 in quarter
// steps and then repeat, so changing this pattern also changes the compression figures.
const std::vector<double>& samples() {
  static const std::vector<double> values = [] {
    std::vector<double> v(1 << 18);  // 2 MiB
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i % 4096) * 0.25;
    return v;
  }();
  return values;
}

// The order of these calls is the record's layout. Both read benchmarks repeat it, one by calls
// and one by fixed offsets, so a change here must be made there too.
void writeRecord(BinarySerializerOutputStream& out) {
  out.writeInt16(int16_t(2));
  out.writeBool(true);
  for (int i = 0; i < 64; ++i) out.writeDouble(i * 0.5);
  out.writeDoubleArray(samples().data(), static_cast<int32_t>(samples().size()));
}

// Built once on first use and then shared, as the input of the read and compression benchmarks and
// as the byte count behind each reported rate.
const BinarySerializerOutputStream& written() {
  static const BinarySerializerOutputStream out = [] {
    BinarySerializerOutputStream o;
    writeRecord(o);
    return o;
  }();
  return out;
}

void BM_BinaryStreamWrite(benchmark::State& state) {
  for (auto _ : state) {
    // A new stream for each pass, so growing its buffer is part of the measured time; the
    // reference likewise starts from an empty string.
    BinarySerializerOutputStream out;
    writeRecord(out);
    benchmark::DoNotOptimize(out.getData());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * written().getSize());
}
BENCHMARK(BM_BinaryStreamWrite);

void BM_BinaryStreamWrite_Reference(benchmark::State& state) {
  for (auto _ : state) {
    std::string buffer;
    const int16_t version = 2;
    const bool flag = true;
    // Only the values are copied, without type codes or lengths: 2 + 1 + 512 + 2,097,152 bytes.
    // The rate still uses the stream's size, so both benchmarks divide the same byte count by
    // their time.
    buffer.append(reinterpret_cast<const char*>(&version), 2);
    buffer.append(reinterpret_cast<const char*>(&flag), 1);
    for (int i = 0; i < 64; ++i) {
      const double v = i * 0.5;
      buffer.append(reinterpret_cast<const char*>(&v), 8);
    }
    buffer.append(reinterpret_cast<const char*>(samples().data()), samples().size() * 8);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * written().getSize());
}
BENCHMARK(BM_BinaryStreamWrite_Reference);

void BM_BinaryStreamRead(benchmark::State& state) {
  // Allocated once outside the loop, so that only reading is timed.
  std::vector<double> destination(samples().size());
  for (auto _ : state) {
    BinarySerializerInputStream in(written().getData(), written().getSize(), false);
    benchmark::DoNotOptimize(in.readInt16());
    benchmark::DoNotOptimize(in.readBool());
    for (int i = 0; i < 64; ++i) benchmark::DoNotOptimize(in.readDouble());
    in.readDoubleArray(destination.data(), static_cast<int32_t>(destination.size()));
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * written().getSize());
}
BENCHMARK(BM_BinaryStreamRead);

void BM_BinaryStreamRead_Reference(benchmark::State& state) {
  std::vector<double> destination(samples().size());
  for (auto _ : state) {
    const uint8_t* p = written().getData();
    int16_t version;
    // Each scalar follows a 2-byte type code, so the int16 takes bytes 0 to 3 and the bool bytes 4
    // to 6, which puts the first double element at offset 7.
    std::memcpy(&version, p + 2, 2);
    bool flag;
    std::memcpy(&flag, p + 6, 1);
    std::size_t offset = 7;
    for (int i = 0; i < 64; ++i, offset += 10) {
      double v;
      // The values lie at odd offsets, the first at 9, so they are copied with memcpy instead of
      // being read through a double pointer.
      std::memcpy(&v, p + offset + 2, 8);
      benchmark::DoNotOptimize(v);
    }
    // After 64 elements of 10 bytes the offset is 647. Six bytes of type code and length come
    // before the array data, which therefore starts at 653.
    std::memcpy(destination.data(), p + offset + 6, destination.size() * 8);
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * written().getSize());
}
BENCHMARK(BM_BinaryStreamRead_Reference);

void BM_BinzCompress(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(written().getCompressedData());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * written().getSize());
}
BENCHMARK(BM_BinzCompress);

void BM_BinzCompress_Reference(benchmark::State& state) {
  // compressBound() gives the largest size the result can have, so the target is big enough for
  // any input of this length.
  std::vector<Bytef> target(compressBound(static_cast<uLong>(written().getSize())));
  for (auto _ : state) {
    // Capacity on the way in and compressed length on the way out, so it must be set again for
    // each pass.
    uLongf size = target.size();
    compress2(target.data(), &size, written().getData(), static_cast<uLong>(written().getSize()), 1);
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * written().getSize());
}
BENCHMARK(BM_BinzCompress_Reference);

void BM_BinzInflate(benchmark::State& state) {
  // Compressed before the loop, so only inflating is timed.
  const std::string compressed = written().getCompressedData();
  for (auto _ : state) {
    BinarySerializerInputStream in;
    in.setCompressedData(reinterpret_cast<const uint8_t*>(compressed.data()), static_cast<int32_t>(compressed.size()));
    benchmark::DoNotOptimize(in.getData());
  }
  // The rate counts inflated bytes, not the compressed bytes that go in.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * written().getSize());
  // Uncompressed size divided by compressed size: 4 would mean that the data shrank to a quarter.
  state.counters["ratio"] = static_cast<double>(written().getSize()) / static_cast<double>(compressed.size());
}
BENCHMARK(BM_BinzInflate);

void BM_BinzInflate_Reference(benchmark::State& state) {
  const std::string compressed = written().getCompressedData();
  std::vector<Bytef> target(static_cast<std::size_t>(written().getSize()));
  for (auto _ : state) {
    uLongf size = target.size();
    // Takes the same bytes as the stream benchmark, so the comparison depends on
    // getCompressedData() producing the zlib format.
    uncompress(target.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size());
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * written().getSize());
}
BENCHMARK(BM_BinzInflate_Reference);

// A .binz file read as the loaders read it (the file's bytes through the
// virtual file system, then inflated into the stream's buffer) against stdio
// reading the file in one call and zlib inflating it in one call into a
// buffer of the known final size.
// Written once, removed at exit; the name outlives every static destructor.
const std::string& binzFile() {
  static const std::string* path = [] {
    // The process id keeps benchmark runs going on at the same time from sharing a file.
    auto* p = new std::string("/tmp/kwFileIOBench-" + std::to_string(::getpid()) + ".binz");
    const std::string compressed = written().getCompressedData();
    if (std::FILE* f = std::fopen(p->c_str(), "wb")) {
      std::fwrite(compressed.data(), 1, compressed.size(), f);
      std::fclose(f);
    }
    // atexit() takes a plain function pointer, so the lambda captures nothing and asks binzFile()
    // for the name again; by then the static is set and no new file is written.
    std::atexit([] { std::remove(binzFile().c_str()); });
    return p;
  }();
  return *path;
}

void BM_BinzFileRead(benchmark::State& state) {
  const std::string uri = "file://" + binzFile();
  for (auto _ : state) {
    // Reading the file is inside the loop, so each pass pays for the virtual file system as well
    // as for inflating.
    const std::string bytes = BinarySerializerUtils::readFile(uri);
    BinarySerializerInputStream in;
    in.setCompressedData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    benchmark::DoNotOptimize(in.getData());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * written().getSize());
}
BENCHMARK(BM_BinzFileRead);

void BM_BinzFileRead_Reference(benchmark::State& state) {
  const std::size_t inflatedSize = static_cast<std::size_t>(written().getSize());
  for (auto _ : state) {
    std::FILE* f = std::fopen(binzFile().c_str(), "rb");
    if (!f) {
      // SkipWithError() does not leave the loop by itself, hence the break.
      state.SkipWithError("cannot open the .binz file");
      break;
    }
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // new[] without an initialiser leaves the bytes unset; a std::vector would spend measured time
    // on zeroing them. The same holds for the 2 MiB target below.
    std::unique_ptr<Bytef[]> compressed(new Bytef[static_cast<std::size_t>(size)]);
    const std::size_t got = std::fread(compressed.get(), 1, static_cast<std::size_t>(size), f);
    std::fclose(f);
    std::unique_ptr<Bytef[]> target(new Bytef[inflatedSize]);
    uLongf produced = inflatedSize;
    // Passes the count fread() really delivered, not the size found by seeking.
    uncompress(target.get(), &produced, compressed.get(), got);
    benchmark::DoNotOptimize(target.get());
    benchmark::DoNotOptimize(produced);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * written().getSize());
}
BENCHMARK(BM_BinzFileRead_Reference);

}  // namespace
