/*
 * Sets up the reader on an Exchange_UnavailableReader, which is given the name JT_Reader for its
 * error message.
 */
#include "kit/Exchange/JT_Reader.h"

#include "kit/Exchange/Exchange_UnavailableReader.h"

namespace ferrox {

JT_Reader::JT_Reader() : JT_Reader(Base_ReaderParameters()) {}

JT_Reader::JT_Reader(const Base_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_UnavailableReader>("JT_Reader"), parameters) {}

}  // namespace ferrox
