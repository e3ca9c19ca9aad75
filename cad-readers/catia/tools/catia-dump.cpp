// catia-dump: parses a CATIA V5 part or product file as the reader does and
// prints what the parse found as JSON on standard output; the warnings also
// go to standard error. With --container std it reads one standards
// container's bytes into an empty PMI storage. With --container osm it reads one specification
// container's bytes alone, into the drawing objects of an empty part model,
// with the reader flags of --flags LWR (light, white list, relations; each
// 0 or 1, default 011). The tessellation sections print the record tree;
// with --mesh <out.stl> a CGR file's (or container's) tessellation is also
// converted into meshes as the model conversion does, its appearance
// groups printed and its triangles written as binary STL. A parse error prints "Failed to parse file <path>
// due to: <text>" on standard error and exits 1.
#include <cstdio>
#include <cxxabi.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "base/CATBase_Exception.h"
#include "base/CATBase_Helper.h"
#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "cgm/CATRM_CGMStreamReader.h"
#include "kit/Base/BaseError_UnsupportedVersion.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/Exchange_ModuleInterface.h"
#include "cgr/CATRM_CGRDriverContext.h"
#include "cgr/CATRM_UVRExtractor.h"
#include "cgr/CATRM_UVRParser.h"
#include "osm/CATRM_OSMContainerReader.h"
#include "osm/CATRM_OSMSourceParser.h"
#include "model/CATBase_Models.h"
#include "model/CATRM_MFBRPContainerReader.h"
#include "parse/CATRM_CGRReaders.h"
#include "parse/CATRM_DataStreamReader.h"
#include "parse/CATRM_Parser.h"
#include "storage/CATRM_CompoundFileBuilder.h"
#include "storage/CATRM_FileHelper.h"
#include "storage/CATRM_StgStream.h"
#include "CATDump_Pmi.h"
#include "CATDump_SpecObjects.h"
#include "CATDump_Tessellation.h"
#include "pmi/CATRM_StdContainerReader.h"

using namespace ferrox::internal;
using nlohmann::ordered_json;

namespace {

// Walks the storage tree depth first. A stream is a leaf with its size and chunk count; whatever
// is not a stream is cast to a storage without a check, so a new kind of storage object needs its
// own branch before that cast. An empty storage still prints an empty children array.
ordered_json Tree(const CATRM_StgObject& object)
{
    ordered_json node;
    node["name"] = object.Name();
    if (const auto* stream = dynamic_cast<const CATRM_StgStream*>(&object)) {
        node["size"] = stream->DataInfo().TotalSize();
        node["chunks"] = stream->DataInfo().chunks.size();
        return node;
    }
    ordered_json children = ordered_json::array();
    for (const auto& child : static_cast<const CATRM_StgStorage&>(object).Children()) {
        children.push_back(Tree(*child));
    }
    node["children"] = children;
    return node;
}

// Null means that the model has no document property, an empty array that it has one without
// symbols.
ordered_json DocumentProperty(const CATBase_Model& model)
{
    const CATSchema_DocumentProperty* document = model.DocumentProperty();
    if (document == nullptr) {
        return nullptr;
    }
    ordered_json symbols = ordered_json::array();
    for (const auto& symbol : document->symbolProperties) {
        symbols.push_back({{"linkNumber", symbol->linkNumber},
                           {"documentKind", symbol->documentKind},
                           {"locationKind", symbol->filePath.locationKind},
                           {"path", symbol->filePath.path}});
    }
    return symbols;
}

// Scopes and objects with how many of their links resolved.
ordered_json BrpGraph(const CATBase_BrpGraph& graph)
{
    // Links that did not resolve are null pointers in the graph. The plain counters take the list
    // sizes, nulls included, and the resolved ones add 1 for each non-null pointer: bodies of {a,
    // null, b} add 3 to bodies and 2 to bodiesResolved.
    std::size_t features = 0, bodies = 0, bodiesResolved = 0, scopeObjects = 0, scopeObjectsResolved = 0;
    std::size_t scoped = 0, faces = 0, facesResolved = 0;
    for (const auto& scope : graph.scopes) {
        features += scope.feature != nullptr;
        bodies += scope.bodies.size();
        scopeObjects += scope.objects.size();
        for (const auto* body : scope.bodies) {
            bodiesResolved += body != nullptr;
        }
        for (const auto* object : scope.objects) {
            scopeObjectsResolved += object != nullptr;
        }
    }
    for (const auto& object : graph.objects) {
        scoped += object.scope != nullptr;
        faces += object.faces.size();
        for (const auto* face : object.faces) {
            facesResolved += face != nullptr;
        }
    }
    return {{"scopes", graph.scopes.size()},
            {"objects", graph.objects.size()},
            {"scopesWithFeature", features},
            {"bodies", bodies},
            {"bodiesResolved", bodiesResolved},
            {"scopeObjects", scopeObjects},
            {"scopeObjectsResolved", scopeObjectsResolved},
            {"objectsWithScope", scoped},
            {"faces", faces},
            {"facesResolved", facesResolved}};
}

// Pads to at least eight digits and lets larger values grow: 0x1F gives 0x0000001F. The longest
// 64-bit value takes 18 characters and the terminator, which fits the buffer.
std::string Hex(std::uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

// The class of a tessellation entity, without the namespace.
std::string ClassOf(const CATCGRSchema_Entity& entity)
{
    // The typeid of a reference to a polymorphic object names its runtime class. If demangling
    // fails, the raw type name is used instead.
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(entity).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : typeid(entity).name();
    // __cxa_demangle allocates its result with malloc, so it is released with free once name holds
    // a copy; freeing null does nothing.
    std::free(demangled);
    // Keeps what follows the last scope separator, so ferrox::internal::CATCGRSchema_Face becomes
    // CATCGRSchema_Face.
    const auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// A tessellation container's payload: its version, size and first code,
// and, read again on its own, the root's class and the saved entries (the
// reader's own result is `root`).
ordered_json Tessellation(std::span<const unsigned char> data, const CATCGRSchema_EntityHandle& root)
{
    // Starts at 0 and is passed to Extract to be filled in; a version still 0 afterwards rules out
    // the second read below.
    unsigned version = 0;
    const auto payload = CATRM_UVRExtractor::Extract(data, version);
    ordered_json out = {{"version", version},
                        {"payloadSize", payload.size()},
                        {"firstCode", payload.empty() ? ordered_json(nullptr) : ordered_json(payload[0])},
                        {"root", root ? ordered_json(ClassOf(*root)) : ordered_json(nullptr)}};
    if (root) {
        out["records"] = CATDump_RecordTree(*root);
    }
    // The second read serves only to count the context's saved entities, which the finished root
    // does not show. Without a payload or a version the savedEntries key is left out.
    if (!payload.empty() && version != 0) {
        CATBase_WarningCollector quiet;
        // The logger is global, so its threshold is raised just for this read and put back
        // afterwards; otherwise the warnings of the first read would be logged again.
        auto& logger = ferrox::Base_Logger::GlobalInstance();
        const int threshold = logger.Threshold();
        logger.SetThreshold(ferrox::Base_Logger::Fatal);
        CATRM_UVRSource source(payload.data(), payload.size());
        CATRM_CGRDriverContext context(2, version);
        CATCGRSchema_EntityHandle again;
        // A failure here is dropped on purpose: the section still prints, and savedEntries then
        // counts what had been saved up to the failure.
        try {
            CATRM_UVRParser::DoPaste(source, again, context, nullptr);
        } catch (const CATBase_Exception&) {
        }
        logger.SetThreshold(threshold);
        out["savedEntries"] = context.savedEntities.size();
    }
    return out;
}

// Adds the part's sections to out. The model is not const because its B-rep graph is swapped out
// for a while when readBrp is set.
void Part(ordered_json& out, CATBase_PartModel& model, const CATRM_CompoundFile& file, bool readBrp)
{
    // The geometry stream's header, read again for what the model does not keep.
    CATRM_CGMStreamReader::Info info;
    {
        // Its warnings were the parse's already.
        CATBase_WarningCollector quiet;
        // Same handling as in Tessellation: the threshold is global and must be restored after the
        // read.
        auto& logger = ferrox::Base_Logger::GlobalInstance();
        const int threshold = logger.Threshold();
        logger.SetThreshold(ferrox::Base_Logger::Fatal);
        // The second read fills a throwaway model, so the parsed one is not registered into twice;
        // only info is kept from it.
        CATBase_PartModel scratch(nullptr);
        CATRM_CGMStreamReader::Read(file.GetContainerData("CGMGeom"), scratch, ferrox::Base_ProgressStatus(), &info);
        logger.SetThreshold(threshold);
    }
    // The ids come from the second read but are looked up in the parsed model, and an id it does
    // not hold is passed over. The class counts can therefore add up to less than objectCount. The
    // map sorts the classes by name.
    std::map<std::string, std::size_t> byClass;
    for (std::uint64_t id : info.registeredIds) {
        if (const CATSchema_Entity* entity = model.Find(id)) {
            ++byClass[entity->ClassName()];
        }
    }
    ordered_json skipped = ordered_json::object();
    for (const auto& [type, count] : info.skippedTypes) {
        // JSON object keys are strings, so the numeric type is converted.
        skipped[std::to_string(type)] = count;
    }
    out["cgm"] = {{"versionName", info.name},     {"version", info.version},   {"flags", Hex(info.flags)},
                  {"objectCount", info.objectCount}, {"registered", model.Size()}, {"entities", byClass},
                  {"skippedTypes", skipped}};
    out["headerValues"] = model.headerValues;
    ordered_json bodies = ordered_json::array();
    for (const CATSchema_Body* body : model.visibleBodies) {
        bodies.push_back(body->Id());
    }
    out["visibleBodies"] = bodies;
    // Clearing the two lowest bits maps releases 20 to 23 to 20: 22 & ~3 is 20, while 24 stays 24.
    // For other releases a text is printed instead of counts, so that a graph that was not read is
    // not taken for an empty one.
    const bool group20 = (file.release & ~3u) == 20;
    if (group20) {
        out["brepGraph"] = BrpGraph(model.brpGraph);
    } else {
        out["brepGraph"] = "not read (release " + std::to_string(file.release) + ")";
    }
    if (readBrp) {
        // Read directly whatever the release, into a model of the same
        // entities: the parsed model's, so that links resolve.
        CATBase_WarningCollector quiet;
        CATBase_PartModel& writable = model;
        // The parsed graph is set aside and a fresh one assigned, since a moved-from graph has no
        // content to rely on and old scopes would mix with the new counts. After counting, the
        // parsed graph is moved back, so the model leaves this block as it came.
        CATBase_BrpGraph kept = std::move(writable.brpGraph);
        writable.brpGraph = CATBase_BrpGraph();
        CATRM_MFBRPContainerReader::ReadBrpGraph(file.GetContainerData("CATMFBRP"), writable);
        out["brepGraphRead"] = BrpGraph(writable.brpGraph);
        writable.brpGraph = std::move(kept);
    }
    out["tessellation"] = Tessellation(file.GetContainerData("CATCGRCont"), model.tessellationRoot);
}

// Reads the product's Data stream a second time, straight from the storage, to show its block
// structure, which is not taken from the model here.
void Product(ordered_json& out, const CATRM_CompoundFile& file)
{
    const auto& storage = file.GetStorageByUserID("CATProduct");
    const auto data = CATRM_FileHelper::GetStreamData(file.path, storage.GetStream("Data"));
    CATBase_WarningCollector quiet;
    const auto blocks = CATRM_DataStreamReader::Read(data);
    ordered_json list = ordered_json::array();
    ordered_json container = nullptr;
    for (const auto& block : blocks) {
        list.push_back({{"key", block.key}, {"recordTypes", block.recordTypes}});
        for (const auto& record : block.records) {
            const auto* found = dynamic_cast<const CATDBSchema_ObjectSpecsModellerContainer*>(record.get());
            // The null test makes the first matching record win across all blocks; with none, the
            // JSON keeps null.
            if (found != nullptr && container.is_null()) {
                container = {{"offset", found->dataOffset}, {"length", found->data.size()}};
            }
        }
    }
    out["dataStream"] = {{"blocks", list}, {"specificationContainer", container}};
}

ordered_json CgrContainer(const std::string& path, const std::string& meshPath)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        RaiseInvalidSource("Cannot open " + path);
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CATBase_CGRModel model;
    CATRM_CGRStreamReader::Read(data, model);
    ordered_json out = {{"file", path}, {"container", "cgr"}, {"tessellation", Tessellation(data, model.root)}};
    // Without a root there is nothing to convert, so the mesh key is left out and no STL is
    // written, even when a path was given.
    if (!meshPath.empty() && model.root) {
        out["mesh"] = CATDump_Meshes(*model.root, meshPath);
    }
    return out;
}

// One standards container's bytes, read into an empty PMI storage.
ordered_json StdContainer(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        RaiseInvalidSource("Cannot open " + path);
    }
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The storage lives only for this call; the JSON is built from it before it goes away.
    CATRM_PMIStorage storage;
    CATRM_StdContainerReader::Read(data, storage);
    return {{"file", path}, {"container", "std"}, {"standards", CATDump_Standards(storage)}};
}

// One specification container's bytes, read with the given flags.
ordered_json OsmContainer(const std::string& path, const std::string& flags)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        RaiseInvalidSource("Cannot open " + path);
    }
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CATBase_PartModel model(nullptr);
    CATRM_OSMContainerReader reader;
    // The flags are read by position, so the string must have three characters, which main checks
    // beforehand. The default 011 gives false, true, true: light off, white list and relations on.
    reader.SetFlags(flags[0] == '1', flags[1] == '1', flags[2] == '1');
    reader.Read(data, model, model.drawingSpecObjects, nullptr);
    // The reader read the header already; its kind and version again.
    ferrox::Base_ByteView view(data.data(), data.size());
    // The header is decoded from behind the first four bytes. The fourth of them, data[3], gives
    // the kind below: X means indexed, anything else sequential.
    view.cursor += 4;
    int version = 0;
    CATRM_OSMSourceParser(&view).Decode(version);
    return {{"file", path},
            {"container", "osm"},
            {"kind", data[3] == 'X' ? "indexed" : "sequential"},
            {"version", version},
            {"objects", CATDump_SpecObjects(model.drawingSpecObjects)}};
}

// Shared by the help text on standard output and the usage errors on standard error.
constexpr const char* kUsage =
    "usage: catia-dump [--brp] [--mesh <out.stl>] <file>\n"
    "       catia-dump --container osm [--flags LWR] <bytes-file>\n"
    "       catia-dump --container std <bytes-file>\n"
    "       catia-dump --container cgr [--mesh <out.stl>] <bytes-file>\n"
    "       catia-dump --help | --version\n";

// The option list here is separate from the parsing in main, so a new option has to be added in
// both places and in kUsage.
void PrintHelp()
{
    std::cout << kUsage
              << "\n"
                 "Parses a CATIA V5 part, product or CGR file as the reader does and prints\n"
                 "what the parse found as JSON on standard output: the storage tree, the\n"
                 "specification containers, standards, PMI and tessellation records. The\n"
                 "reader's warnings are listed in the JSON and go to standard error too.\n"
                 "\n"
                 "Options:\n"
                 "  --brp               also read the part's B-rep streams\n"
                 "  --mesh <out.stl>    convert a CGR file's (or container's) tessellation\n"
                 "                      into meshes as the model conversion does, print its\n"
                 "                      appearance groups and write its triangles as binary STL\n"
                 "  --container KIND    read one container's bytes alone: osm (a\n"
                 "                      specification container), std (a standards\n"
                 "                      container) or cgr (a tessellation container)\n"
                 "  --flags LWR         reader flags of --container osm: light, white list,\n"
                 "                      relations, each 0 or 1 (default 011)\n"
                 "  --help              print this help and exit\n"
                 "  --version           print the version and exit\n"
                 "\n"
                 "Exit status: 0 when the file was parsed, 1 when the parse failed (\"Failed\n"
                 "to parse file <path> due to: <reason>\" on standard error), 2 on a usage error.\n";
}

} // namespace

// Reads the arguments, then takes one of two routes: a single container's bytes, or a whole file
// through the parser. In both, the JSON is built completely before anything is printed, so a
// failed parse leaves standard output empty.
int main(int argc, char** argv)
{
    bool readBrp = false;
    std::string path;
    std::string container;
    std::string flags = "011";
    std::string meshPath;
    // Arguments are handled strictly from left to right. Help and version end the program as soon
    // as they are met, so an unknown option before --help gives status 2, while one after it is
    // not looked at.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            PrintHelp();
            return 0;
        }
        if (argument == "--version") {
            std::cout << "catia-dump " << ferrox::kFerroxCoreVersion << "\n";
            return 0;
        }
        if (argument == "--brp") {
            readBrp = true;
        } else if (argument == "--container" && i + 1 < argc) {
            container = argv[++i];
        } else if (argument == "--mesh" && i + 1 < argc) {
            meshPath = argv[++i];
        } else if (argument == "--flags" && i + 1 < argc) {
            flags = argv[++i];
        } else if (argument.rfind("--", 0) == 0) {
            // Not a file name: an option unknown here, or one without its value.
            std::cerr << "catia-dump: unknown option " << argument << "\n" << kUsage;
            return 2;
        } else {
            // Several file names are accepted and the last one counts. A word with a single dash,
            // apart from -h, also lands here as a file name.
            path = argument;
        }
    }
    // Checked for every run, also when the flags are not going to be used: 01 fails on its length,
    // 012 on its last character.
    const bool flagsValid = flags.size() == 3 && flags.find_first_not_of("01") == std::string::npos;
    if (path.empty() || !flagsValid ||
        (!container.empty() && container != "osm" && container != "std" && container != "cgr")) {
        std::cerr << kUsage;
        return 2;
    }
    // On this route --brp has no effect, and --mesh matters only for cgr.
    if (!container.empty()) {
        // Set up before the reading starts and outside the try, so that it is in place for the
        // whole read.
        CATBase_WarningCollector warnings;
        try {
            ordered_json out = container == "osm"   ? OsmContainer(path, flags)
                               : container == "std" ? StdContainer(path)
                                                    : CgrContainer(path, meshPath);
            out["warnings"] = warnings.Warnings();
            std::cout << out.dump(2) << "\n";
            return 0;
        } catch (const CATBase_Exception& error) {
            std::cerr << "Failed to parse file " << path << " due to: " << error.what() << "\n";
        }
        return 1;
    }
    const ferrox::Base_UTF16String widePath(path);
    CATBase_WarningCollector warnings;
    try {
        const auto parsed = CATRM_Parser::Parse(widePath, ferrox::Base_ProgressStatus());
        // The class of the parsed model decides the route, not the file's extension. A CGR model
        // has no storage tree to print and is finished within this block.
        if (const auto* cgr = dynamic_cast<const CATBase_CGRModel*>(parsed.get())) {
            // The file is mapped again because Tessellation works on the raw bytes. The mapping is
            // held in a variable so that it outlives the view passed on.
            const CATRM_MappedFile bytes = CATRM_FileHelper::Map(widePath);
            ordered_json out = {{"file", cgr->path.ToUTF8().String()},
                                {"type", "cgr"},
                                {"tessellation", Tessellation(bytes.Bytes(), cgr->root)}};
            if (!meshPath.empty()) {
                out["mesh"] = CATDump_Meshes(*cgr->root, meshPath);
            }
            out["warnings"] = warnings.Warnings();
            std::cout << out.dump(2) << "\n";
            return 0;
        }
        // Points into the object that parsed owns, so it must not be used beyond that.
        auto* model = dynamic_cast<CATBase_Model*>(parsed.get());
        // The compound file is built again for the storage tree, the release and the raw container
        // data, which the sections below take from it and not from the model.
        const CATRM_CompoundFile file = CATRM_CompoundFileBuilder::Build(widePath);
        const auto head = CATRM_FileHelper::Map(widePath, 0, 8);
        // An ordered_json prints its keys in the order of insertion, so the order of the
        // statements below is the order of the output.
        ordered_json out;
        out["file"] = path;
        // This label comes from the path alone, while the branch further down goes by the model's
        // class.
        out["type"] = CATBase_Helper::GetFileTypeFromPath(widePath) == CATBase_Helper::Part ? "part" : "product";
        // The length is given explicitly because the mapped bytes are not a terminated string;
        // seven of the eight are printed.
        out["layout"] = std::string(reinterpret_cast<const char*>(head.Bytes().data()), 7);
        out["release"] = file.release;
        out["storageTree"] = Tree(*file.root);
        std::map<std::string, std::string> userIds;
        for (const auto& [id, storage] : file.storagesByUserId) {
            userIds[id] = storage->Name();
        }
        out["userIds"] = userIds;
        out["documentProperty"] = DocumentProperty(*model);
        // The base model has these two lists; the product list exists only on a part model and is
        // added in that branch.
        ordered_json lists = {{"part", model->partSpecObjects.size()}, {"drawing", model->drawingSpecObjects.size()}};
        if (auto* part = dynamic_cast<CATBase_PartModel*>(model)) {
            lists["product"] = part->productSpecObjects.size();
            out["specificationObjects"] = lists;
            out["specificationContainers"] = {{"CATDrwCont", CATDump_SpecObjects(part->drawingSpecObjects)},
                                              {"CATPrtCont", CATDump_SpecObjects(part->partSpecObjects)},
                                              {"CATProdCont", CATDump_SpecObjects(part->productSpecObjects)}};
            out["standards"] = CATDump_Standards(part->pmiStorage);
            out["pmi"] = CATDump_Pmi(*part);
            Part(out, *part, file, readBrp);
        } else {
            out["specificationObjects"] = lists;
            // For a model that is not a part, the objects printed as data come from the base
            // model's partSpecObjects.
            out["specificationContainers"] = {{"data", CATDump_SpecObjects(model->partSpecObjects)}};
            Product(out, file);
        }
        // Taken after all sections are built, so it lists everything this collector has gathered
        // by then.
        out["warnings"] = warnings.Warnings();
        std::cout << out.dump(2) << "\n";
        return 0;
    } catch (const CATBase_Exception& error) {
        // Both handlers print the same form of message and fall through to the final return, which
        // is reached only from them, since the try block itself returns 0 on each of its paths.
        std::cerr << "Failed to parse file " << path << " due to: " << error.what() << "\n";
    } catch (const ferrox::BaseError_UnsupportedVersion& error) {
        std::cerr << "Failed to parse file " << path << " due to: " << error.what() << "\n";
    }
    return 1;
}
