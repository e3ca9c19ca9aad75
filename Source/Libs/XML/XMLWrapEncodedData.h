#pragma once

// Typed character data of the XML layer: byte strings, integers, booleans and
// floating-point values with a text form and an octet form. The octet forms are
// the built-in encoding algorithms of Fast Infoset (ITU-T X.891), numbers 1-10
// there, without the UUID algorithm. Attribute lists own such data per
// attribute and turn it into text on request.

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Base/KRVExport.h"

namespace XMLWrap {

class PrimitiveTypeContentHandler;

/// Base of every typed value container.
class KW_EXPORT EncodedData {
 public:
  virtual ~EncodedData();
  /// The text form of the held values.
  virtual std::string toString() const = 0;
  /// Moves the held values into a new object of the same class; this one is left empty.
  virtual std::unique_ptr<EncodedData> release() = 0;
  /// Hands the held values to a handler; `extra` is passed through unchanged.
  virtual void deliver(PrimitiveTypeContentHandler& handler, void* extra);
};

template <typename Container>
class EncodedDataTemplate : public EncodedData {
 public:
  EncodedDataTemplate() = default;
  explicit EncodedDataTemplate(Container values) : values(std::move(values)) {}
  Container values;
};

class KW_EXPORT HexadecimalData : public EncodedDataTemplate<std::string> {
 public:
  using EncodedDataTemplate::EncodedDataTemplate;
  std::string toString() const override;
  std::unique_ptr<EncodedData> release() override;
  void deliver(PrimitiveTypeContentHandler& handler, void* extra) override;
};

class KW_EXPORT Base64Data : public EncodedDataTemplate<std::string> {
 public:
  using EncodedDataTemplate::EncodedDataTemplate;
  std::string toString() const override;
  std::unique_ptr<EncodedData> release() override;
  void deliver(PrimitiveTypeContentHandler& handler, void* extra) override;
};

class KW_EXPORT ShortData : public EncodedDataTemplate<std::vector<int16_t>> {
 public:
  using EncodedDataTemplate::EncodedDataTemplate;
  std::string toString() const override;
  std::unique_ptr<EncodedData> release() override;
  void deliver(PrimitiveTypeContentHandler& handler, void* extra) override;
};

/// 64-bit values; the octet form keeps the low 32 bits of each.
class KW_EXPORT IntData : public EncodedDataTemplate<std::vector<int64_t>> {
 public:
  using EncodedDataTemplate::EncodedDataTemplate;
  std::string toString() const override;
  std::unique_ptr<EncodedData> release() override;
  void deliver(PrimitiveTypeContentHandler& handler, void* extra) override;
};

class KW_EXPORT LongData : public EncodedDataTemplate<std::vector<int64_t>> {
 public:
  using EncodedDataTemplate::EncodedDataTemplate;
  std::string toString() const override;
  std::unique_ptr<EncodedData> release() override;
  void deliver(PrimitiveTypeContentHandler& handler, void* extra) override;
};

class KW_EXPORT BooleanData : public EncodedDataTemplate<std::vector<bool>> {
 public:
  using EncodedDataTemplate::EncodedDataTemplate;
  std::string toString() const override;
  std::unique_ptr<EncodedData> release() override;
  void deliver(PrimitiveTypeContentHandler& handler, void* extra) override;
};

class KW_EXPORT FloatData : public EncodedDataTemplate<std::vector<float>> {
 public:
  using EncodedDataTemplate::EncodedDataTemplate;
  std::string toString() const override;
  std::unique_ptr<EncodedData> release() override;
  void deliver(PrimitiveTypeContentHandler& handler, void* extra) override;
};

class KW_EXPORT DoubleData : public EncodedDataTemplate<std::vector<double>> {
 public:
  using EncodedDataTemplate::EncodedDataTemplate;
  std::string toString() const override;
  std::unique_ptr<EncodedData> release() override;
  void deliver(PrimitiveTypeContentHandler& handler, void* extra) override;
};

class KW_EXPORT CDATAData : public EncodedDataTemplate<std::string> {
 public:
  using EncodedDataTemplate::EncodedDataTemplate;
  std::string toString() const override;
  std::unique_ptr<EncodedData> release() override;
  void deliver(PrimitiveTypeContentHandler& handler, void* extra) override;
};

/// Receives the values of typed data; every default does nothing.
class KW_EXPORT PrimitiveTypeContentHandler {
 public:
  virtual ~PrimitiveTypeContentHandler();
  virtual void bytes(const std::string& values, void* extra);
  virtual void shorts(const std::vector<int16_t>& values, void* extra);
  virtual void ints(const std::vector<int64_t>& values, void* extra);
  virtual void longs(const std::vector<int64_t>& values, void* extra);
  virtual void booleans(const std::vector<bool>& values, void* extra);
  virtual void floats(const std::vector<float>& values, void* extra);
  virtual void doubles(const std::vector<double>& values, void* extra);
};

/// Receives algorithm-encoded content; nothing in the SDK calls it.
class KW_EXPORT EncodingAlgorithmContentHandler {
 public:
  virtual ~EncodingAlgorithmContentHandler();
  virtual void object(const std::string& uri, int32_t algorithmIndex, const EncodedData& data);
  virtual void octets(const std::string& uri, int32_t algorithmIndex, const std::string& octets);
};

class KW_EXPORT FastInfosetException {
 public:
  explicit FastInfosetException(std::string message) : message(std::move(message)) {}
  std::string message;
};

class KW_EXPORT EncodingAlgorithmException : public FastInfosetException {
 public:
  using FastInfosetException::FastInfosetException;
};

/// Writes the start of an algorithm-encoded character string: the character-
/// chunk form (from the third bit of an octet) or the attribute-value form
/// (from the first bit) for table index `tableIndex` and `length` payload octets.
KW_EXPORT void writeEncodingAlgorithmHeader(std::ostream& out, int tableIndex, bool characterChunk, uint64_t length);

class KW_EXPORT EncodingAlgorithm {
 public:
  virtual ~EncodingAlgorithm();
  /// Reads exactly `length` octets and replaces the algorithm's own data;
  /// throws EncodingAlgorithmException when the length does not fit the kind
  /// or the stream ends early (the data then stays as it was).
  virtual EncodedData& decode(uint64_t length, std::istream& in) = 0;
  /// Writes header and payload; data of another class throws std::bad_cast.
  virtual void encode(bool characterChunk, const EncodedData& data, std::ostream& out) = 0;
};

template <typename DataClass, int TableIndex>
class EncodingAlgorithmT : public EncodingAlgorithm {
 public:
  using Container = decltype(DataClass::values);
  EncodedData& decode(uint64_t length, std::istream& in) override;
  void encode(bool characterChunk, const EncodedData& data, std::ostream& out) override {
    encodeValues(characterChunk, dynamic_cast<const DataClass&>(data).values, out);
  }
  void encodeValues(bool characterChunk, const Container& values, std::ostream& out);
  DataClass data;
};

using HexadecimalEncodingAlgorithm = EncodingAlgorithmT<HexadecimalData, 0>;
using Base64EncodingAlgorithm = EncodingAlgorithmT<Base64Data, 1>;
using ShortEncodingAlgorithm = EncodingAlgorithmT<ShortData, 2>;
using IntEncodingAlgorithm = EncodingAlgorithmT<IntData, 3>;
using LongEncodingAlgorithm = EncodingAlgorithmT<LongData, 4>;
using BooleanEncodingAlgorithm = EncodingAlgorithmT<BooleanData, 5>;
using FloatEncodingAlgorithm = EncodingAlgorithmT<FloatData, 6>;
using DoubleEncodingAlgorithm = EncodingAlgorithmT<DoubleData, 7>;
using CDATAEncodingAlgorithm = EncodingAlgorithmT<CDATAData, 9>;

extern template class KW_EXPORT EncodingAlgorithmT<HexadecimalData, 0>;
extern template class KW_EXPORT EncodingAlgorithmT<Base64Data, 1>;
extern template class KW_EXPORT EncodingAlgorithmT<ShortData, 2>;
extern template class KW_EXPORT EncodingAlgorithmT<IntData, 3>;
extern template class KW_EXPORT EncodingAlgorithmT<LongData, 4>;
extern template class KW_EXPORT EncodingAlgorithmT<BooleanData, 5>;
extern template class KW_EXPORT EncodingAlgorithmT<FloatData, 6>;
extern template class KW_EXPORT EncodingAlgorithmT<DoubleData, 7>;
extern template class KW_EXPORT EncodingAlgorithmT<CDATAData, 9>;

}  // namespace XMLWrap
