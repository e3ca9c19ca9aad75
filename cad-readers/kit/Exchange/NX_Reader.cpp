/*
 * Sets up the reader on an Exchange_UnavailableReader that carries the name NX_Reader, with
 * default parameters unless some are given.
 */
#include "kit/Exchange/NX_Reader.h"

#include "kit/Exchange/Exchange_UnavailableReader.h"

namespace ferrox {

NX_Reader::NX_Reader() : NX_Reader(Base_ReaderParameters()) {}

NX_Reader::NX_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_UnavailableReader>("NX_Reader"), parameters) {}

}  // namespace ferrox
