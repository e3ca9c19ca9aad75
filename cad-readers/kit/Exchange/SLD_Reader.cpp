/*
 * Sets up the reader on an Exchange_UnavailableReader that carries the name SLD_Reader, with
 * default parameters unless some are given.
 */
#include "kit/Exchange/SLD_Reader.h"

#include "kit/Exchange/Exchange_UnavailableReader.h"

namespace ferrox {

SLD_Reader::SLD_Reader() : SLD_Reader(Base_ReaderParameters()) {}

SLD_Reader::SLD_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_UnavailableReader>("SLD_Reader"), parameters) {}

}  // namespace ferrox
