/*
 * Gives the base an Exchange_UnavailableReader made with just the reader's name, so no module
 * library is involved; default construction delegates with fresh parameters.
 */
#include "kit/Exchange/Collada_Reader.h"

#include "kit/Exchange/Exchange_UnavailableReader.h"

namespace ferrox {

Collada_Reader::Collada_Reader() : Collada_Reader(Base_ReaderParameters()) {}

Collada_Reader::Collada_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_UnavailableReader>("Collada_Reader"), parameters) {}

}  // namespace ferrox
