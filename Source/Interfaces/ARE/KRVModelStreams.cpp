/*
 * Serves reads from the string a resource holds and gathers writes in a string stream. The input
 * stream keeps its position between 0 and the data size, as seek refuses other targets and read
 * stops at the end. Output reaches the resource only through writeBack, which flush and the
 * destructor both call.
 */
#include "ARE/KRVModelStreams.h"

#include <cstring>
#include <utility>

#include "VFS/VFSResource.h"

namespace KRV {

// data_ is set from the member, not from the parameter, which has been moved from by then; this
// relies on resource_ being declared first. Holding the resource keeps the string behind data_
// alive.
MemoryIStream::MemoryIStream(std::shared_ptr<VFS::Resource> resource)
    : resource_(std::move(resource)), data_(&resource_->getData()) {}

size_t MemoryIStream::read(void* buffer, size_t bytes) {
  const size_t size = data_->size();
  // Testing the position first keeps the subtraction from wrapping. A short read is no error: at
  // position 8 of 10, a request for 5 bytes returns 2.
  const size_t n = position_ >= size ? 0 : std::min<uint64_t>(bytes, size - position_);
  if (n > 0) std::memcpy(buffer, data_->data() + position_, n);
  position_ += n;
  return n;
}

bool MemoryIStream::seek(size_t offset, uint32_t origin) {
  const uint64_t size = data_->size();
  switch (origin) {
    case FromStart:
      if (offset > size) return false;
      position_ = offset;
      return true;
    case FromEnd:
      // The offset counts backwards from the end: with 10 bytes, offset 3 leads to position 7.
      if (offset > size) return false;
      position_ = size - offset;
      return true;
    case FromCurrent:
      // Compared by subtraction so that no sum can overflow. With 10 bytes and position 6, an
      // offset of 4 reaches the end and 5 fails.
      if (offset > size || position_ > size - offset) return false;
      position_ += offset;
      return true;
    default:
      return false;
  }
}

size_t MemoryIStream::fileSize() { return data_->size(); }

MemoryOStream::MemoryOStream(std::shared_ptr<VFS::Resource> resource, FailedWrites failedWrites)
    : resource_(std::move(resource)), failedWrites_(std::move(failedWrites)) {}

MemoryOStream::~MemoryOStream() {
  // An exception leaving a destructor would terminate the program.
  try {
    writeBack();
  } catch (...) {
  }
}

size_t MemoryOStream::write(const void* buffer, size_t bytes) {
  text_.write(static_cast<const char*>(buffer), static_cast<std::streamsize>(bytes));
  return bytes;
}

bool MemoryOStream::seek(size_t offset, uint32_t origin) {
  if (text_.fail()) return false;
  const uint64_t size = fileSize();
  uint64_t target = offset;
  if (origin == FromEnd) {
    if (offset > size) return false;
    target = size - offset;
  } else if (origin == FromCurrent) {
    target = static_cast<uint64_t>(text_.tellp()) + offset;
  } else if (origin != FromStart) {
    // An unknown origin is treated as the start, with the offset cut to the end of the text
    // instead of growing it.
    text_.seekp(static_cast<std::streamoff>(std::min<uint64_t>(offset, size)));
    return !text_.fail();
  }
  // A string stream cannot be positioned past its content, so the gap is filled first: with 4
  // bytes and target 10, six zeros are appended.
  if (target > size) {
    text_.seekp(0, std::ios::end);
    const std::string zeros(target - size, '\0');
    text_.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  text_.seekp(static_cast<std::streamoff>(target));
  return !text_.fail();
}

size_t MemoryOStream::tell() {
  if (text_.fail()) return static_cast<size_t>(-1);
  return static_cast<size_t>(text_.tellp());
}

size_t MemoryOStream::fileSize() {
  // The length of the text, whatever the write position.
  return text_.rdbuf()->str().size();
}

void MemoryOStream::writeBack() {
  text_.flush();
  if (resource_->setData(text_.str())) return;
  // flush and the destructor return nothing, so a refused write is reported by adding the target's
  // URI to the shared list.
  if (failedWrites_) failedWrites_->push_back(resource_->getURI().toString());
}

void MemoryOStream::flush() { writeBack(); }

}  // namespace KRV
