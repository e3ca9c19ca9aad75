/*
 * Learns online how often tracking succeeded for observations like a given one. Samples enter
 * through addSample, which routes them to the success or the failure mixture; each mixture stores
 * them as weighted Gaussians and, once full, merges its closest pair to make room. getProbability
 * then weighs the two densities against each other. Each mixture keeps a table of squared
 * distances between its means and the indices of the closest pair, and these must be rebuilt
 * whenever the components are replaced from outside addSample. The XML and binary readers
 * therefore end a successful load with recomputeDistances.
 */
#include "KLTTracker/KRVKLTSuccessfulTrackingProbability.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include "Base/KRVLog.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Tracking/KLTTracker/KRVKLTSuccessfulTrackingProbability";
// Start value for the closest-pair searches: a smaller distance replaces it, so it remains only
// while no pair has been found.
constexpr double kLargest = std::numeric_limits<double>::max();
// Bytes of one component in the binary record: DOUBLE, DOUBLE_ARRAY of 3, of 9.
constexpr int32_t kComponentBytes = (2 + 8) + (2 + 4 + 3 * 8) + (2 + 4 + 9 * 8);

// The root is left out because only the order of distances matters. getClosestDistance is
// therefore in squared units: means (0,0,0) and (3,4,0) give 25, not 5.
double squaredDistance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  double sum = 0.0;
  for (int k = 0; k < 3; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
  return sum;
}

// A single sample becomes a round Gaussian of weight 1 centred on it. As merging adds weights, a
// component's weight counts the samples it has absorbed.
WeightedGaussian observation(const std::array<double, 3>& x, double variance) {
  WeightedGaussian g;
  g.mean = x;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) g.variance[i * 3 + j] = i == j ? variance : 0.0 * variance;
  g.weight = 1.0;
  return g;
}

// At least 2, because a full mixture needs a pair to merge; at most kTableSize, because the
// distance table has only that many rows and columns.
bool validMixtureSize(long size) { return size >= 2 && size <= MixtureOfGaussians::kTableSize; }

// Skips the characters of `skip` starting at `pos`.
void skipChars(const std::string& text, std::size_t& pos, const char* skip) {
  while (pos < text.size() && std::strchr(skip, text[pos])) ++pos;
}

// Parses `count` numbers, skipping `separators` before each; false (and no
// change) when one is missing.
template <std::size_t N>
bool parseNumbers(const std::string& text, const char* separators, std::array<double, N>& values) {
  // Numbers collect in a local array and reach the caller only when all N were read. Text after
  // the last number is ignored, so "[1 2 3 ]" parses with separators "[ " although "]" is not
  // among them.
  std::array<double, N> parsed{};
  std::size_t pos = 0;
  for (std::size_t k = 0; k < N; ++k) {
    skipChars(text, pos, separators);
    const char* begin = text.c_str() + pos;
    char* end = nullptr;
    parsed[k] = std::strtod(begin, &end);
    if (end == begin) return false;
    pos += static_cast<std::size_t>(end - begin);
  }
  values = parsed;
  return true;
}

}  // namespace

// ---- Gaussian ----

void Gaussian::write(XMLSupport& xml) const {
  std::ostringstream mean;
  // Seventeen significant digits are enough for strtod to give back the same double.
  mean << std::setprecision(17) << '[';
  for (double m : this->mean) mean << m << ' ';
  mean << ']';
  std::ostringstream var;
  var << '[';
  for (int i = 0; i < 9; ++i) {
    if (i == 3 || i == 6) var << "; ";
    var << variance[i] << "  ";
  }
  var << ']';
  xml.addChild("M");
  xml.setAttribute("mean", mean.str());
  xml.leaveElement();
  xml.addChild("Var");
  xml.setAttribute("variance", var.str());
  xml.leaveElement();
}

// Expects M first and Var second. A wrong element name is reported and skipped, and an attribute
// with too few numbers leaves the old values in place. The leaveElement at the end pairs with the
// successful hasChildren, so the early return must not call it.
void Gaussian::read(XMLSupport& xml) {
  if (!xml.hasChildren()) return;
  std::string name;
  xml.nextElement(name);
  std::string text;
  if (name == "M") {
    if (xml.getAttribute("mean", text)) parseNumbers(text, "[ ", mean);
  } else {
    std::cout << "Gaussian::read expected \"M\" and got " << name << "!!!!!\n";
  }
  if (xml.nextElement(name)) {
    if (name == "Var") {
      if (xml.getAttribute("variance", text)) parseNumbers(text, " ;[", variance);
    } else {
      std::cout << "Gaussian::read expected \"Var\" and got " << name << "!!!!!\n";
    }
  }
  xml.leaveElement();
}

// ---- MixtureOfGaussians ----

MixtureOfGaussians::MixtureOfGaussians() : closestDistance_(kLargest) { components_.reserve(kTableSize); }

// Delegating to the default constructor reserves the full table size before the components are
// copied in.
MixtureOfGaussians::MixtureOfGaussians(const MixtureOfGaussians& other) : MixtureOfGaussians() {
  components_ = other.components_;
  mixtureSize_ = other.mixtureSize_;
  recomputeDistances();
}

MixtureOfGaussians& MixtureOfGaussians::operator=(const MixtureOfGaussians& other) {
  if (this == &other) return *this;
  components_ = other.components_;
  recomputeDistances();
  return *this;
}

void MixtureOfGaussians::clearClosest() {
  closestA_ = kNone;
  closestB_ = kNone;
  closestDistance_ = kLargest;
}

// Drops the components but keeps the mixture size, so later samples fill the mixture up to the
// same limit as before.
void MixtureOfGaussians::reset() {
  components_.clear();
  distances_.fill(0.0);
  clearClosest();
}

// Needs at most kTableSize components, since the indices address a fixed table. With fewer than
// two components the closest pair stays at kNone. The strict comparison keeps the first of several
// equally close pairs, and the lower index always lands in closestA_.
void MixtureOfGaussians::recomputeDistances() {
  distances_.fill(0.0);
  clearClosest();
  const auto n = static_cast<uint32_t>(components_.size());
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j) distance(i, j) = squaredDistance(components_[i].mean, components_[j].mean);
  for (uint32_t i = 1; i < n; ++i)
    for (uint32_t j = 0; j < i; ++j)
      if (closestDistance_ > distance(j, i)) {
        closestDistance_ = distance(j, i);
        closestA_ = j;
        closestB_ = i;
      }
}

// Sums the weighted component densities without dividing by the total weight, so the result grows
// with the number of samples. getProbability relies on this: 30 successes and 10 failures of
// identical shape give about 0.75 everywhere they have density. Only the upper triangle of each
// variance is read, so the matrices must stay symmetric, as observation and merge leave them.
double MixtureOfGaussians::getDensity(const std::array<double, 3>& x) const {
  double density = 0.0;
  for (auto it = components_.rbegin(); it != components_.rend(); ++it) {
    const auto& v = it->variance;
    const double a = v[0], b = v[1], c = v[2], d = v[4], e = v[5], f = v[8];
    // Cofactors of the symmetric matrix [a b c; b d e; c e f].
    const double c00 = d * f - e * e, c01 = c * e - b * f, c02 = b * e - c * d;
    const double c11 = a * f - c * c, c12 = b * c - a * e, c22 = a * d - b * b;
    const double det = a * c00 + b * c01 + c * c02;
    const double u0 = x[0] - it->mean[0], u1 = x[1] - it->mean[1], u2 = x[2] - it->mean[2];
    // Squared Mahalanobis distance, using the cofactors over det as the inverse matrix. For a
    // variance of 4 on the diagonal and an offset of (2,0,0), c00 is 16 and det is 64, so q = 2 *
    // 16 * 2 / 64 = 1. A singular variance makes det zero and leaves q without a usable value.
    const double q = (u0 * (c00 * u0 + c01 * u1 + c02 * u2) + u1 * (c01 * u0 + c11 * u1 + c12 * u2) +
                      u2 * (c02 * u0 + c12 * u1 + c22 * u2)) /
                     det;
    density += it->weight * std::exp(-0.5 * q) / std::sqrt(248.05021344239853 * det);
  }
  return density;
}

// Moment matching: the weighted mean of the second moments about the origin, minus the product of
// the merged means, so the result covers both the inner spreads and the gap between the means.
// Along one axis, means 0 and 2 with variance 0.5 and weight 1 each give m = 1 and (0.5 + 4.5) / 2
// - 1 = 1.5. The argument m must be the weighted mean of a and b, and the weights must not sum to
// zero.
std::array<double, 9> MixtureOfGaussians::merge(const WeightedGaussian& a, const WeightedGaussian& b,
                                                const std::array<double, 3>& m) {
  std::array<double, 9> merged{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      merged[i * 3 + j] = ((a.mean[i] * a.mean[j] + a.variance[i * 3 + j]) * a.weight +
                           (b.mean[i] * b.mean[j] + b.variance[i * 3 + j]) * b.weight) /
                              (a.weight + b.weight) -
                          m[i] * m[j];
  return merged;
}

// While there is room the sample is appended as its own component. At the mixture size the closest
// pair is merged into slot a and the sample takes the freed slot b, so the component count stays
// constant and the total weight still grows by 1.
void MixtureOfGaussians::addSample(const std::array<double, 3>& x, double variance) {
  const auto n = static_cast<uint32_t>(components_.size());
  if (n >= static_cast<uint32_t>(mixtureSize_) && closestA_ != kNone && closestB_ != kNone) {
    const uint32_t a = closestA_, b = closestB_;
    WeightedGaussian& ga = components_[a];
    const WeightedGaussian& gb = components_[b];
    const double w = ga.weight + gb.weight;
    std::array<double, 3> m{};
    for (int k = 0; k < 3; ++k) m[k] = (ga.weight * ga.mean[k] + gb.weight * gb.mean[k]) / w;
    // The order matters: merge reads the old means and weights of both components, so the mean and
    // weight of ga may change only afterwards, and slot b may be overwritten only once gb is no
    // longer needed.
    ga.variance = merge(ga, gb, m);
    ga.mean = m;
    ga.weight = w;
    components_[b] = observation(x, variance);
    // Only the means in slots a and b moved, so only their rows and columns are refreshed. Both
    // components must already be in place, because the two loops also compute the distance between
    // them.
    for (uint32_t j = 0; j < n; ++j)
      if (j != a) distance(a, j) = distance(j, a) = squaredDistance(components_[a].mean, components_[j].mean);
    for (uint32_t j = 0; j < n; ++j)
      if (j != b) distance(b, j) = distance(j, b) = squaredDistance(components_[b].mean, components_[j].mean);
    // The old closest pair is gone and its distance no longer holds, so the minimum is searched
    // again over the whole table.
    clearClosest();
    for (uint32_t i = 1; i < n; ++i)
      for (uint32_t j = 0; j < i; ++j)
        if (closestDistance_ > distance(j, i)) {
          closestDistance_ = distance(j, i);
          closestA_ = j;
          closestB_ = i;
        }
    return;
  }
  if (n >= static_cast<uint32_t>(kTableSize)) return;  // no pair to merge and no room: cannot happen when consistent
  components_.push_back(observation(x, variance));
  // Appending cannot change the distances already stored, so comparing the new component with the
  // current minimum is enough. Here the newer index goes to closestA_, unlike in the full search;
  // the merge accepts either order.
  for (uint32_t j = 0; j < n; ++j) {
    const double d = squaredDistance(components_[n].mean, components_[j].mean);
    distance(n, j) = distance(j, n) = d;
    if (closestDistance_ > d) {
      closestDistance_ = d;
      closestA_ = n;
      closestB_ = j;
    }
  }
}

double MixtureOfGaussians::getTotalWeight() const {
  double total = 0.0;
  for (const auto& g : components_) total += g.weight;
  return total;
}

// Weighted covariance of the component means alone, leaving out the spread inside each component.
// Equal weights at 0 and 2 along one axis give 1 there. An empty mixture returns zeros before the
// division by the total weight.
std::array<double, 9> MixtureOfGaussians::getMeanScatter() const {
  std::array<double, 9> scatter{};
  if (components_.empty()) return scatter;
  const double W = getTotalWeight();
  std::array<double, 3> mean{};
  for (const auto& g : components_)
    for (int k = 0; k < 3; ++k) mean[k] += g.weight * g.mean[k];
  for (double& m : mean) m /= W;
  for (const auto& g : components_)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) scatter[i * 3 + j] += g.weight * (g.mean[i] - mean[i]) * (g.mean[j] - mean[j]);
  for (double& s : scatter) s /= W;
  return scatter;
}

// Determinant of the covariance of the whole mixture: the scatter of the means plus the weighted
// average of the component variances. With means 0 and 2 and variance 0.5 each, one axis
// contributes 1 + 0.5 = 1.5, the same value merge gives for that pair.
double MixtureOfGaussians::getCovarianceDeterminant() const {
  if (components_.empty()) return 0.0;
  const double W = getTotalWeight();
  std::array<double, 9> m = getMeanScatter();
  for (const auto& g : components_)
    for (int k = 0; k < 9; ++k) m[k] += g.weight * g.variance[k] / W;
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

void MixtureOfGaussians::write(XMLSupport& xml) const {
  xml.addChild("MixtureOfGaussians");
  xml.setAttribute("mixtureSize", std::to_string(mixtureSize_));
  xml.setAttribute("numOfGaussians", std::to_string(components_.size()));
  for (const auto& g : components_) {
    xml.addChild("WeightedGaussian");
    std::ostringstream weight;
    weight << std::setprecision(15) << g.weight;
    xml.setAttribute("weight", weight.str());
    xml.addChild("Gaussian");
    g.write(xml);
    xml.leaveElement();
    xml.leaveElement();
  }
  xml.leaveElement();
}

// The mixture size is read first because it bounds the component count. A size out of range is
// logged and the current one kept; a count that is too large ends the read with the components
// untouched.
void MixtureOfGaussians::read(XMLSupport& xml) {
  std::string text;
  if (xml.getAttribute("mixtureSize", text)) {
    const long size = std::strtol(text.c_str(), nullptr, 10);
    if (validMixtureSize(size))
      mixtureSize_ = static_cast<int>(size);
    else
      KRV_LOG(LOG_WARNING, kSource, "KLTSuccessfulTrackingProbability::read: mixtureSize %s is outside 2 to 8\n",
              text.c_str());
  }
  std::size_t count = components_.size();
  if (xml.getAttribute("numOfGaussians", text)) {
    // A negative text wraps to a huge unsigned value and is caught by the limit below; text
    // without a number gives 0 and empties the mixture.
    const unsigned long wanted = std::strtoul(text.c_str(), nullptr, 10);
    if (wanted > static_cast<unsigned long>(mixtureSize_)) {
      KRV_LOG(LOG_WARNING, kSource,
              "KLTSuccessfulTrackingProbability::read: numOfGaussians %s exceeds the mixture size %d\n", text.c_str(),
              mixtureSize_);
      return;
    }
    count = wanted;
  }
  components_.resize(count);
  if (count > 0 && xml.hasChildren()) {
    std::size_t next = 0;
    std::string name;
    // Only WeightedGaussian elements use up a slot; others are skipped, and elements beyond count
    // are not read.
    while (next < count && xml.nextElement(name)) {
      if (name != "WeightedGaussian") continue;
      WeightedGaussian& g = components_[next++];
      if (xml.getAttribute("weight", text)) g.weight = std::strtod(text.c_str(), nullptr);
      if (xml.hasChildren()) {
        xml.nextElement(name);
        if (name == "Gaussian")
          g.read(xml);
        else
          std::cout << "Gaussian::read expected \"Gaussian\" and got " << name << "!!!!!\n";
        xml.leaveElement();
      }
    }
    xml.leaveElement();
  }
  recomputeDistances();
}

void MixtureOfGaussians::writeBinary(BinarySerializerOutputStream& out) const {
  out.writeInt32(mixtureSize_);
  out.writeInt32(static_cast<int32_t>(components_.size()));
  for (const auto& g : components_) {
    out.writeDouble(g.weight);
    out.writeDoubleArray(g.mean.data(), 3);
    out.writeDoubleArray(g.variance.data(), 9);
  }
}

void MixtureOfGaussians::readBinary(BinarySerializerInputStream& in) {
  const int32_t size = in.readInt32();
  if (!validMixtureSize(size)) throw BinarySerializerError("KLTSuccessfulTrackingProbability: mixture size out of range");
  // The count is checked against the remaining bytes at 118 per component: with 300 bytes left,
  // 300 / 118 = 2, so a count of 3 is refused.
  const int32_t count = in.readInt32();
  // Bounded by the table and by the bytes left, before anything is reserved.
  if (count < 0 || count > size || count > (in.getSize() - in.getPosition()) / kComponentBytes)
    throw BinarySerializerError("KLTSuccessfulTrackingProbability: component count out of range");
  // Filled in a local vector, so an exception during the reads leaves this mixture as it was.
  std::vector<WeightedGaussian> components(static_cast<std::size_t>(count));
  for (auto& g : components) {
    g.weight = in.readDouble();
    in.readDoubleArray(g.mean.data(), 3);
    in.readDoubleArray(g.variance.data(), 9);
  }
  mixtureSize_ = size;
  components_ = std::move(components);
  recomputeDistances();
}

// ---- KLTSuccessfulTrackingProbability ----

KLTSuccessfulTrackingProbability::KLTSuccessfulTrackingProbability() = default;

void KLTSuccessfulTrackingProbability::reset() {
  successModel_.reset();
  failureModel_.reset();
  isUsed_ = false;
}

void KLTSuccessfulTrackingProbability::addSample(const std::array<double, 3>& x, bool success, double variance) {
  (success ? successModel_ : failureModel_).addSample(x, variance);
  isUsed_ = true;
}

// The epsilon keeps the quotient defined where both densities vanish: far from all samples the
// answer tends to 0.5. Densities of 0.3 and 0.1 give 0.75.
double KLTSuccessfulTrackingProbability::getProbability(const std::array<double, 3>& x) const {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  const double pS = successModel_.getDensity(x) + eps;
  const double pF = failureModel_.getDensity(x) + eps;
  return pS / (pS + pF);
}

// Looks only at the means of the success components, so it is the best value among those points
// and not a true maximum over all observations. Without success components it is 0.
double KLTSuccessfulTrackingProbability::getMaxProbability() const {
  double best = 0.0;
  for (const auto& g : successModel_.getComponents()) best = std::max(best, getProbability(g.mean));
  return best;
}

// For mixtures filled by addSample alone the weights are sample counts, so 30 successes and 10
// failures give 0.75.
double KLTSuccessfulTrackingProbability::getSuccessRatio() const {
  const double s = successModel_.getTotalWeight();
  return s / (s + failureModel_.getTotalWeight());
}

double KLTSuccessfulTrackingProbability::getTotalWeight() const {
  return successModel_.getTotalWeight() + failureModel_.getTotalWeight();
}

void KLTSuccessfulTrackingProbability::write(XMLSupport& xml) const {
  xml.setAttribute("isUsed", isUsed_ ? "1" : "0");
  xml.addChild("MixtureModelSuccess");
  successModel_.write(xml);
  xml.leaveElement();
  xml.addChild("MixtureModelFailure");
  failureModel_.write(xml);
  xml.leaveElement();
}

void KLTSuccessfulTrackingProbability::read(XMLSupport& xml) {
  std::string used = "notfound";
  xml.getAttribute("isUsed", used);
  // Only a text starting with '1' counts as used. The flag does not stop the models below from
  // being read.
  isUsed_ = !used.empty() && used[0] == '1';
  if (!xml.hasChildren()) return;
  std::string name;
  while (xml.nextElement(name)) {
    if (name == "MixtureModelSuccess" || name == "MixtureModelFailure") {
      MixtureOfGaussians& model = name == "MixtureModelSuccess" ? successModel_ : failureModel_;
      if (xml.hasChildren()) {
        std::string child;
        xml.nextElement(child);
        if (child == "MixtureOfGaussians") model.read(xml);
        xml.leaveElement();
      }
    } else {
      KRV_LOG(LOG_WARNING, kSource, "KLTSuccessfulTrackingProbability::read unknown member \"%s\"\n", name.c_str());
    }
  }
  xml.leaveElement();
}

// An unused model is stored as the flag alone. readBinary stops at the same point and reads the
// mixtures in the same order, so the two must change together.
void KLTSuccessfulTrackingProbability::writeBinary(BinarySerializerOutputStream& out) const {
  out.writeBool(isUsed_);
  if (!isUsed_) return;
  successModel_.writeBinary(out);
  failureModel_.writeBinary(out);
}

void KLTSuccessfulTrackingProbability::readBinary(BinarySerializerInputStream& in) {
  isUsed_ = in.readBool();
  if (!isUsed_) return;
  successModel_.readBinary(in);
  failureModel_.readBinary(in);
}

}  // namespace KRV
