#pragma once

#include <stdexcept>

// The compound-file parser's errors. CFBException is the base of all of them;
// WrongFormat says the bytes are no compound file, FileCorrupted that a
// compound file's structure (a sector chain, the directory, a stream's size)
// does not hold together.
namespace ferrox::internal::CFB {

class CFBException : public std::runtime_error {
public:
  explicit CFBException(const char* message) : std::runtime_error(message) {}
};

class WrongFormat : public CFBException {
public:
  WrongFormat() : CFBException("Wrong file format") {}
};

class FileCorrupted : public CFBException {
public:
  FileCorrupted() : CFBException("File corrupted") {}
};

}  // namespace ferrox::internal::CFB
