#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ferrox::internal {

// What a property stream's marshalled object decodes into: the storage
// property every storage carries (its user id), and the document property
// with the files the document references.
class CATSchema_MarshalledObject
{
public:
    virtual ~CATSchema_MarshalledObject() = default;
};

class CATSchema_StorageProperty : public CATSchema_MarshalledObject
{
public:
    std::string userId;
    std::string secondText;
};

class CATSchema_StoragePropertyType1 : public CATSchema_StorageProperty
{
};

class CATSchema_StoragePropertyType2 : public CATSchema_StorageProperty
{
public:
    std::array<unsigned char, 16> uuid{};
};

class CATSchema_StoragePropertyType3 : public CATSchema_StorageProperty
{
public:
    std::array<unsigned char, 16> uuid{};
};

struct CATSchema_SymbolPropertyFilePath
{
    enum LocationKind : std::uint32_t { OtherLocation = 0, File = 1, TeamPDM = 2 };
    std::string path;
    std::uint32_t locationKind = OtherLocation;
};

class CATSchema_SymbolProperty : public CATSchema_MarshalledObject
{
public:
    enum DocumentKind : std::uint32_t { Other = 0, CATPart = 1, CATProduct = 2, CATMaterial = 3, CGR = 4 };
    std::int32_t linkNumber = 0;
    std::uint32_t documentKind = Other;
    CATSchema_SymbolPropertyFilePath filePath;
};

class CATSchema_DocumentProperty : public CATSchema_MarshalledObject
{
public:
    std::vector<std::unique_ptr<CATSchema_SymbolProperty>> symbolProperties;
};

} // namespace ferrox::internal
