// Walks arbitrary bytes as a binary element stream (or, with the first byte
// odd, as a compressed one): every element is read with the reader of its type,
// sized from its length field only when the bytes are there. No read may crash,
// read outside the data or allocate beyond it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FileIO/KRVBinarySerializer.h"
#include "Base/KRVLog.h"

using namespace KRV;

namespace {

void walk(BinarySerializerInputStream& in) {
  while (!in.isEndOfFile() && !in.hasFailed()) {
    uint16_t type = 0;
    int32_t length = 0;
    try {
      if (in.getPosition() + 6 <= in.getSize()) in.getElementBytes(type, length);
      else type = in.getElementTypeInPlace();
      const int32_t remaining = in.getSize() - in.getPosition();
      const bool fits = length >= 0 && length <= remaining;
      switch (type) {
        case BOOL_ELEMENT: in.readBool(); break;
        case BYTE_ELEMENT: in.readByte(); break;
        case INT16_ELEMENT: in.readInt16(); break;
        case INT32_ELEMENT: in.readInt32(); break;
        case FLOAT_ELEMENT: in.readFloat(); break;
        case DOUBLE_ELEMENT: in.readDouble(); break;
        case STRING_ELEMENT: in.readString(); break;
        case BOOL_ARRAY: {
          std::vector<uint8_t> v(fits ? static_cast<std::size_t>(length) : 1);
          in.readBoolArray(reinterpret_cast<bool*>(v.data()), fits ? length : 1);
          break;
        }
        case DOUBLE_ARRAY: {
          std::vector<double> v(fits ? static_cast<std::size_t>(length / 8) : 1);
          in.readDoubleArray(v.data(), fits ? length / 8 : 1);
          break;
        }
        case FLOAT_ARRAY:
        case INT32_ARRAY: {
          std::vector<int32_t> v(fits ? static_cast<std::size_t>(length / 4) : 1);
          in.readInt32Array(v.data(), fits ? length / 4 : 1);
          break;
        }
        case INT16_ARRAY: {
          std::vector<uint16_t> v(fits ? static_cast<std::size_t>(length / 2) : 1);
          in.readUInt16Array(v.data(), fits ? length / 2 : 1);
          break;
        }
        default: {
          std::vector<uint8_t> v(fits ? static_cast<std::size_t>(length) : 1);
          in.readUByteArray(v.data(), fits ? length : 1);
          break;
        }
      }
    } catch (const BinarySerializerError&) {
      // Skip the element's type code and go on, as a tolerant reader would.
      if (in.getPosition() + 2 < in.getSize()) in.seek(in.getPosition() + 2);
      else return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    Log::the().setLogLevel(LOG_NONE);  // the expected end-of-data lines would drown the output
    return true;
  }();
  (void)quiet;
  if (size == 0 || size > (1u << 20)) return 0;
  BinarySerializerInputStream in;
  if (data[0] & 1) {
    try {
      in.setCompressedData(data + 1, static_cast<int32_t>(size - 1));
    } catch (const BinarySerializerError&) {
      if (!in.hasFailed()) std::abort();
      return 0;
    }
  } else {
    in.setData(data + 1, static_cast<int32_t>(size - 1));
  }
  walk(in);
  return 0;
}
