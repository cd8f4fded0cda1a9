/*
 * Gathers the numbers of a parameter line handed over in pieces, one character at a time through
 * LongNumberReader, into values that start as NaN. Reading stops for good, in state done, at a
 * character where no number starts, at a number too large for a double, or once every value is
 * stored.
 */
#include "extract/long_lines.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace photo2eo {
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
        // The result is ignored: reading ends here either way.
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
