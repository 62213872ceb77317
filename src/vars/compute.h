// The expression evaluator of the variable store: integer arithmetic with 32-bit wrap-around,
// string concatenation, comparisons and logical operators over variables and literals.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vars/variables.h"

namespace kavelin {

class CCompute : public CVariables {
 public:
  // Deeper nesting of parentheses and name splices makes an expression invalid.
  static constexpr int kMaxDepth = 200;

  // The text encoding comes from the configured character set: UTF-8 when "ini.Charset" is
  // "UTF-8", Shift_JIS otherwise.
  CCompute();
  ~CCompute() override;

  // Evaluates the expression and returns the string form of its value, or "" when the expression
  // is invalid. Names met during evaluation are created with the integer 0 when absent (through
  // the store's own SetInt), even when the expression later turns out invalid.
  std::string Compute(std::string_view expression);

  // Characters that delimit string literals (the engine registers the apostrophe).
  void AddQuote(char c);
  const std::string& Quotes() const { return quote_list_; }
  void ClearQuotes();

  int Encoding() const { return encoding_; }
  void SetEncoding(int encoding) { encoding_ = encoding; }

  // The code selected by the configured character set.
  static int ConfiguredEncoding();

 private:
  struct Node {
    CVariant* value;  // set for a value node; never owned
    std::uint8_t op;  // 0 for a value node
  };

  CVariant* Evaluate(const char*& p, const char* end, int depth);
  bool Reduce(std::size_t start, unsigned present_levels);
  CVariant* Apply(std::uint8_t op, CVariant& left, CVariant& right);
  CVariant* NewTemporary();
  void ReleaseTemporaries();
  bool IsQuote(char c) const { return quotes_[static_cast<unsigned char>(c)]; }

  std::bitset<256> quotes_;
  std::string quote_list_;  // the same set in byte order, for saving
  int encoding_;
  // Literals and intermediate results of the evaluation in progress. Kept between evaluations
  // and reused, so a loop condition evaluated every frame allocates nothing once warm.
  std::vector<std::unique_ptr<CVariant>> temporaries_;
  std::size_t temporaries_used_ = 0;
  // Token lists of all levels being evaluated, each level a segment at the end.
  std::vector<Node> nodes_;
};

}  // namespace kavelin
