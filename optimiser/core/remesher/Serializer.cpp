/*
 * Keeps typed values in one map under the current prefix plus the key. The set overloads turn
 * their value into a matrix or a list of lists and hand it to insert; the get overloads go through
 * find, which checks the type code before the payload is unpacked, and then check the shape where
 * one is required. Scalars are 1 x 1 matrices and vectors are single rows, so they share a type
 * code with full matrices and differ only in shape. The prefix stack changes even on a const
 * store, so a push by one reader alters the names another one looks up.
 */
#include "remesher/Serializer.h"

#include <iostream>
#include <stdexcept>

namespace instantMeshes {

Serializer::Serializer(bool tolerateMissing, const std::string& bottomPrefix)
    : prefixes_{bottomPrefix}, tolerateMissing_(tolerateMissing) {}

// Each stack element holds the whole prefix, not just its last part: from an empty bottom, pushing
// "3" and then "x" gives "3." and "3.x.".
void Serializer::push(const std::string& key) const { prefixes_.push_back(prefixes_.back() + key + "."); }

void Serializer::pop() const {
  // The bottom prefix stays: the store is never without one.
  if (prefixes_.size() > 1) prefixes_.pop_back();
}

// Takes the full key and ignores the current prefix. No Code has the value 0, so 0 means absent.
int32_t Serializer::codeOf(const std::string& fullKey) const {
  const auto it = entries_.find(fullKey);
  return it == entries_.end() ? 0 : it->second.code;
}

// emplace does nothing when the full key exists, which is what keeps the first value. The code
// must belong to the payload's type: find compares only the code, and std::get throws if the two
// disagree.
void Serializer::insert(const std::string& key, int32_t code, Payload payload) {
  entries_.emplace(prefixes_.back() + key, Entry{code, std::move(payload)});
}

void Serializer::set(const std::string& key, bool value) { insert(key, Bool, MatrixXb(MatrixXb::Constant(1, 1, value))); }
// Signed values share the unsigned code and keep their bits: -1 is stored as 4294967295, and the
// int32_t get turns it back into -1.
void Serializer::set(const std::string& key, int32_t value) {
  insert(key, UInt32, MatrixXi32(MatrixXi32::Constant(1, 1, uint32_t(value))));
}
void Serializer::set(const std::string& key, uint32_t value) { insert(key, UInt32, MatrixXi32(MatrixXi32::Constant(1, 1, value))); }
void Serializer::set(const std::string& key, float value) { insert(key, Float, MatrixXf(MatrixXf::Constant(1, 1, value))); }
void Serializer::set(const std::string& key, double value) { insert(key, Double, MatrixXd(MatrixXd::Constant(1, 1, value))); }
void Serializer::set(const std::string& key, const MatrixXu& value) { insert(key, UInt32, MatrixXi32(value)); }
void Serializer::set(const std::string& key, const MatrixXf& value) { insert(key, Float, MatrixXf(value)); }
// Stored as one row, the shape getVector insists on: 5 entries become 1 x 5, and an empty vector
// becomes 1 x 0, which still reads back.
void Serializer::set(const std::string& key, const VectorXu& value) {
  insert(key, UInt32, MatrixXi32(value.transpose()));
}
void Serializer::set(const std::string& key, const VectorXf& value) { insert(key, Float, MatrixXf(value.transpose())); }
void Serializer::set(const std::string& key, const IndexLists& value) { insert(key, UIntLists, value); }
void Serializer::set(const std::string& key, const FloatLists& value) { insert(key, FloatListsCode, value); }

// Tolerance covers missing keys only; a wrong type raises an error in either mode.
const Serializer::Entry* Serializer::find(const std::string& key, int32_t code) const {
  const std::string full = prefixes_.back() + key;
  const auto it = entries_.find(full);
  if (it == entries_.end()) {
    if (tolerateMissing_) {
      std::cerr << "Warning: Serializer: could not find element \"" << full << "\"!" << std::endl;
      return nullptr;
    }
    throw std::runtime_error("Serializer: could not find element \"" + full + "\"!");
  }
  if (it->second.code != code) throw std::runtime_error("Serializer: element \"" + full + "\": type mismatch!");
  return &it->second;
}

void Serializer::sizeMismatch(const std::string& key) const {
  throw std::runtime_error("Serializer: element \"" + prefixes_.back() + key + "\": size mismatch!");
}

template <typename Matrix, typename T>
bool Serializer::getScalar(const std::string& key, int32_t code, T& value) const {
  const Entry* entry = find(key, code);
  if (!entry) return false;
  const Matrix& m = std::get<Matrix>(entry->payload);
  // Tested before the assignment, so the destination is untouched when this throws.
  if (m.size() != 1) sizeMismatch(key);
  value = T(m(0, 0));
  return true;
}

// A stored scalar also has one row and reads as a vector of length one; a matrix with more rows is
// refused.
template <typename Matrix, typename Vector>
bool Serializer::getVector(const std::string& key, int32_t code, Vector& value) const {
  const Entry* entry = find(key, code);
  if (!entry) return false;
  const Matrix& m = std::get<Matrix>(entry->payload);
  if (m.rows() != 1) sizeMismatch(key);
  value = m.row(0).transpose();
  return true;
}

bool Serializer::get(const std::string& key, bool& value) const {
  const Entry* entry = find(key, Bool);
  if (!entry) return false;
  const MatrixXb& m = std::get<MatrixXb>(entry->payload);
  if (m.size() != 1) sizeMismatch(key);
  value = m(0, 0);
  return true;
}
bool Serializer::get(const std::string& key, int32_t& value) const {
  uint32_t bits = 0;
  if (!getScalar<MatrixXi32>(key, UInt32, bits)) return false;
  value = int32_t(bits);
  return true;
}
bool Serializer::get(const std::string& key, uint32_t& value) const { return getScalar<MatrixXi32>(key, UInt32, value); }
bool Serializer::get(const std::string& key, float& value) const { return getScalar<MatrixXf>(key, Float, value); }
bool Serializer::get(const std::string& key, double& value) const { return getScalar<MatrixXd>(key, Double, value); }
// Accepts any shape, so a stored scalar arrives as 1 x 1 and a vector as 1 x n. Callers that need
// certain dimensions must check them themselves.
bool Serializer::get(const std::string& key, MatrixXu& value) const {
  const Entry* entry = find(key, UInt32);
  if (!entry) return false;
  value = std::get<MatrixXi32>(entry->payload);
  return true;
}
bool Serializer::get(const std::string& key, MatrixXf& value) const {
  const Entry* entry = find(key, Float);
  if (!entry) return false;
  value = std::get<MatrixXf>(entry->payload);
  return true;
}
bool Serializer::get(const std::string& key, VectorXu& value) const { return getVector<MatrixXi32>(key, UInt32, value); }
bool Serializer::get(const std::string& key, VectorXf& value) const { return getVector<MatrixXf>(key, Float, value); }
bool Serializer::get(const std::string& key, IndexLists& value) const {
  const Entry* entry = find(key, UIntLists);
  if (!entry) return false;
  value = std::get<IndexLists>(entry->payload);
  return true;
}
bool Serializer::get(const std::string& key, FloatLists& value) const {
  const Entry* entry = find(key, FloatListsCode);
  if (!entry) return false;
  value = std::get<FloatLists>(entry->payload);
  return true;
}

} // namespace instantMeshes
