/*
 * Holds the figures of one validation, adds those of several views together and judges the total
 * against thresholds. Counts, sums and the scatter matrix are the source data; the two standard
 * deviations and their ratio are derived from them by updateStatistics. Adding another result only
 * marks the derived values dirty, and the spread getters bring them up to date before returning
 * them, which is why these getters, isValid and toJson are not const. Writing and reading carry
 * the source data, the derived values and the dirty flag together, so a restored object knows
 * whether it must recompute.
 */
#include "EdgeTracker/KRVEdgeTrackingValidationResult.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "Base/KRVException.h"
#include "FileIO/KRVXMLSupport.h"
#include "Geometry/KRVCircle.h"

namespace KRV {

// ---- per model -----------------------------------------------------------------------

void ModelValidationResult::addPoint(double x, double y) {
  // The box starts inverted, with huge minima and hugely negative maxima, so the first point sets
  // all four sides. Points (3, 7) and (5, 2) give {3, 2, 5, 7}.
  const float fx = float(x), fy = float(y);
  boundingBox[0] = std::min(boundingBox[0], fx);
  boundingBox[1] = std::min(boundingBox[1], fy);
  boundingBox[2] = std::max(boundingBox[2], fx);
  boundingBox[3] = std::max(boundingBox[3], fy);
}

// Counts add up and the boxes are united. A model without points still has its inverted box, which
// changes nothing in the union.
ModelValidationResult& ModelValidationResult::operator+=(const ModelValidationResult& other) {
  numOfCorresp += other.numOfCorresp;
  numOfInliers += other.numOfInliers;
  boundingBox[0] = std::min(boundingBox[0], other.boundingBox[0]);
  boundingBox[1] = std::min(boundingBox[1], other.boundingBox[1]);
  boundingBox[2] = std::max(boundingBox[2], other.boundingBox[2]);
  boundingBox[3] = std::max(boundingBox[3], other.boundingBox[3]);
  return *this;
}

// Scales the box to fractions of the image size: {64, 48, 320, 240} at 640 x 480 becomes {0.1,
// 0.1, 0.5, 0.5}. The resolution must not be zero, and a box without points stays inverted.
std::array<float, 4> ModelValidationResult::getNormalizedBoundingBox(const Resolution& resolution) const {
  const float w = float(resolution.getWidth()), h = float(resolution.getHeight());
  return {boundingBox[0] / w, boundingBox[1] / h, boundingBox[2] / w, boundingBox[3] / h};
}

// ---- result ---------------------------------------------------------------------------

EdgeTrackingValidationResult::EdgeTrackingValidationResult() { registerAttributes(); }

// For a validation that found no inliers. isZero_ keeps its default of true, so isValid rejects
// the result at once, yet the point count still enters a sum and lowers its quality.
EdgeTrackingValidationResult::EdgeTrackingValidationResult(int32_t numOfCorresp, ModelValidationResults modelResults)
    : numOfCorresp_(numOfCorresp), modelResults_(std::move(modelResults)) {
  registerAttributes();
}

EdgeTrackingValidationResult::EdgeTrackingValidationResult(int32_t numOfCorresp, int32_t inlierCnt,
                                                           int32_t numOfCorrespWithHypoth, const Vector2& positionSum,
                                                           const Matrix2& distribution, bool statisticsAccumulated,
                                                           ModelValidationResults modelResults, double gradValSum)
    : numOfCorresp_(numOfCorresp),
      inlierCnt_(inlierCnt),
      numOfCorrespWithHypoth_(numOfCorrespWithHypoth),
      gradValSum_(gradValSum),
      modelResults_(std::move(modelResults)),
      positionSum_(positionSum),
      distribution_(distribution),
      statisticsAccumulated_(statisticsAccumulated),
      cacheDirty_(true),
      isZero_(false) {
  // Each object registers its own getters, because they capture this.
  registerAttributes();
  updateStatistics();
}

EdgeTrackingValidationResult::EdgeTrackingValidationResult(const EdgeTrackingValidationResult& other)
    : DataBase(other) {
  // Copies the cached statistics along with their dirty flag, so a copy of an up-to-date result
  // needs no recomputation.
  copyFields(other);
  registerAttributes();
}

// The attributes are not registered again here: the getters made at construction read the members
// through this and so see the assigned values.
EdgeTrackingValidationResult& EdgeTrackingValidationResult::operator=(const EdgeTrackingValidationResult& other) {
  if (this == &other) return *this;
  DataBase::operator=(other);
  copyFields(other);
  return *this;
}

EdgeTrackingValidationResult::~EdgeTrackingValidationResult() = default;

// Shared by the copy constructor and the assignment. Both are written by hand, so a new data
// member must be added here or copies will silently lose it. The debug geometry is copied as a
// weak reference, so both objects then draw into the same container.
void EdgeTrackingValidationResult::copyFields(const EdgeTrackingValidationResult& other) {
  numOfCorresp_ = other.numOfCorresp_;
  inlierCnt_ = other.inlierCnt_;
  numOfCorrespWithHypoth_ = other.numOfCorrespWithHypoth_;
  gradValSum_ = other.gradValSum_;
  modelResults_ = other.modelResults_;
  positionSum_ = other.positionSum_;
  distribution_ = other.distribution_;
  statisticsAccumulated_ = other.statisticsAccumulated_;
  stdDeviationA_ = other.stdDeviationA_;
  stdDeviationB_ = other.stdDeviationB_;
  distributionRatio_ = other.distributionRatio_;
  cacheDirty_ = other.cacheDirty_;
  isZero_ = other.isZero_;
  debugGeometry_ = other.debugGeometry_;
}

// The getters compute on access rather than store a value. Reading DistributionRatio or
// StdDeviationB can therefore trigger updateStatistics.
void EdgeTrackingValidationResult::registerAttributes() {
  attributes.addGetter<int>("NumOfCorresp", [this] { return int(numOfCorresp_); }, "Number of correspondences");
  attributes.addGetter<int>(
      "NumOfCorrespWithHypoth", [this] { return int(numOfCorrespWithHypoth_); },
      "Number of correspondences with hypotheses");
  attributes.addGetter<double>("Quality", [this] { return getQuality(); }, "Inliers per correspondence");
  attributes.addGetter<double>("MeanGradVal", [this] { return getMeanGradVal(); }, "Mean gradient value of inliers");
  attributes.addGetter<double>(
      "DistributionRatio", [this] { return getDistributionRatio(); }, "Minor over major standard deviation");
  attributes.addGetter<double>("StdDeviationB", [this] { return getStdDeviationB(); }, "Minor standard deviation");
}

// Merges the raw sums instead of averaging ratios, so views weigh in by their number of points: 8
// inliers of 10 plus 0 of 10 gives a quality of 8 / 20 = 0.4.
EdgeTrackingValidationResult& EdgeTrackingValidationResult::operator+=(const EdgeTrackingValidationResult& other) {
  // One operand without accumulated statistics makes the spread of the whole sum unavailable,
  // since its points are missing from the scatter.
  statisticsAccumulated_ = statisticsAccumulated_ && other.statisticsAccumulated_;
  // The sum is zero only if both operands are, so a single view with inliers is enough to clear
  // the flag.
  isZero_ = isZero_ && other.isZero_;
  numOfCorresp_ += other.numOfCorresp_;
  inlierCnt_ += other.inlierCnt_;
  numOfCorrespWithHypoth_ += other.numOfCorrespWithHypoth_;
  gradValSum_ += other.gradValSum_;
  for (int i = 0; i < 2; ++i) positionSum_[i] += other.positionSum_[i];
  // Each operand's scatter was taken about its own mean, so the total describes the spread within
  // the views, not the distance between their means.
  for (int i = 0; i < 4; ++i) distribution_[i] += other.distribution_[i];
  // An id not yet present is created with zero counts and an inverted box, so adding to it yields
  // a plain copy of the other model.
  for (const auto& [id, model] : other.modelResults_) modelResults_[id] += model;
  cacheDirty_ = true;
  return *this;
}

EdgeTrackingValidationResult EdgeTrackingValidationResult::operator+(const EdgeTrackingValidationResult& other) const {
  EdgeTrackingValidationResult sum(*this);
  sum += other;
  return sum;
}

double EdgeTrackingValidationResult::getQuality() const {
  return numOfCorresp_ < 1 ? 0.0 : double(inlierCnt_) / double(numOfCorresp_);
}

// gradValSum_ holds the magnitudes of inliers only, hence the division by the inlier count.
// Without inliers the mean is 0.
double EdgeTrackingValidationResult::getMeanGradVal() const {
  return inlierCnt_ < 1 ? 0.0 : gradValSum_ / double(inlierCnt_);
}

double EdgeTrackingValidationResult::getStdDeviationA() {
  refresh();
  return stdDeviationA_;
}

double EdgeTrackingValidationResult::getStdDeviationB() {
  refresh();
  return stdDeviationB_;
}

double EdgeTrackingValidationResult::getDistributionRatio() {
  refresh();
  return distributionRatio_;
}

// Turns the scatter matrix into a covariance and takes the square roots of its eigenvalues as
// major and minor standard deviation. For a scatter of {32, 0, 0, 8} from 5 points the covariance
// is {8, 0, 0, 2}, the eigenvalues are 8 and 2, the deviations about 2.83 and 1.41, and the ratio
// is 0.5.
void EdgeTrackingValidationResult::updateStatistics() {
  // Two points are the least for which the division by n - 1 below is defined. This path leaves
  // cacheDirty_ as it was, so a dirty result comes through here again on the next spread getter.
  if (!statisticsAccumulated_ || numOfCorrespWithHypoth_ < 2) {
    stdDeviationA_ = stdDeviationB_ = distributionRatio_ = 0.0;
    return;
  }
  const double n = double(numOfCorrespWithHypoth_);
  const double c00 = distribution_[0] / (n - 1), c01 = distribution_[1] / (n - 1);
  const double c10 = distribution_[2] / (n - 1), c11 = distribution_[3] / (n - 1);
  const double t = c00 + c11;
  double l1 = 0, l2 = 0;
  // With a live debug container the eigenvector is needed as well, to orient the ellipse. The
  // constructor runs before a container can be set, so an ellipse appears only on a later
  // recomputation, such as the first getter call after an addition, or on a direct call.
  if (const std::shared_ptr<GeometryContainer> geometry = debugGeometry_.lock()) {
    // Half the distance between the eigenvalues, from trace and determinant: {5, 3, 3, 5} has
    // trace 10 and determinant 16, so h = sqrt(25 - 16) = 3 and the eigenvalues are 8 and 2.
    const double h = std::sqrt(t * t / 4.0 - (c00 * c11 - c10 * c01));
    l1 = t / 2.0 + h;
    l2 = t / 2.0 - h;
    double ax = 0, ay = 0;
    if (c10 == 0.0 && c01 != 0.0) {
      ax = c01, ay = l1 - c00;
    } else if (c10 == 0.0 && c01 == 0.0) {
      ax = 1.0, ay = 0.0;
    } else {
      // Eigenvector for l1. For {5, 3, 3, 5} it is (8 - 5, 3) = (3, 3), the diagonal. c10 is not
      // zero in this branch, so the norm is not zero either.
      ax = l1 - c11, ay = c10;
    }
    const double norm = std::hypot(ax, ay);
    ax /= norm;
    ay /= norm;
    // The centre is the mean position and the half axes are one standard deviation long.
    auto* ellipse = new Ellipse(positionSum_[0] / n, positionSum_[1] / n, std::sqrt(l1), std::sqrt(l2),
                                std::atan2(-ay, ax));
    ellipse->setColor(0.0f, 0.0f, 1.0f);
    geometry->push_back(ellipse);
  } else {
    // Same eigenvalues without the axis; r is the full distance between them, that is 2h.
    const double r = std::sqrt(4.0 * c01 * c10 + (c00 - c11) * (c00 - c11));
    l1 = (t + r) / 2.0;
    l2 = (t - r) / 2.0;
  }
  stdDeviationA_ = std::sqrt(l1);
  stdDeviationB_ = std::sqrt(l2);
  distributionRatio_ = stdDeviationB_ / stdDeviationA_;
  // If all points share one pixel both deviations are 0 and 0 / 0 is NaN; a ratio of 0 stands for
  // no spread.
  if (!std::isfinite(distributionRatio_)) distributionRatio_ = 0.0;
  cacheDirty_ = false;
}

// Runs the cheap counter tests first; the spread is refreshed only if they pass.
bool EdgeTrackingValidationResult::isValid(const EdgeTrackingValidationSettings& settings) {
  if (isZero_) return false;
  if (numOfCorresp_ < 1 || numOfCorresp_ < settings.minNumOfCorresp) return false;
  if (numOfCorrespWithHypoth_ < settings.minNumOfCorrespWithHypoth) return false;
  // Quality and ratio must exceed their limits, while the counts and the minor deviation may equal
  // theirs. The negated form also rejects NaN.
  if (!(getQuality() > settings.minQuality)) return false;
  if (!(getDistributionRatio() > settings.minDistributionRatio)) return false;
  return getStdDeviationB() >= settings.minStdDeviationB;
}

// The inlier count is visible only through the quality. The spread values are refreshed before
// they are stored.
Json::Value EdgeTrackingValidationResult::toJson() {
  Json::Value json(Json::objectValue);
  json["numOfCorresp"] = numOfCorresp_;
  json["numOfCorrespWithHypoth"] = numOfCorrespWithHypoth_;
  json["quality"] = getQuality();
  json["distributionRatio"] = getDistributionRatio();
  json["stdDeviationB"] = getStdDeviationB();
  return json;
}

namespace {

constexpr const char* kSumName = "projectedControlPointWithHypothAccum";
constexpr const char* kDistributionName = "distribution";

// 17 significant digits let a double survive the trip through text unchanged. {1.5, 2} becomes
// "[1.5 2 ]".
std::string vectorText(const std::array<double, 2>& v) {
  std::ostringstream out;
  out.precision(17);
  out << "[" << v[0] << " " << v[1] << " " << "]";
  return out.str();
}

// Rows are separated by a semicolon: {4, 1, 1, 3} becomes "[4  1  ; 1  3  ]".
std::string matrixText(const std::array<double, 4>& m) {
  std::ostringstream out;
  out << "[" << m[0] << "  " << m[1] << "  " << "; " << m[2] << "  " << m[3] << "  " << "]";
  return out.str();
}

// Parses "[a b ]" (count 2) or "[a b ; c d ]" (count 4); false unless the
// text holds exactly that.
template <std::size_t N>
bool parseBracketText(const std::string& text, std::array<double, N>& out) {
  std::string body = text;
  const std::size_t open = body.find('['), close = body.rfind(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  // Only white space may stand outside the brackets.
  if (body.find_first_not_of(" \t\r\n") != open || body.find_last_not_of(" \t\r\n") != close) return false;
  body = body.substr(open + 1, close - open - 1);
  const std::size_t semicolon = body.find(';');
  // A semicolon is required for a matrix and forbidden for a vector. It is then blanked so that
  // the numbers can be read as one run.
  if ((N == 4) != (semicolon != std::string::npos)) return false;
  if (semicolon != std::string::npos) {
    if (body.find(';', semicolon + 1) != std::string::npos) return false;
    body[semicolon] = ' ';
  }
  std::istringstream in(body);
  // Keeps the point as decimal separator whatever the global locale is.
  in.imbue(std::locale::classic());
  // Filled apart from out, so a failed parse leaves the caller's values alone.
  std::array<double, N> values{};
  for (std::size_t i = 0; i < N; ++i)
    if (!(in >> values[i])) return false;
  in >> std::ws;
  // Anything left over, such as a third number in a vector, makes the parse fail.
  if (!in.eof()) return false;
  out = values;
  return true;
}

}  // namespace

// Being const, this cannot refresh; the derived values go out as they stand and CacheDirty tells
// whether they are current. Model results and debug geometry are not written.
void EdgeTrackingValidationResult::write(XMLSupport& xml) const {
  Base::write(xml);
  xml.setAttributeValue("NumOfCorresp", numOfCorresp_);
  xml.setAttributeValue("InlierCnt", inlierCnt_);
  xml.setAttributeValue("NumOfCorrespWithHypoth", numOfCorrespWithHypoth_);
  xml.setAttributeValue("GradValSum", gradValSum_);
  xml.setAttributeValue("StatisticsAccumulated", statisticsAccumulated_);
  xml.setAttributeValue("StdDeviationA", stdDeviationA_);
  xml.setAttributeValue("StdDeviationB", stdDeviationB_);
  xml.setAttributeValue("DistributionRatio", distributionRatio_);
  xml.setAttributeValue("CacheDirty", cacheDirty_);
  xml.setAttributeValue("IsZero", isZero_);
  xml.setAttribute(kSumName, vectorText(positionSum_));
  xml.setAttribute(kDistributionName, matrixText(distribution_));
}

void EdgeTrackingValidationResult::read(XMLSupport& xml) {
  // Both texts are parsed into locals before any member changes, so a malformed one throws with
  // these fields still intact. Starting from the current values keeps them when an attribute is
  // absent.
  std::array<double, 2> sum = positionSum_;
  std::array<double, 4> distribution = distribution_;
  std::string text;
  if (xml.getAttribute(kSumName, text) && !parseBracketText(text, sum))
    throw ParsingException(std::string("EdgeTrackingValidationResult::read: malformed ") + kSumName, 0);
  if (xml.getAttribute(kDistributionName, text) && !parseBracketText(text, distribution))
    throw ParsingException(std::string("EdgeTrackingValidationResult::read: malformed ") + kDistributionName, 0);
  xml.getAttributeValue("NumOfCorresp", numOfCorresp_);
  xml.getAttributeValue("InlierCnt", inlierCnt_);
  xml.getAttributeValue("NumOfCorrespWithHypoth", numOfCorrespWithHypoth_);
  xml.getAttributeValue("GradValSum", gradValSum_);
  xml.getAttributeValue("StatisticsAccumulated", statisticsAccumulated_);
  xml.getAttributeValue("StdDeviationA", stdDeviationA_);
  xml.getAttributeValue("StdDeviationB", stdDeviationB_);
  xml.getAttributeValue("DistributionRatio", distributionRatio_);
  xml.getAttributeValue("CacheDirty", cacheDirty_);
  xml.getAttributeValue("IsZero", isZero_);
  positionSum_ = sum;
  distribution_ = distribution;
}

}  // namespace KRV
