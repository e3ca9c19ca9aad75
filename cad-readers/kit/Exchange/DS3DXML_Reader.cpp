/*
 * Builds the reader on an Exchange_ModuleReader that gets the reader's name, the library's file
 * name and a counted pointer to the caller's own parameter body.
 */
#include "kit/Exchange/DS3DXML_Reader.h"

#include "kit/Exchange/Exchange_ModuleReader.h"

namespace ferrox {

DS3DXML_Reader::DS3DXML_Reader() : DS3DXML_Reader(DS3DXML_ReaderParameters()) {}

DS3DXML_Reader::DS3DXML_Reader(const DS3DXML_ReaderParameters& parameters)
    : Base_Reader(std::make_unique<Exchange_ModuleReader>(
                      "DS3DXML_Reader", "libFerroxDS3DXML.so", boost::intrusive_ptr<Base_ReaderParametersImpl>(&parameters.Body())),
                  parameters) {}

}  // namespace ferrox
