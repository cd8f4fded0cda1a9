#include "extract/long_lines.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace photo2eo {
namespace {

constexpr std::int64_t k_exponent_cap = std::int64_t{1} << 60;

// Beyond these a value is surely out of a double's range.
constexpr std::int64_t k_largest_exponent = 400;
constexpr std::int64_t k_smallest_exponent = -400;

}  // namespace

void LongNumberReader::keep(char digit) {
  if (kept_ < digits_.size()) {
    digits_[kept_++] = digit;
  } else if (digit != '0') {
    dropped_nonzero_ = true;
  }
}

LongNumberReader::Step LongNumberReader::feed(char c) {
  switch (state_) {
    case State::space:
      if (is_space(c)) {
        return Step::more;
      }
      if (c == '+' || c == '-') {
        negative_ = c == '-';
        state_ = State::sign;
        return Step::more;
      }
      [[fallthrough]];
    case State::sign:
      if (c == '.') {
        state_ = State::fraction;
        return Step::more;
      }
      if (!is_digit(c)) {
        return Step::failed;
      }
      state_ = State::integer;
      [[fallthrough]];
    case State::integer:
      if (is_digit(c)) {
        any_digit_ = true;
        if (kept_ > 0 || c != '0') {
          keep(c);
          ++point_;
        }
        return Step::more;
      }
      if (c == '.') {
        state_ = State::fraction;
        return Step::more;
      }
      if (c == 'e' || c == 'E') {
        state_ = State::exponent_mark;
        return Step::more;
      }
      return Step::ended;
    case State::fraction:
      if (is_digit(c)) {
        any_digit_ = true;
        if (kept_ > 0 || c != '0') {
          keep(c);
        } else {
          --point_;
        }
        return Step::more;
      }
      if (!any_digit_) {
        return Step::failed;
      }
      if (c == 'e' || c == 'E') {
        state_ = State::exponent_mark;
        return Step::more;
      }
      return Step::ended;
    case State::exponent_mark:
      if (c == '+' || c == '-') {
        exponent_negative_ = c == '-';
        state_ = State::exponent_sign;
        return Step::more;
      }
      [[fallthrough]];
    case State::exponent_sign:
      if (!is_digit(c)) {
        // The exponent mark is not part of the number, and nothing that
        // starts with it is a number.
        return Step::ended_last;
      }
      state_ = State::exponent;
      [[fallthrough]];
    case State::exponent:
      if (is_digit(c)) {
        exponent_ = exponent_ > k_exponent_cap / 10
                        ? k_exponent_cap
                        : exponent_ * 10 + (c - '0');
        return Step::more;
      }
      return Step::ended;
  }
  return Step::failed;
}

LongNumberReader::Step LongNumberReader::finish() const {
  return any_digit_ ? Step::ended : Step::failed;
}

std::optional<double> LongNumberReader::value() const {
  const double zero = negative_ ? -0.0 : 0.0;
  if (kept_ == 0) {
    return zero;
  }
  const std::int64_t decimal_exponent =
      point_ + (exponent_negative_ ? -exponent_ : exponent_);
  if (decimal_exponent > k_largest_exponent) {
    return std::nullopt;
  }
  if (decimal_exponent < k_smallest_exponent) {
    return zero;
  }
  // 0.<digits>[1]e<exponent>: a dropped non-zero digit becomes one final 1,
  // which rounds the same way.
  std::array<char, k_kept_digits + 16> text{};
  char* out = text.data();
  *out++ = '0';
  *out++ = '.';
  out = std::copy_n(digits_.data(), kept_, out);
  if (dropped_nonzero_) {
    *out++ = '1';
  }
  *out++ = 'e';
  out = std::to_chars(out, text.data() + text.size(), decimal_exponent).ptr;
  double magnitude = 0;
  const auto result =
      std::from_chars(text.data(), out, magnitude, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    if (decimal_exponent > 0) {
      return std::nullopt;
    }
    return zero;
  }
  return negative_ ? -magnitude : magnitude;
}

void LongParameterLine::reset() {
  state_ = State::before_keyword;
  next_value_ = 0;
  number_.reset();
  values_.value.fill(std::numeric_limits<double>::quiet_NaN());
}

bool LongParameterLine::store() {
  const std::optional<double> value = number_.value();
  if (!value) {
    state_ = State::done;
    return false;
  }
  values_.value[next_value_++] = *value;
  number_.reset();
  if (next_value_ == values_.value.size()) {
    state_ = State::done;
    return false;
  }
  return true;
}

void LongParameterLine::feed_numbers(std::string_view piece) {
  for (std::size_t i = 0; i < piece.size();) {
    switch (number_.feed(piece[i])) {
      case LongNumberReader::Step::more:
        ++i;
        break;
      case LongNumberReader::Step::ended:
        if (!store()) {
          return;
        }
        break;  // the same character starts the next number
      case LongNumberReader::Step::ended_last:
        store();
        state_ = State::done;
        return;
      case LongNumberReader::Step::failed:
        state_ = State::done;
        return;
    }
  }
}

void LongParameterLine::finish() {
  if (state_ == State::numbers &&
      number_.finish() == LongNumberReader::Step::ended) {
    store();
  }
  state_ = State::done;
}

}  // namespace photo2eo
