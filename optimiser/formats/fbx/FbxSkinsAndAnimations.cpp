// FBX skins (four influences per control point, inverse bind matrices,
// joints and skeleton root) and animation stacks (every animated node
// sampled once per frame as translation, rotation and scale).
#include "fbx/FbxImportState.h"
#include "settings/Logging.h"

#include <algorithm>
#include <cmath>

namespace tsnx {
namespace {

// Reads skins and animation in two stages around the node traversal, because joints and animation
// targets can be named by asset index only once nodes have one. While reading, readFbxSkin stores
// node ids and file-order joint numbers, and collectFbxAnimations samples each stack into records
// of the import context. Afterwards finishFbxSkins looks the ids up in the traversal state's node
// table and writes the final joints and indices, and buildFbxAnimations turns the records into
// asset animations. The same cluster test decides what counts as a joint in the skin reader and in
// the joint collector, so both must keep using it.
bool usableCluster(const fbxkit::FbxCluster* cluster) {
    return cluster && (cluster->GetLinkMode() == fbxkit::FbxCluster::eNormalize ||
                       cluster->GetLinkMode() == fbxkit::FbxCluster::eTotalOne);
}

// Keeps the four largest weights in descending order by replacing the last slot and moving the new
// entry forward. With 0.5, 0.3, 0.1, 0.05 stored, a weight of 0.4 replaces 0.05, passes 0.1 and
// 0.3 and stops behind 0.5, giving 0.5, 0.4, 0.3, 0.1. Both comparisons are strict, so on a tie
// the influence that came first keeps its place.
void insertInfluence(FbxSkinInfo::Influence& influence, std::int32_t joint, double weight) {
    if (!(weight > influence.weights[3])) return;
    int slot = 3;
    influence.joints[3] = joint;
    influence.weights[3] = weight;
    while (slot > 0 && influence.weights[slot - 1] < weight) {
        std::swap(influence.joints[slot], influence.joints[slot - 1]);
        std::swap(influence.weights[slot], influence.weights[slot - 1]);
        --slot;
    }
}

// The chain starts with the node itself and ends at the topmost parent, so a smaller index means a
// nearer ancestor.
std::vector<fbxkit::FbxNode*> ancestorChain(fbxkit::FbxNode* node) {
    std::vector<fbxkit::FbxNode*> chain;
    for (fbxkit::FbxNode* at = node; at; at = at->GetParent()) chain.push_back(at);
    return chain;
}

// Finds the node id under which all the joints hang, or -1 when there is no joint or the joints
// share no ancestor. Joints whose parent is not a joint are the candidates; a single candidate is
// the answer, and several are joined at their nearest common ancestor.
std::int64_t findSkeletonRoot(const std::vector<fbxkit::FbxNode*>& links) {
    std::vector<fbxkit::FbxNode*> roots;
    for (fbxkit::FbxNode* link : links) {
        if (!link) continue;
        const bool parentIsLink = std::find(links.begin(), links.end(), link->GetParent()) != links.end();
        // Several clusters may share one link, so a candidate is entered only once; a duplicate
        // would make a single root look like two.
        if (!parentIsLink && std::find(roots.begin(), roots.end(), link) == roots.end()) roots.push_back(link);
    }
    if (roots.empty()) return -1;
    if (roots.size() == 1) return roots[0]->GetUniqueID();
    const std::vector<fbxkit::FbxNode*> first = ancestorChain(roots[0]);
    std::size_t highest = 0;
    for (std::size_t r = 1; r < roots.size(); ++r) {
        const std::vector<fbxkit::FbxNode*> other = ancestorChain(roots[r]);
        // The chain's size serves as the mark for "nothing shared", since no valid index reaches
        // it.
        std::size_t position = first.size();
        for (std::size_t i = 0; i < first.size(); ++i)
            if (std::find(other.begin(), other.end(), first[i]) != other.end()) {
                position = i;
                break;
            }
        if (position == first.size()) return -1;
        // Each candidate meets the first chain at some height, and the greatest height covers them
        // all. If the first chain is joint, A, B, scene and the other candidates meet it at A (1)
        // and B (2), the result is B, which is also above A.
        highest = std::max(highest, position);
    }
    return first[highest]->GetUniqueID();
}

} // namespace

// The curve nodes on the property are few; the layers may be many.
bool isFbxPropertyAnimated(const fbxkit::FbxProperty& property, const std::vector<fbxkit::FbxAnimLayer*>& layers) {
    // Invalid properties and empty layer lists both give false, so callers need not test for them.
    if (!property.IsValid()) return false;
    const fbxkit::FbxCriteria curveNodes = fbxkit::FbxCriteria::ObjectType<fbxkit::FbxAnimCurveNode>();
    for (int i = 0; i < property.GetSrcObjectCount(curveNodes); ++i) {
        auto* curveNode = static_cast<fbxkit::FbxAnimCurveNode*>(property.GetSrcObject(curveNodes, i));
        // A curve node counts only if its layer is among the given ones, it is the node the
        // property itself reports for that layer, and it is really animated. The layer test is
        // what keeps the curves of other stacks out when a single stack's layers are passed.
        if (curveNode->layer && std::find(layers.begin(), layers.end(), curveNode->layer) != layers.end() &&
            property.GetCurveNode(curveNode->layer) == curveNode && curveNode->IsAnimated())
            return true;
    }
    return false;
}

// Fills the skin from the first skin deformer that has a usable cluster. On false, the bind matrix
// and the skin's earlier influences are left as they were, so the usable flag has to be checked
// before the rest is read.
bool readFbxSkin(FbxSkinInfo& skin, fbxkit::FbxGeometry* geometry, fbxkit::FbxAMatrix& bindMatrix, FbxTraversalState&) {
    skin.usable = false;
    std::vector<fbxkit::FbxSkin*> skins;
    const int deformers = geometry->GetDeformerCount(fbxkit::FbxDeformer::eSkin);
    for (int i = 0; i < deformers; ++i) {
        auto* s = static_cast<fbxkit::FbxSkin*>(geometry->GetDeformer(i, fbxkit::FbxDeformer::eSkin));
        if (!s) continue;
        skin.name = s->GetName();
        for (int k = 0; k < s->GetClusterCount(); ++k)
            if (usableCluster(s->GetCluster(k))) {
                skins.push_back(s);
                break;
            }
    }
    if (skins.empty()) return false;
    fbxkit::FbxSkin* used = skins.front();
    const int points = geometry->GetControlPointsCount();
    // Every control point gets an entry, even one that no cluster touches, because finishFbxSkins
    // writes four joint indices for each entry.
    skin.influences.assign(std::size_t(points), FbxSkinInfo::Influence());
    skin.jointIds.clear();
    skin.inverseBindMatrices.clear();
    std::vector<fbxkit::FbxNode*> links;
    // Counts usable clusters only, so it can lag behind k. It is the common index into jointIds,
    // inverseBindMatrices and links, which must therefore all grow once per usable cluster.
    std::int32_t joint = 0;
    for (int k = 0; k < used->GetClusterCount(); ++k) {
        fbxkit::FbxCluster* cluster = used->GetCluster(k);
        if (!usableCluster(cluster)) continue;
        fbxkit::FbxNode* link = cluster->GetLink();
        links.push_back(link);
        // A cluster without a link still takes a place, with id -1. Leaving it out here would
        // shift the later ids against the joint numbers already stored in the influences.
        skin.jointIds.push_back(link ? link->GetUniqueID() : -1);
        fbxkit::FbxAMatrix linkMatrix;
        cluster->GetTransformLinkMatrix(linkMatrix);
        skin.inverseBindMatrices.push_back(linkMatrix.Inverse());
        // One bind matrix serves the whole geometry, and it comes from the first usable cluster;
        // the matrices of later clusters are not read.
        if (joint == 0) cluster->GetTransformMatrix(bindMatrix);
        const int* indices = cluster->GetControlPointIndices();
        const double* weights = cluster->GetControlPointWeights();
        for (int i = 0; i < cluster->GetControlPointIndicesCount(); ++i) {
            // The index comes from the file, so it is checked against the control point count
            // before it selects an influence.
            const int p = indices[i];
            const double w = weights[i];
            // Weights that are not finite are skipped like those not above 0.
            if (p < 0 || p >= points || !(w > 0) || !std::isfinite(w)) continue;
            insertInfluence(skin.influences[std::size_t(p)], joint, w);
        }
        ++joint;
    }
    // Dropping the fifth and further weights can leave a sum other than 1, so the kept ones are
    // scaled: 0.5, 0.4, 0.3, 0.1 add up to 1.3, and the first becomes about 0.385. Points with no
    // weight stay at zero instead of being divided by zero.
    for (FbxSkinInfo::Influence& influence : skin.influences) {
        const double sum = influence.weights[0] + influence.weights[1] + influence.weights[2] + influence.weights[3];
        if (sum > 0)
            for (double& w : influence.weights) w /= sum;
    }
    skin.skeletonRootId = findSkeletonRoot(links);
    skin.usable = true;
    return true;
}

// Gathers the links of usable clusters from every skin of each node's geometry, not just the skin
// that readFbxSkin picks. A bone used by many clusters appears once. The set is ordered by pointer
// value, so its iteration order may differ between runs.
std::set<fbxkit::FbxNode*> collectFbxJointNodes(fbxkit::FbxScene* scene) {
    std::set<fbxkit::FbxNode*> joints;
    for (int i = 0; i < scene->GetNodeCount(); ++i) {
        fbxkit::FbxGeometry* geometry = scene->GetNode(i)->GetGeometry();
        if (!geometry) continue;
        for (int d = 0; d < geometry->GetDeformerCount(fbxkit::FbxDeformer::eSkin); ++d) {
            auto* skin = static_cast<fbxkit::FbxSkin*>(geometry->GetDeformer(d, fbxkit::FbxDeformer::eSkin));
            for (int k = 0; k < skin->GetClusterCount(); ++k)
                if (usableCluster(skin->GetCluster(k)) && skin->GetCluster(k)->GetLink())
                    joints.insert(skin->GetCluster(k)->GetLink());
        }
    }
    return joints;
}

namespace {

// A cluster whose link is missing or lies outside the node tree gives no
// joint. Its inverse bind matrix goes with it, the later joints move down
// one place, and its weights are dropped (the point's other weights are
// normalised again), so that every joint index names the right joint.
void dropMissingJoints(const FbxSkinInfo& info, const std::vector<std::int32_t>& newIndex, Skin& skin) {
    // The matrices are rebuilt from the stored list, skipping the dropped joints, so that entry n
    // again belongs to joint n. Eigen stores a Matrix4d column by column unless told otherwise,
    // and the 16 floats follow that order.
    auto matrices = std::make_shared<BufferDataT<float>>(BufferData::Mat4);
    for (std::size_t j = 0; j < newIndex.size() && j < info.inverseBindMatrices.size(); ++j) {
        if (newIndex[j] < 0) continue;
        const Eigen::Matrix4d a = fbxMatrixToMatrix4(info.inverseBindMatrices[j]);
        for (int i = 0; i < 16; ++i) matrices->values.push_back(float(a.data()[i]));
    }
    skin.inverseBindMatrices = matrices;
    if (!info.mesh) return;
    // The mesh holds four weights per control point in the order of the influences, so slot k of
    // point p is at 4 * p + k. The loop also stops where the weights end.
    tsn::DoubleVector& weights = info.mesh->jointWeights;
    for (std::size_t p = 0; p < info.influences.size() && 4 * p + 3 < weights.size(); ++p) {
        double sum = 0;
        bool dropped = false;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::int32_t j = info.influences[p].joints[k];
            // The influences still hold the old joint numbers, which is what newIndex is addressed
            // by. Slots with zero weight are passed over, so an unused slot does not trigger a new
            // normalisation.
            if (weights[4 * p + k] > 0 && j >= 0 && std::size_t(j) < newIndex.size() && newIndex[std::size_t(j)] < 0) {
                weights[4 * p + k] = 0;
                dropped = true;
            }
            sum += weights[4 * p + k];
        }
        if (!dropped) continue;
        // With weights 0.5, 0.3, 0.2, 0 and the second joint dropped, the sum is 0.7 and the
        // result is about 0.714, 0, 0.286, 0. A point that loses all its weights is left with
        // zeros.
        for (std::size_t k = 0; k < 4; ++k) weights[4 * p + k] = sum > 0 ? weights[4 * p + k] / sum : 0;
    }
}

} // namespace

// Needs the complete node table and the meshes' joint weights, so it belongs after the traversal.
// It appends to the joints and to the joint indices, so a second run would double them.
void finishFbxSkins(FbxTraversalState& state) {
    for (auto& [index, info] : state.skins) {
        Skin& skin = *state.asset->skins[index];
        // Maps old joint numbers to final ones, with -1 for a joint that has no node. If the
        // second of three joints is missing, the table reads 0, -1, 1.
        std::vector<std::int32_t> newIndex(info.jointIds.size(), -1);
        for (std::size_t j = 0; j < info.jointIds.size(); ++j)
            if (auto found = state.nodeIds.find(info.jointIds[j]); found != state.nodeIds.end()) {
                newIndex[j] = std::int32_t(skin.joints.size());
                skin.joints.push_back(found->second);
            }
        // A root id of -1 or of a node outside the table leaves the skeleton unset here.
        if (auto found = state.nodeIds.find(info.skeletonRootId); found != state.nodeIds.end())
            skin.skeleton = found->second;
        if (skin.joints.size() < info.jointIds.size()) dropMissingJoints(info, newIndex, skin);
        if (!info.mesh) continue;
        for (const FbxSkinInfo::Influence& influence : info.influences)
            for (std::int32_t j : influence.joints) {
                // Joint indices are unsigned, so an unused slot or a dropped joint is written as
                // 0. For a dropped joint that is harmless to the pose, since dropMissingJoints has
                // already set its weight to zero.
                const std::int32_t mapped = j >= 0 && std::size_t(j) < newIndex.size() ? newIndex[std::size_t(j)] : 0;
                info.mesh->jointIndices.push_back(std::uint32_t(std::max(mapped, 0)));
            }
    }
}

namespace {

// Widens the record's first and last frame over the keys of all the stack's layers: keys on frames
// 0 to 10 on X and 5 to 30 on Y give 0 to 30. The layers go both to the context, which gathers
// those of all stacks, and to the list for this stack alone.
void collectFbxAnimationRange(fbxkit::FbxScene* scene, fbxkit::FbxAnimStack* stack, FbxAnimationRecord& record,
                              FbxImportContext& context, std::vector<fbxkit::FbxAnimLayer*>& stackLayers) {
    for (fbxkit::FbxAnimLayer* layer : scene->layersOf(stack)) {
        context.animationLayers.push_back(layer);
        stackLayers.push_back(layer);
        const int curveNodes = layer->GetSrcObjectCount<fbxkit::FbxAnimCurveNode>();
        for (int n = 0; n < curveNodes; ++n) {
            fbxkit::FbxAnimCurveNode* curveNode = layer->GetSrcObject<fbxkit::FbxAnimCurveNode>(n);
            // Every channel's keys count: a node turned about Y only has no
            // curve on X, and its animation would otherwise be lost. Empty
            // curves of Y and Z add nothing.
            for (unsigned channel = 0; channel < 3; ++channel) {
                for (int c = 0; c < curveNode->GetCurveCount(channel); ++c) {
                    fbxkit::FbxAnimCurve* curve = curveNode->GetCurve(channel, unsigned(c));
                    if (!curve || (channel > 0 && curve->KeyGetCount() == 0)) continue;
                    const std::int64_t t0 = curve->KeyGetTime(0).GetFrameCount();
                    const std::int64_t t1 = curve->KeyGetTime(std::max(curve->KeyGetCount() - 1, 0)).GetFrameCount();
                    // In both bounds -1 stands for "not set yet", so the first curve found sets
                    // them whatever its frames are.
                    if (record.firstFrame == -1 || t0 < record.firstFrame) record.firstFrame = t0;
                    if (record.lastFrame == -1 || t1 > record.lastFrame) record.lastFrame = t1;
                }
            }
        }
    }
}

// Evaluates the animated nodes over the record's range. The stack must already be the scene's
// current one, because the evaluation calls are given a time but no stack.
void sampleFbxNodeAnimations(fbxkit::FbxScene* scene, const std::vector<fbxkit::FbxAnimLayer*>& layers,
                             FbxAnimationRecord& record, std::int64_t frames) {
    for (int i = 0; i < scene->GetNodeCount(); ++i) {
        fbxkit::FbxNode* node = scene->GetNode(i);
        const bool rotation = isFbxPropertyAnimated(node->LclRotation(), layers);
        const bool translation = isFbxPropertyAnimated(node->LclTranslation(), layers);
        const bool scaling = isFbxPropertyAnimated(node->LclScaling(), layers);
        if (!rotation && !translation && !scaling) continue;
        FbxNodeChannelRecord channel;
        channel.node = node;
        // Only animated properties get a buffer; a null buffer later tells buildFbxAnimations to
        // leave that path out.
        if (translation) channel.translation = std::make_shared<BufferDataT<float>>(BufferData::Vec3);
        if (rotation) channel.rotation = std::make_shared<BufferDataT<float>>(BufferData::Vec4);
        if (scaling) channel.scale = std::make_shared<BufferDataT<float>>(BufferData::Vec3);
        // The range is half open and yields exactly as many entries per buffer as the record has
        // times, which the samplers rely on to pair them.
        for (std::int64_t f = record.firstFrame; f < record.firstFrame + frames; ++f) {
            fbxkit::FbxTime time;
            time.SetFrame(f);
            const fbxkit::FbxAMatrix local = node->EvaluateLocalTransform(time);
            if (translation) {
                const fbxkit::FbxVector4 t = local.GetT();
                for (int k = 0; k < 3; ++k) channel.translation->values.push_back(float(t[k]));
            }
            if (rotation) {
                const fbxkit::FbxQuaternion q = local.GetQ();
                // FbxQuaternion keeps its components as x, y, z, w, so they are written in that
                // order, with w last.
                for (int k = 0; k < 4; ++k) channel.rotation->values.push_back(float(q[k]));
            }
            if (scaling) {
                const fbxkit::FbxVector4 s = node->EvaluateLocalScaling(time);
                for (int k = 0; k < 3; ++k) channel.scale->values.push_back(float(s[k]));
            }
        }
        record.channels.push_back(std::move(channel));
    }
}

} // namespace

void collectFbxAnimations(fbxkit::FbxScene* scene, FbxImportContext& context, std::uint64_t maxSampledValues) {
    const fbxkit::FbxCriteria stacks = fbxkit::FbxCriteria::ObjectType<fbxkit::FbxAnimStack>();
    const int n = scene->GetSrcObjectCount(stacks);
    for (int s = 0; s < n; ++s) {
        auto* stack = static_cast<fbxkit::FbxAnimStack*>(scene->GetSrcObject(stacks, s));
        if (!stack) continue;
        // Has to come before the sampling below, which evaluates nodes against the current stack.
        scene->SetCurrentAnimationStack(stack);
        FbxAnimationRecord record;
        record.name = stack->GetName();
        record.times = std::make_shared<BufferDataT<float>>(BufferData::Scalar);
        std::vector<fbxkit::FbxAnimLayer*> layers;
        collectFbxAnimationRange(scene, stack, record, context, layers);
        // Unsigned: frame numbers from a file may lie far apart.
        const std::uint64_t span = record.lastFrame > record.firstFrame
                                       ? std::uint64_t(record.lastFrame) - std::uint64_t(record.firstFrame)
                                       : 0;
        // A hostile range would allocate without bound: the stack is cut to
        // its first frames within the limit.
        std::uint64_t animatedNodes = 0;
        // Counts the nodes that sampleFbxNodeAnimations will record, using the same three tests,
        // so that the limit can be shared among them before anything is allocated.
        for (int i = 0; i < scene->GetNodeCount(); ++i) {
            fbxkit::FbxNode* node = scene->GetNode(i);
            if (isFbxPropertyAnimated(node->LclTranslation(), layers) || isFbxPropertyAnimated(node->LclRotation(), layers) ||
                isFbxPropertyAnimated(node->LclScaling(), layers))
                ++animatedNodes;
        }
        // The limit counts one evaluated node at one frame as one value, though it may store up to
        // ten floats. A limit of 1,000,000 with 50 animated nodes allows 20,000 frames. The lower
        // bound of 1 avoids dividing by zero when nothing is animated.
        const std::uint64_t budget = maxSampledValues / std::max<std::uint64_t>(animatedNodes, 1);
        if (span > budget)
            logWarning(2) << "FBX: animation stack '" << record.name << "' spans " << span << " frames; only the first "
                          << budget << " are sampled." << std::endl;
        const std::int64_t frames = std::int64_t(span > budget ? budget : span);
        // Times start at zero whatever the first frame is, while the poses are taken from the
        // first frame on. A stack from frame 10 to 34 gets 24 times, and time 0 goes with the pose
        // of frame 10.
        for (std::int64_t f = 0; f < frames; ++f) {
            fbxkit::FbxTime time;
            time.SetFrame(f);
            record.times->values.push_back(float(time.GetSecondDouble()));
        }
        sampleFbxNodeAnimations(scene, layers, record, frames);
        context.animations.push_back(std::move(record));
    }
    // Builds the lookup from a node to its channels, as animation index and then channel indices.
    // It stores positions, so the animations and their channels must not be reordered or erased
    // afterwards.
    for (std::size_t a = 0; a < context.animations.size(); ++a)
        for (std::size_t c = 0; c < context.animations[a].channels.size(); ++c)
            context.nodeChannels[context.animations[a].channels[c].node][a].insert(c);
}

void buildFbxAnimations(FbxImportContext& context, Asset& asset) {
    for (const FbxAnimationRecord& record : context.animations) {
        // The name is kept even when the stack is skipped just below, so positions in
        // animationNames and in animations need not match.
        asset.animationNames.push_back(record.name);
        // Equal first and last frames mean a span of zero, for which no time or pose was sampled.
        if (record.firstFrame == record.lastFrame) continue;
        Animation animation;
        animation.name = record.name;
        for (const FbxNodeChannelRecord& channel : record.channels) {
            // A target of -1 means the channel has no asset node to drive, so it is left out.
            if (channel.target == -1) continue;
            auto add = [&](const std::shared_ptr<BufferDataT<float>>& buffer, const char* path) {
                if (!buffer) return;
                Animation::Sampler sampler;
                sampler.interpolation = "LINEAR";
                // All samplers of one animation take the same times, as every buffer was sampled
                // on the same frames.
                sampler.input = record.times;
                sampler.output = buffer;
                animation.samplers.push_back(sampler);
                Animation::Channel c;
                // The index is local to this animation and is read after the push, so it names the
                // sampler just added.
                c.sampler = std::int32_t(animation.samplers.size() - 1);
                c.target.node = channel.target;
                c.target.path = path;
                animation.channels.push_back(c);
            };
            add(channel.translation, "translation");
            add(channel.rotation, "rotation");
            add(channel.scale, "scale");
        }
        asset.animations.push_back(std::move(animation));
    }
}

} // namespace tsnx
