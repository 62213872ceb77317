// The evaluator: one pass that tokenizes a level and produces every value immediately, then a
// reduction of the level's token list by precedence, left to right within each level.
#include "vars/compute.h"

#include <algorithm>
#include <limits>

#include "core/encoding.h"
#include "core/number.h"
#include "vars/dynamic_variables.h"

namespace kavelin {

namespace {

enum Op : std::uint8_t { kNone, kMul, kDiv, kMod, kAdd, kSub, kLt, kGt, kLe, kGe, kEq, kNe, kAnd, kOr };

// Precedence level of each operator, 1 binding tightest.
constexpr int kLevel[] = {0, 1, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 5, 6};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The operator token starting at p and its length, or 0. Two-byte tokens win.
std::size_t OperatorAt(const char* p, const char* end, std::uint8_t& op) {
  if (end - p >= 2) {
    const char a = p[0], b = p[1];
    op = a == '<' && b == '=' ? kLe
         : a == '>' && b == '=' ? kGe
         : a == '=' && b == '=' ? kEq
         : a == '!' && b == '=' ? kNe
         : a == '&' && b == '&' ? kAnd
         : a == '|' && b == '|' ? kOr
                                : kNone;
    if (op != kNone) return 2;
  }
  switch (*p) {
    case '*': op = kMul; return 1;
    case '/': op = kDiv; return 1;
    case '%': op = kMod; return 1;
    case '+': op = kAdd; return 1;
    case '-': op = kSub; return 1;
    case '<': op = kLt; return 1;
    case '>': op = kGt; return 1;
    default: return 0;
  }
}

// Bytes that follow a lead byte inside a string literal; they are taken without looking at them.
std::size_t TrailBytes(int encoding, unsigned char c) {
  if (!IsLeadByte(encoding, c)) return 0;
  if (encoding != kEncodingUtf8) return 1;
  std::size_t ones = 0;
  for (unsigned char bit = 0x40; bit && (c & bit); bit >>= 1) ++ones;
  return ones;
}

std::int32_t Wrap(std::uint32_t value) { return static_cast<std::int32_t>(value); }

}  // namespace

CCompute::CCompute() : encoding_(ConfiguredEncoding()) {}

CCompute::~CCompute() = default;

int CCompute::ConfiguredEncoding() {
  return CDynamicVariables::Instance().GetString("ini.Charset") == "UTF-8" ? kEncodingUtf8 : kEncodingShiftJis;
}

void CCompute::AddQuote(char c) {
  if (quotes_[static_cast<unsigned char>(c)]) return;
  quotes_[static_cast<unsigned char>(c)] = true;
  quote_list_.insert(std::lower_bound(quote_list_.begin(), quote_list_.end(), c), c);
}

void CCompute::ClearQuotes() {
  quotes_.reset();
  quote_list_.clear();
}

CVariant* CCompute::NewTemporary() {
  if (temporaries_used_ == temporaries_.size()) temporaries_.push_back(std::make_unique<CVariant>());
  CVariant* value = temporaries_[temporaries_used_++].get();
  value->SetInt(0);
  return value;
}

void CCompute::ReleaseTemporaries() {
  // Keep a warm pool for the next evaluation, but do not hold on to what one huge expression
  // needed, nor to long strings.
  constexpr std::size_t kKeep = 64;
  constexpr std::size_t kKeepBytes = 1024;
  if (temporaries_.size() > kKeep) temporaries_.resize(kKeep);
  for (std::size_t i = 0; i < std::min(temporaries_used_, temporaries_.size()); ++i)
    if (temporaries_[i]->StringCapacity() > kKeepBytes) temporaries_[i] = std::make_unique<CVariant>();
  temporaries_used_ = 0;
  nodes_.clear();
  if (nodes_.capacity() > 4 * kKeep) nodes_.shrink_to_fit();
}

std::string CCompute::Compute(std::string_view expression) {
  const char* p = expression.data();
  const char* end = p + expression.size();
  std::string result;
  if (const CVariant* value = Evaluate(p, end, 0)) result = value->ToString();
  ReleaseTemporaries();
  return result;
}

CVariant* CCompute::Evaluate(const char*& p, const char* end, int depth) {
  const std::size_t start = nodes_.size();
  unsigned present_levels = 0;  // bit n set when an operator of level n is in the list
  const auto last_is_value = [&] { return nodes_.size() > start && nodes_.back().op == kNone; };

  while (p < end) {
    const char c = *p;
    if (c == ')') {
      ++p;
      break;
    }
    if (IsBlank(c)) {
      ++p;
      continue;
    }

    if (IsDigit(c)) {
      const char* from = p;
      std::int32_t number;
      if (c == '0' && end - p >= 2 && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        while (p < end && IsHexDigit(*p)) ++p;
        const std::uint32_t value = ParseLeadingUnsigned(std::string_view(from, p - from), 16);
        number = static_cast<std::int32_t>(std::min<std::uint32_t>(value, std::numeric_limits<std::int32_t>::max()));
      } else {
        while (p < end && IsDigit(*p)) ++p;
        number = ParseLeadingInt(std::string_view(from, p - from));
      }
      if (nodes_.size() > start) {
        if (last_is_value()) return nullptr;
        // An operator at the start of the list or after another operator is the literal's sign.
        if (nodes_.size() - 1 == start || nodes_[nodes_.size() - 2].op != kNone) {
          const std::uint8_t sign = nodes_.back().op;
          if (sign == kSub)
            number = -number;  // number is never below 0 here
          else if (sign != kAdd)
            return nullptr;
          nodes_.pop_back();
        }
      }
      CVariant* value = NewTemporary();
      value->SetInt(number);
      nodes_.push_back({value, kNone});
      continue;
    }

    if (IsQuote(c)) {
      ++p;
      std::string text;
      bool closed = false;
      while (p < end) {
        const auto b = static_cast<unsigned char>(*p);
        if (b == static_cast<unsigned char>(c)) {
          ++p;
          closed = true;
          break;
        }
        if (b == '\\') {
          // The escaped byte is taken literally; a backslash at the end leaves the literal open.
          if (++p < end) text.push_back(*p++);
          continue;
        }
        const std::size_t length = std::min<std::size_t>(1 + TrailBytes(encoding_, b), end - p);
        text.append(p, length);
        p += length;
      }
      if (!closed) continue;  // a literal that runs to the end is dropped
      if (last_is_value()) return nullptr;
      CVariant* value = NewTemporary();
      value->SetString(std::move(text));
      nodes_.push_back({value, kNone});
      continue;
    }

    std::uint8_t op;
    if (const std::size_t length = OperatorAt(p, end, op)) {
      p += length;
      nodes_.push_back({nullptr, op});
      present_levels |= 1u << kLevel[op];
      continue;
    }

    if (c == '(') {
      if (last_is_value() || depth >= kMaxDepth) return nullptr;
      ++p;
      CVariant* value = Evaluate(p, end, depth + 1);
      if (!value) return nullptr;
      nodes_.push_back({value, kNone});
      continue;
    }

    // A variable name, with parenthesised expressions spliced into it.
    std::string name;
    while (p < end) {
      const char b = *p;
      if (IsBlank(b) || b == ')' || OperatorAt(p, end, op)) break;
      if (IsQuote(b)) return nullptr;
      if (b == '(') {
        if (depth >= kMaxDepth) return nullptr;
        ++p;
        const CVariant* inner = Evaluate(p, end, depth + 1);
        if (!inner) return nullptr;
        name += inner->ToString();
        continue;
      }
      name.push_back(b);
      ++p;
    }
    if (last_is_value()) return nullptr;
    CVariant* variable = Find(name);
    if (!variable) {
      SetInt(name, 0);
      variable = Find(name);
      if (!variable) return nullptr;
    }
    nodes_.push_back({variable, kNone});
  }

  if (nodes_.size() == start) return nullptr;
  if (!Reduce(start, present_levels)) return nullptr;
  CVariant* result = nodes_[start].op == kNone ? nodes_[start].value : nullptr;
  nodes_.resize(start);
  return result;
}

bool CCompute::Reduce(std::size_t start, unsigned present_levels) {
  for (int level = 1; level <= 6; ++level) {
    if (!(present_levels & (1u << level))) continue;
    std::size_t out = start;
    const std::size_t count = nodes_.size();
    for (std::size_t in = start; in < count; ++in) {
      const Node node = nodes_[in];
      if (node.op == kNone || kLevel[node.op] != level) {
        nodes_[out++] = node;
        continue;
      }
      // A leading + or - is left for the final check, which rejects a list starting with an operator.
      if (level == 2 && in == start) {
        nodes_[out++] = node;
        continue;
      }
      if (out == start || nodes_[out - 1].op != kNone || in + 1 >= count || nodes_[in + 1].op != kNone) return false;
      CVariant* result = Apply(node.op, *nodes_[out - 1].value, *nodes_[in + 1].value);
      if (!result) return false;
      nodes_[out - 1].value = result;
      ++in;
    }
    nodes_.resize(out);
  }
  return true;
}

CVariant* CCompute::Apply(std::uint8_t op, CVariant& left, CVariant& right) {
  CVariant* result = NewTemporary();
  if (op == kAdd && !(left.IsNumeric() && right.IsNumeric())) {
    std::string text;
    text.reserve(left.ToString().size() + right.ToString().size());
    text.append(left.ToString()).append(right.ToString());
    result->SetString(std::move(text));
    return result;
  }
  if (op == kEq || op == kNe) {
    bool equal;
    if (left.IsString() || right.IsString())
      equal = left.ToString() == right.ToString();
    else
      equal = left.ToInt() == right.ToInt();
    result->SetInt((op == kEq) == equal ? 1 : 0);
    return result;
  }
  const std::int32_t a = left.ToInt();
  const std::int32_t b = right.ToInt();
  // Arithmetic wraps in 32 bits; it is done on unsigned values so that nothing overflows.
  const auto ua = static_cast<std::uint32_t>(a);
  const auto ub = static_cast<std::uint32_t>(b);
  std::int32_t value = 0;
  switch (op) {
    case kMul: value = Wrap(ua * ub); break;
    case kDiv:
    case kMod:
      if (b == 0) return nullptr;
      // -2147483648 / -1 wraps to -2147483648 and leaves no remainder.
      if (b == -1)
        value = op == kDiv ? Wrap(0u - ua) : 0;
      else
        value = op == kDiv ? a / b : a % b;
      break;
    case kAdd: value = Wrap(ua + ub); break;
    case kSub: value = Wrap(ua - ub); break;
    case kLt: value = a < b; break;
    case kGt: value = a > b; break;
    case kLe: value = a <= b; break;
    case kGe: value = a >= b; break;
    case kAnd: value = a != 0 && b != 0; break;
    case kOr: value = a != 0 || b != 0; break;
    default: return nullptr;
  }
  result->SetInt(value);
  return result;
}

}  // namespace kavelin
