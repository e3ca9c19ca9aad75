#pragma once
// An in-memory store of named, typed values for the solver's saved state.
// A value lives under the current prefix followed by its key; a stack of
// prefixes gives nested names ("3.V" for the positions of level 3). Reads
// check the type code and the shape; a missing key is a warning (tolerant
// store) or an error.

#include "remesher/Common.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace instantMeshes {

class Serializer {
public:
  using IndexLists = std::vector<std::vector<uint32_t>>;
  using FloatLists = std::vector<std::vector<float>>;
  using MatrixXb = Eigen::Matrix<bool, Eigen::Dynamic, Eigen::Dynamic>;
  using MatrixXi32 = Eigen::Matrix<uint32_t, Eigen::Dynamic, Eigen::Dynamic>;
  using MatrixXd = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;

  // Type codes of the stored payloads.
  enum Code : int32_t { Bool = 1, UIntLists = 4, UInt32 = 5, FloatListsCode = 6, Float = 7, Double = 9 };

  explicit Serializer(bool tolerateMissing = false, const std::string& bottomPrefix = "");

  // Prefix changes are allowed on a store that is otherwise only read.
  void push(const std::string& key) const;
  void pop() const;
  const std::string& prefix() const { return prefixes_.back(); }
  size_t prefixDepth() const { return prefixes_.size(); }

  // The first value stored under a full key stays; later ones are dropped.
  void set(const std::string& key, bool value);
  void set(const std::string& key, int32_t value);
  void set(const std::string& key, uint32_t value);
  void set(const std::string& key, float value);
  void set(const std::string& key, double value);
  void set(const std::string& key, const MatrixXu& value);
  void set(const std::string& key, const MatrixXf& value);
  void set(const std::string& key, const VectorXu& value);
  void set(const std::string& key, const VectorXf& value);
  void set(const std::string& key, const IndexLists& value);
  void set(const std::string& key, const FloatLists& value);

  // True when filled; false for a missing key in a tolerant store (after a
  // warning line on standard error). Raises std::runtime_error for a missing
  // key in a strict store, a type mismatch or a size mismatch; the
  // destination is then unchanged.
  bool get(const std::string& key, bool& value) const;
  bool get(const std::string& key, int32_t& value) const;
  bool get(const std::string& key, uint32_t& value) const;
  bool get(const std::string& key, float& value) const;
  bool get(const std::string& key, double& value) const;
  bool get(const std::string& key, MatrixXu& value) const;
  bool get(const std::string& key, MatrixXf& value) const;
  bool get(const std::string& key, VectorXu& value) const;
  bool get(const std::string& key, VectorXf& value) const;
  bool get(const std::string& key, IndexLists& value) const;
  bool get(const std::string& key, FloatLists& value) const;

  size_t size() const { return entries_.size(); }
  bool contains(const std::string& fullKey) const { return entries_.count(fullKey) != 0; }
  int32_t codeOf(const std::string& fullKey) const;

private:
  using Payload = std::variant<MatrixXb, IndexLists, MatrixXi32, FloatLists, MatrixXf, MatrixXd>;
  struct Entry {
    int32_t code;
    Payload payload;
  };
  void insert(const std::string& key, int32_t code, Payload payload);
  // The entry of a key with the expected code, or nullptr (tolerated miss).
  const Entry* find(const std::string& key, int32_t code) const;
  [[noreturn]] void sizeMismatch(const std::string& key) const;
  template <typename Matrix, typename T>
  bool getScalar(const std::string& key, int32_t code, T& value) const;
  template <typename Matrix, typename Vector>
  bool getVector(const std::string& key, int32_t code, Vector& value) const;

  std::map<std::string, Entry> entries_;
  mutable std::vector<std::string> prefixes_;
  bool tolerateMissing_;
};

} // namespace instantMeshes
