// The object graph of a parsed document: the "Objects" become scene objects
// with their properties over the "Definitions" templates, the "Connections"
// wire them, and "GlobalSettings" and "FBXHeaderExtension" / "SceneInfo"
// give the settings and the document information.
#include "fbxkit/FbxManager.h"
#include "fbxkit/FbxMeshReading.h"

#include <algorithm>
#include <map>
#include <set>

namespace fbxkit {
namespace {

// The root has depth 0, so a node at depth 1024 passes and one at 1025 is refused. The message in
// checkDepth spells the number out and has to change with it.
constexpr int kMaxNodeDepth = 1024;

// Used only for reporting: makeTyped gives a kind without a branch of its own a plain FbxObject
// either way, and notes it in the read details if it is not listed here.
const char* const kKnownClasses[] = {
    "Model", "Geometry", "NodeAttribute", "Material", "Texture", "Video", "Deformer", "AnimationStack",
    "AnimationLayer", "AnimationCurveNode", "AnimationCurve", "Implementation", "BindingTable", "Pose",
    "DisplayLayer", "Constraint", "CollectionExclusive", "SelectionNode", "SelectionSet", "Folder",
    "LayeredTexture", "ProceduralTexture", "Character", "CharacterPose", "ControlSetPlug", "Container",
    "SceneInfo", "GlobalSettings", "Document", "ObjectMetaData", "LayeredTexture", "Light", "Camera"};

// A property number as a whole number, truncated toward zero; `outside`
// where it is not finite or has no int value (a file may hold any real).
int wholeNumberOr(double value, int outside) {
    // The limits lie one beyond the int range because the cast drops the fraction: 2147483647.9
    // still gives 2147483647. NaN fails both comparisons and so yields the outside value.
    return value > -2147483649.0 && value < 2147483648.0 ? int(value) : outside;
}

std::string lower(std::string s) {
    // Maps A to Z only, whatever the locale, and leaves the bytes of UTF-8 characters alone.
    for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// Fills a property tree from "P" records over what it already holds.
void readProperties(const FbxRecord* properties70, FbxPropertyData& root) {
    // Only properties named in the records change, so calling this first with a template and then
    // with the object's own records lets the object override single defaults.
    if (!properties70) return;
    for (const FbxRecord& p : properties70->children) {
        if (p.name != "P" || p.values.empty() || !p.values[0].isString()) continue;
        const std::string& fullName = p.values[0].text;
        FbxPropertyData* at = &root;
        std::size_t from = 0;
        // Walks the path one name at a time and makes missing levels. For
        // "3dsMax|Parameters|base_color" the first bar is at 6, giving "3dsMax", and the next name
        // starts at 7; when no bar is left, the last name runs to the end.
        for (;;) {
            const std::size_t bar = fullName.find('|', from);
            at = &at->child(fullName.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        at->typeName = p.values.size() > 1 ? p.values[1].text : std::string();
        std::vector<const FbxValue*> numbers;
        const FbxValue* text = nullptr;
        // Entry 0 is the name and 1 the type name; values start at 4. Numbers are gathered in
        // order, while only the first string is kept.
        for (std::size_t i = 4; i < p.values.size(); ++i) {
            if (p.values[i].isNumber()) numbers.push_back(&p.values[i]);
            else if (p.values[i].isString() && !text) text = &p.values[i];
        }
        // Clears what a template stored: a default of 1, 1, 1 overridden by the single number 5
        // must end as 5, 0, 0, 0.
        for (int i = 0; i < 4; ++i) at->numbers[i] = 0;
        const std::string type = lower(at->typeName);
        if (numbers.empty()) {
            // Without numbers the property is Text, even when it has no string, and then its text
            // is empty.
            at->kind = FbxPropertyData::Text;
            at->text = text ? text->text : std::string();
        } else if (numbers.size() == 1) {
            at->numbers[0] = numbers[0]->asReal();
            // The type name matters only for a single number, and a name not listed here gives
            // Real. The names are in lower case because type went through lower().
            at->kind = type == "bool" ? FbxPropertyData::Bool
                       : (type == "int" || type == "integer" || type == "enum" || type == "ulonglong" ||
                          type == "ktime" || type == "visibility inheritance")
                           ? FbxPropertyData::Integer
                           : FbxPropertyData::Real;
        } else {
            for (std::size_t i = 0; i < numbers.size() && i < 4; ++i) at->numbers[i] = numbers[i]->asReal();
            // Two numbers also give Real3, with 0 as the third; from the fifth on, numbers are
            // dropped.
            at->kind = numbers.size() >= 4 ? FbxPropertyData::Real4 : FbxPropertyData::Real3;
        }
    }
}

// Binary names are "Name\0\1Class", ASCII names "Class::Name".
std::string objectName(const FbxValue* v, bool binary) {
    if (!v || !v->isString()) return {};
    const std::string& s = v->text;
    if (binary) {
        // The length 2 is needed because the separator starts with a zero byte, at which a plain C
        // string would end. A name without a separator is returned whole.
        const std::size_t sep = s.find(std::string("\0\1", 2));
        return sep == std::string::npos ? s : s.substr(0, sep);
    }
    // "Model::Cube" has its separator at 5, so the name starts at 7 and is "Cube".
    const std::size_t sep = s.find("::");
    return sep == std::string::npos ? s : s.substr(sep + 2);
}

std::string recordText(const FbxRecord& r, const char* child) {
    const FbxRecord* c = r.find(child);
    // A missing child, a child without values and a first value that is not a string or raw bytes
    // all give an empty string.
    return c && c->value(0) && c->value(0)->isString() ? c->value(0)->text : std::string();
}

FbxAMatrix matrixOf(const FbxRecord* r) {
    if (!r || !r->value(0)) return FbxAMatrix();
    const std::vector<double> v = r->value(0)->realArray();
    // Anything but 16 elements falls back to a default FbxAMatrix, as a missing record does; the
    // Map below would otherwise read past the end.
    if (v.size() != 16) return FbxAMatrix();
    // Eigen maps column by column, so elements 12 to 14 land in the last column, where the
    // translation sits.
    return FbxAMatrix(Eigen::Map<const Eigen::Matrix4d>(v.data()));
}

// Turns one parsed tree into the objects of one scene. The manager makes the objects, while the
// builder keeps only the tables needed during the pass. Objects and templates point at records
// inside the tree, so its record vectors must not grow or move once building has begun.
class SceneBuilder {
public:
    SceneBuilder(FbxManager* manager, FbxScene* scene, FbxDocumentTree& tree)
        : manager_(manager), scene_(scene), tree_(tree) {}

    // The order matters: templates are applied while objects are made, and all objects must exist
    // before the connections look them up by id. Flawed records are noted in the scene's read
    // details and passed over; only a hierarchy that is too deep makes the build fail.
    bool build(std::string& error) {
        readTemplates();
        readGlobalSettings();
        readDocumentInfo();
        FbxNode* root = manager_->make<FbxNode>();
        root->name = "RootNode";
        root->isRoot = true;
        root->scene = scene_;
        scene_->root = root;
        // Id 0 stands for the root in connections. As it is taken first, an object in the file
        // with id 0 counts as a duplicate.
        objects_[0] = root;
        scene_->nodes.push_back(root);
        if (FbxRecord* objects = tree_.root.find("Objects"))
            for (FbxRecord& r : objects->children) makeObject(r);
        if (const FbxRecord* connections = tree_.root.find("Connections"))
            for (const FbxRecord& c : connections->children)
                if (c.name == "C") connect(c);
        return checkDepth(error);
    }

private:
    void readTemplates() {
        const FbxRecord* definitions = tree_.root.find("Definitions");
        if (!definitions) return;
        for (const FbxRecord& type : definitions->children) {
            if (type.name != "ObjectType" || !type.value(0)) continue;
            // Templates are kept in file order per object type; a template without "Properties70"
            // is stored with null, which readProperties accepts.
            for (const FbxRecord& t : type.children)
                if (t.name == "PropertyTemplate" && t.value(0))
                    templates_[type.value(0)->text].push_back({t.value(0)->text, t.find("Properties70")});
        }
    }

    void applyTemplate(const std::string& objectType, const std::string& templateName, FbxPropertyData& root) {
        auto found = templates_.find(objectType);
        if (found == templates_.end() || found->second.empty()) return;
        // The first template of the type serves when none has the wanted name, as for kinds to
        // which makeTyped gives no template name. If a name occurs twice, the later one is used.
        const FbxRecord* chosen = found->second.front().second;
        for (const auto& [name, properties] : found->second)
            if (name == templateName) chosen = properties;
        readProperties(chosen, root);
    }

    void readGlobalSettings() {
        FbxPropertyData settings;
        if (const FbxRecord* g = tree_.root.find("GlobalSettings")) readProperties(g->find("Properties70"), settings);
        // Yields the fallback for a missing property and for one that holds no number, so a text
        // value cannot pass as 0.
        auto number = [&](const char* name, double fallback) {
            FbxPropertyData* p = settings.find(name, true);
            return p && p->kind != FbxPropertyData::Text && p->kind != FbxPropertyData::None ? p->numbers[0] : fallback;
        };
        // An axis number without an int value is no axis: the check below
        // refuses it.
        const auto axis = [&](const char* name, double fallback) { return wholeNumberOr(number(name, fallback), -1); };
        // Signs are reduced to -1 or 1, with 0 counting as positive, because toDefault writes them
        // straight into its matrix.
        FbxAxisSystem axes(axis("UpAxis", 1), number("UpAxisSign", 1) < 0 ? -1 : 1, axis("FrontAxis", 2),
                           number("FrontAxisSign", 1) < 0 ? -1 : 1, axis("CoordAxis", 0),
                           number("CoordAxisSign", 1) < 0 ? -1 : 1);
        if (!axes.valid()) {
            scene_->readDetails.push_back("the global settings name an invalid axis system; Y up is assumed");
            // Replaces the whole system, including axes that were in range, since mixing file axes
            // with defaults could name one axis twice.
            axes = FbxAxisSystem();
        }
        scene_->settings.axes = axes;
        double unit = number("UnitScaleFactor", 1);
        // The negated comparison catches NaN as well as zero and negative numbers; infinity needs
        // the second test. A unit of 0 would make the factor in FbxSystemUnit::ConvertScene 0 and
        // flatten the scene.
        if (!(unit > 0) || !std::isfinite(unit)) {
            scene_->readDetails.push_back("the global settings name an invalid unit; centimetres are assumed");
            unit = 1;
        }
        scene_->settings.unit = FbxSystemUnit(unit);
        scene_->settings.frameRate = FbxTime::frameRateOfMode(wholeNumberOr(number("TimeMode", 0), 0),
                                                              number("CustomFrameRate", 0));
        // This goes through a static function rather than the scene, so the next import sets the
        // default again.
        FbxTime::SetDefaultFrameRate(scene_->settings.frameRate);
    }

    void readDocumentInfo() {
        const FbxRecord* header = tree_.root.find("FBXHeaderExtension");
        const FbxRecord* info = header ? header->find("SceneInfo") : nullptr;
        // Without a header or its "SceneInfo" the scene's documentInfo stays null, so callers have
        // to check for that.
        if (!info) return;
        FbxDocumentInfo* document = manager_->make<FbxDocumentInfo>();
        document->scene = scene_;
        document->record = info;
        document->name = objectName(info->value(0), tree_.binary);
        readProperties(info->find("Properties70"), document->properties);
        scene_->documentInfo = document;
    }

    // Makes the object for a record's kind and reads what only that kind has. Names, ids,
    // templates and "P" records are left to makeObject, so values put into properties here act as
    // defaults that those later steps override.
    FbxObject* makeTyped(const FbxRecord& r, const std::string& subclass, std::string& templateName) {
        const std::string& kind = r.name;
        if (kind == "Model") {
            templateName = "FbxNode";
            return manager_->make<FbxNode>();
        }
        if (kind == "Geometry") {
            // Set for shapes, curves and lines too: the template goes by the record's kind, not by
            // its subclass.
            templateName = "FbxMesh";
            if (subclass == "Mesh") return manager_->make<FbxMesh>();
            auto* g = manager_->make<FbxGeometry>();
            g->type = subclass == "Shape" ? FbxNodeAttribute::eShape
                      : subclass == "NurbsCurve" || subclass == "Nurbs" ? FbxNodeAttribute::eNurbs
                      : subclass == "Line" ? FbxNodeAttribute::eLine
                                           : FbxNodeAttribute::eUnknown;
            return g;
        }
        if (kind == "NodeAttribute") {
            auto* a = manager_->make<FbxNodeAttribute>();
            a->type = subclass == "Null" ? FbxNodeAttribute::eNull
                      : (subclass == "LimbNode" || subclass == "Limb" || subclass == "Root") ? FbxNodeAttribute::eSkeleton
                      : subclass == "Camera" ? FbxNodeAttribute::eCamera
                      : subclass == "Light"  ? FbxNodeAttribute::eLight
                                             : FbxNodeAttribute::eUnknown;
            return a;
        }
        if (kind == "Material") {
            // Lower case serves the comparison only; the property below keeps the spelling in the
            // file. Other shading models get the plain material class and no template name.
            const std::string shading = lower(recordText(r, "ShadingModel"));
            FbxSurfaceMaterial* m;
            if (shading == "phong") {
                m = manager_->make<FbxSurfacePhong>();
                templateName = "FbxSurfacePhong";
            } else if (shading == "lambert") {
                m = manager_->make<FbxSurfaceLambert>();
                templateName = "FbxSurfaceLambert";
            } else {
                m = manager_->make<FbxSurfaceMaterial>();
            }
            // The shading model is a record of its own rather than a "P" entry, so it is stored
            // here as a Text property.
            m->shadingModel.name = "ShadingModel";
            m->shadingModel.kind = FbxPropertyData::Text;
            m->shadingModel.text = recordText(r, "ShadingModel");
            return m;
        }
        if (kind == "Texture") {
            auto* t = manager_->make<FbxFileTexture>();
            t->fileName = recordText(r, "FileName");
            templateName = "FbxFileTexture";
            // Defaults the texture properties have without a template.
            FbxPropertyData& uvSet = t->properties.child("UVSet");
            uvSet.kind = FbxPropertyData::Text;
            uvSet.text = "default";
            FbxPropertyData& scaling = t->properties.child("Scaling");
            scaling.kind = FbxPropertyData::Real3;
            scaling.numbers[0] = scaling.numbers[1] = scaling.numbers[2] = 1;
            FbxPropertyData& translation = t->properties.child("Translation");
            // The numbers start as zeros, so setting the kind is enough to make the default 0, 0,
            // 0 readable.
            translation.kind = FbxPropertyData::Real3;
            return t;
        }
        if (kind == "Video") {
            auto* v = manager_->make<FbxVideo>();
            // Raw bytes count as a string for recordText, so non-empty content of either form
            // marks the video as embedded.
            v->embeddedContent = !recordText(r, "Content").empty();
            return v;
        }
        if (kind == "Deformer") {
            if (subclass == "Skin") return manager_->make<FbxSkin>();
            if (subclass == "BlendShape") return manager_->make<FbxBlendShape>();
            if (subclass == "Cluster") {
                auto* c = manager_->make<FbxCluster>();
                readCluster(r, *c);
                return c;
            }
            // A deformer of another subclass still gets an object, so connections to it resolve,
            // but connect has no branch for it and only records the link.
            return manager_->make<FbxDeformer>();
        }
        if (kind == "AnimationStack") return manager_->make<FbxAnimStack>();
        if (kind == "AnimationLayer") return manager_->make<FbxAnimLayer>();
        if (kind == "AnimationCurveNode") return manager_->make<FbxAnimCurveNode>();
        if (kind == "AnimationCurve") {
            auto* c = manager_->make<FbxAnimCurve>();
            readCurve(r, *c);
            return c;
        }
        if (kind == "Implementation") return manager_->make<FbxImplementation>();
        if (kind == "BindingTable") return manager_->make<FbxBindingTable>();
        if (std::find(std::begin(kKnownClasses), std::end(kKnownClasses), kind) == std::end(kKnownClasses))
            scene_->readDetails.push_back("object of unknown class '" + kind + "'");
        return manager_->make<FbxObject>();
    }

    // Makes one object, fills in what all kinds share and then does the work that depends on its
    // class. A record without a numeric id is skipped, as no connection could name it.
    void makeObject(FbxRecord& r) {
        const FbxValue* idValue = r.value(0);
        if (!idValue || !idValue->isNumber()) {
            scene_->readDetails.push_back("object '" + r.name + "' without an id");
            return;
        }
        const std::int64_t id = idValue->asInteger();
        const std::string subclass = r.value(2) && r.value(2)->isString() ? r.value(2)->text : std::string();
        std::string templateName;
        FbxObject* object = makeTyped(r, subclass, templateName);
        object->id = id;
        object->name = objectName(r.value(1), tree_.binary);
        object->className = r.name;
        object->subclassName = subclass;
        object->record = &r;
        object->scene = scene_;
        // The template goes first so that the object's own values replace it.
        applyTemplate(r.name, templateName, object->properties);
        readProperties(r.find("Properties70"), object->properties);
        // emplace keeps the first holder of an id. The duplicate has been made by the manager
        // already, but leaving here keeps it out of the node and stack lists and out of reach of
        // connections.
        if (!objects_.emplace(id, object).second) {
            scene_->readDetails.push_back("object id " + std::to_string(id) + " is used more than once");
            return;
        }
        if (auto* mesh = dynamic_cast<FbxMesh*>(object)) readMeshRecord(r, *mesh, scene_->readDetails, scene_->warnings);
        if (auto* node = dynamic_cast<FbxNode*>(object)) {
            scene_->nodes.push_back(node);
            FbxPropertyData* inherit = node->properties.find("InheritType", true);
            // A missing, infinite or NaN value counts as 0, and every number other than 1 and 2
            // selects eInheritRrSs.
            const int type = inherit ? wholeNumberOr(inherit->numbers[0], 0) : 0;
            node->transform.inherit = type == 1   ? FbxTransform::eInheritRSrs
                                      : type == 2 ? FbxTransform::eInheritRrs
                                                  : FbxTransform::eInheritRrSs;
        }
        if (auto* stack = dynamic_cast<FbxAnimStack*>(object)) scene_->stacks.push_back(stack);
        if (auto* curveNode = dynamic_cast<FbxAnimCurveNode*>(object)) {
            // These are paths: property d with the children X, Y and Z. A channel that is missing
            // or holds no single number leaves hasDefault as it was.
            static const char* const kChannels[3] = {"d|X", "d|Y", "d|Z"};
            for (int c = 0; c < 3; ++c)
                if (FbxPropertyData* d = curveNode->properties.find(kChannels[c], true);
                    d && (d->kind == FbxPropertyData::Real || d->kind == FbxPropertyData::Integer ||
                          d->kind == FbxPropertyData::Bool)) {
                    curveNode->hasDefault[c] = true;
                    curveNode->defaults[c] = d->numbers[0];
                }
        }
    }

    void readCluster(const FbxRecord& r, FbxCluster& c) {
        const FbxRecord* indexes = r.find("Indexes");
        const FbxRecord* weights = r.find("Weights");
        std::vector<std::int64_t> i = indexes && indexes->value(0) ? indexes->value(0)->integerArray() : std::vector<std::int64_t>();
        std::vector<double> w = weights && weights->value(0) ? weights->value(0)->realArray() : std::vector<double>();
        // Indices and weights pair up by position, so the longer list is cut: 5 indices and 3
        // weights leave 3 pairs.
        if (i.size() != w.size()) {
            scene_->readDetails.push_back("cluster with " + std::to_string(i.size()) + " indices and " +
                                          std::to_string(w.size()) + " weights");
            const std::size_t n = std::min(i.size(), w.size());
            i.resize(n);
            w.resize(n);
        }
        c.indices.reserve(i.size());
        // An index that does not fit becomes -1 instead of being removed, which would shift the
        // later ones against their weights. Code that uses the indices has to expect -1.
        for (std::int64_t v : i) c.indices.push_back(v < 0 || v > 0x7FFFFFFF ? -1 : int(v));
        c.weights = std::move(w);
        c.transformMatrix = matrixOf(r.find("Transform"));
        c.transformLinkMatrix = matrixOf(r.find("TransformLink"));
        const std::string mode = recordText(r, "Mode");
        // A missing or unknown mode counts as eNormalize.
        c.linkMode = mode == "Additive" ? FbxCluster::eAdditive
                     : mode == "TotalOne" || mode == "Total1" ? FbxCluster::eTotalOne
                                                              : FbxCluster::eNormalize;
    }

    // Joins the parallel key arrays of a curve into keys. Attributes are handed out by position in
    // the file, so the sort has to come last; being stable, it keeps keys of equal time in file
    // order.
    void readCurve(const FbxRecord& r, FbxAnimCurve& c) {
        auto ints = [&](const char* name) {
            const FbxRecord* x = r.find(name);
            return x && x->value(0) ? x->value(0)->integerArray() : std::vector<std::int64_t>();
        };
        auto reals = [&](const char* name) {
            const FbxRecord* x = r.find(name);
            return x && x->value(0) ? x->value(0)->realArray() : std::vector<double>();
        };
        if (const FbxRecord* d = r.find("Default"); d && d->value(0)) c.defaultValue = d->value(0)->asReal();
        const std::vector<std::int64_t> times = ints("KeyTime");
        const std::vector<double> values = reals("KeyValueFloat");
        const std::vector<std::int64_t> flags = ints("KeyAttrFlags");
        const std::vector<double> data = reals("KeyAttrDataFloat");
        const std::vector<std::int64_t> refs = ints("KeyAttrRefCount");
        std::size_t n = times.size();
        if (values.size() != times.size()) {
            scene_->readDetails.push_back("animation curve " + std::to_string(c.id) + " has " +
                                          std::to_string(times.size()) + " key times and " +
                                          std::to_string(values.size()) + " key values");
            // Only keys that have both a time and a value are kept.
            n = std::min(times.size(), values.size());
        }
        c.keys.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            c.keys[k].time = times[k];
            c.keys[k].value = values[k];
            // Equal times are reported as well as falling ones. The flag belongs to the builder,
            // so one scene gets at most one such note, however many curves are affected.
            if (k > 0 && times[k] <= times[k - 1] && !curveOrderReported_) {
                scene_->readDetails.push_back("animation curve " + std::to_string(c.id) +
                                              " has key times that do not increase");
                curveOrderReported_ = true;
            }
        }
        // Attribute a applies to the next refs[a] keys.
        std::size_t key = 0;
        for (std::size_t a = 0; a < flags.size() && key < n; ++a) {
            // With reference counts 2 and 1, attribute 0 covers keys 0 and 1 and attribute 1
            // covers key 2. Where a count is missing, the attribute takes all remaining keys;
            // counts beyond the last key are cut off by the loop.
            const std::int64_t count = a < refs.size() ? refs[a] : std::int64_t(n - key);
            for (std::int64_t j = 0; j < count && key < n; ++j, ++key) {
                c.keys[key].flags = std::uint32_t(flags[a]);
                // Each attribute has four numbers, of which the first two are slopes: attribute 1
                // reads data[4] and data[5]. If the data is too short, the key keeps its initial
                // slopes.
                if (4 * a + 1 < data.size()) {
                    c.keys[key].rightSlope = data[4 * a];
                    c.keys[key].nextLeftSlope = data[4 * a + 1];
                }
            }
        }
        // Keys must be in time order for evaluation.
        std::stable_sort(c.keys.begin(), c.keys.end(),
                         [](const FbxAnimCurve::Key& a, const FbxAnimCurve::Key& b) { return a.time < b.time; });
    }

    // Climbs from the intended parent to the top. If A is the parent of B, linking A below B
    // climbs from B to A and finds the child; a node linked to itself is found at once. The climb
    // ends because every link is tested here before it is made.
    bool wouldCycle(FbxNode* child, FbxNode* parent) const {
        for (FbxNode* at = parent; at; at = at->parent)
            if (at == child) return true;
        return false;
    }

    // Wires one "C" record, which holds the type, the child id, the parent id and, for "OP", a
    // property name. The child is the source and the parent the destination. Links that are
    // refused return early and leave no trace in sources or destinations.
    void connect(const FbxRecord& c) {
        if (c.values.size() < 3 || !c.values[0].isString() || !c.values[1].isNumber() || !c.values[2].isNumber()) {
            scene_->readDetails.push_back("malformed connection");
            return;
        }
        const std::string& type = c.values[0].text;
        const std::int64_t childId = c.values[1].asInteger(), parentId = c.values[2].asInteger();
        auto child = objects_.find(childId), parent = objects_.find(parentId);
        if (child == objects_.end() || parent == objects_.end()) {
            scene_->readDetails.push_back("connection to a missing object " +
                                          std::to_string(child == objects_.end() ? childId : parentId));
            return;
        }
        FbxObject* src = child->second;
        FbxObject* dst = parent->second;
        if (type == "OP") {
            if (c.values.size() < 4 || !c.values[3].isString()) {
                scene_->readDetails.push_back("object-to-property connection without a property name");
                return;
            }
            const std::string& property = c.values[3].text;
            // Curves go straight into the channel lists of their curve node and are not entered in
            // sources or destinations.
            if (auto* curveNode = dynamic_cast<FbxAnimCurveNode*>(dst); curveNode && dynamic_cast<FbxAnimCurve*>(src)) {
                // Any name other than "d|Y" and "d|Z" selects channel 0, not just "d|X".
                const unsigned channel = property == "d|Y" ? 1 : property == "d|Z" ? 2 : 0;
                curveNode->curves[channel].push_back(static_cast<FbxAnimCurve*>(src));
                return;
            }
            FbxPropertyData* at = &dst->properties;
            std::size_t from = 0;
            for (;;) {
                const std::size_t bar = property.find('|', from);
                // A property that no template or "P" record named is made here with kind None: its
                // sources can be listed, but Get returns false for it.
                at = &at->child(property.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
                if (bar == std::string::npos) break;
                from = bar + 1;
            }
            at->sources.push_back(src);
            src->destinations.push_back(dst);
            return;
        }
        if (type != "OO") {
            scene_->readDetails.push_back("connection of unknown type '" + type + "'");
            return;
        }
        if (auto* node = dynamic_cast<FbxNode*>(src)) {
            if (auto* parentNode = dynamic_cast<FbxNode*>(dst)) {
                // The root must stay without a parent, because checkDepth starts there.
                if (node->isRoot) return;
                // A single parent per node keeps the hierarchy a tree, so the upward climb in
                // wouldCycle has just one path to follow.
                if (node->parent) {
                    scene_->readDetails.push_back("node '" + node->name + "' has more than one parent; the first is kept");
                    return;
                }
                if (wouldCycle(node, parentNode)) {
                    scene_->readDetails.push_back("node '" + node->name + "' would be its own ancestor; the link is ignored");
                    return;
                }
                node->parent = parentNode;
                parentNode->children.push_back(node);
            } else if (auto* cluster = dynamic_cast<FbxCluster*>(dst)) {
                // The first node connected becomes the link; later ones are still recorded as
                // sources.
                if (!cluster->link) cluster->link = node;
            }
        } else if (auto* node = dynamic_cast<FbxNode*>(dst)) {
            if (auto* attribute = dynamic_cast<FbxNodeAttribute*>(src)) {
                // The first attribute stays, except that a geometry displaces one that is not: a
                // null attribute followed by a mesh leaves the mesh, while a second mesh changes
                // nothing.
                if (!node->attribute || (dynamic_cast<FbxGeometry*>(attribute) && !node->GetGeometry()))
                    node->attribute = attribute;
            } else if (auto* material = dynamic_cast<FbxSurfaceMaterial*>(src)) {
                // Materials keep their connection order, and one connected twice is listed twice.
                node->materials.push_back(material);
            }
        } else if (auto* skin = dynamic_cast<FbxSkin*>(dst)) {
            if (auto* cluster = dynamic_cast<FbxCluster*>(src)) skin->clusters.push_back(cluster);
        } else if (auto* layer = dynamic_cast<FbxAnimLayer*>(dst)) {
            // A curve node stays with the first layer it is connected to.
            if (auto* curveNode = dynamic_cast<FbxAnimCurveNode*>(src); curveNode && !curveNode->layer)
                curveNode->layer = layer;
        }
        // Reached also by pairs that no branch above handles, such as an animation layer connected
        // to its stack; FbxScene::layersOf finds the layers through these sources.
        dst->sources.push_back(src);
        src->destinations.push_back(dst);
    }

    bool checkDepth(std::string& error) const {
        // An explicit stack avoids recursion on deep hierarchies. The walk ends because connect
        // allows neither cycles nor second parents, and it covers only nodes reachable from the
        // root.
        std::vector<std::pair<const FbxNode*, int>> stack{{scene_->root, 0}};
        while (!stack.empty()) {
            auto [node, depth] = stack.back();
            stack.pop_back();
            if (depth > kMaxNodeDepth) {
                error = "node hierarchy deeper than 1024 levels";
                return false;
            }
            for (const FbxNode* child : node->children) stack.push_back({child, depth + 1});
        }
        return true;
    }

    FbxManager* manager_;
    FbxScene* scene_;
    // Owned by the caller; the scene's document pointer keeps it alive after the builder is gone.
    FbxDocumentTree& tree_;
    // The first object of each id, with the scene's root under 0.
    std::map<std::int64_t, FbxObject*> objects_;
    // Object type to its templates in file order, each a template name and its "Properties70"
    // record or null.
    std::map<std::string, std::vector<std::pair<std::string, const FbxRecord*>>> templates_;
    bool curveOrderReported_ = false;
};

} // namespace

// Parses the bytes and builds the scene from them. A parse failure leaves the scene as it was,
// whereas a failure in the build leaves it partly filled, so the caller should not go on using it
// after false.
bool importFbxBytes(FbxManager* manager, FbxScene* scene, const std::uint8_t* data, std::size_t size,
                    std::string& error) {
    auto tree = std::make_shared<FbxDocumentTree>();
    if (!readFbxDocument(data, size, *tree, error)) return false;
    // Stored before building because objects keep pointers to their records, which must live as
    // long as the scene does.
    scene->document = tree;
    SceneBuilder builder(manager, scene, *tree);
    return builder.build(error);
}

} // namespace fbxkit
