#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "extract/numbers.h"
#include "extract/record_writer.h"
#include "extract/text.h"

namespace photo2eo {

// The keyword and the six values of a parameter line handed over in pieces;
// the same result as read_parameters on the whole line.
class LongParameterLine {
 public:
  LongParameterLine() { reset(); }
  void reset();

  // `keyword(piece)` receives the keyword in pieces.
  template <class KeywordSink>
  void feed(std::string_view piece, KeywordSink&& keyword) {
    while (!piece.empty()) {
      switch (state_) {
        case State::before_keyword:
          piece.remove_prefix(skip_space(piece, 0));
          if (!piece.empty()) {
            state_ = State::keyword;
          }
          break;
        case State::keyword: {
          const std::size_t end = word_end(piece);
          if (end > 0) {
            keyword(piece.substr(0, end));
          }
          if (end == piece.size()) {
            return;
          }
          piece.remove_prefix(end);
          state_ = State::numbers;
          break;
        }
        case State::numbers:
          feed_numbers(piece);
          return;
        case State::done:
          return;
      }
    }
  }
  void finish();
  const OrientationValues& values() const { return values_; }

 private:
  enum class State { before_keyword, keyword, numbers, done };
  void feed_numbers(std::string_view piece);
  // Stores the number just ended; false when it could not be stored.
  bool store();

  State state_ = State::before_keyword;
  std::size_t next_value_ = 0;
  LongNumberReader number_;
  OrientationValues values_;
};

// The begin line's console text (its first two fields and the identifier,
// one space apart) and its identifier, from a line handed over in pieces.
class LongBeginLine {
 public:
  void reset() { state_ = State::first; }

  // `text(piece)` receives the console text, `identifier(piece)` the
  // identifier, both in pieces.
  template <class TextSink, class IdentifierSink>
  void feed(std::string_view piece, TextSink&& text,
            IdentifierSink&& identifier) {
    while (!piece.empty()) {
      switch (state_) {
        case State::first:
        case State::second: {
          // These fields end only at a space.
          const std::size_t space = piece.find(' ');
          if (space != 0) {
            text(piece.substr(0, space));
          }
          if (space == std::string_view::npos) {
            return;
          }
          text(" ");
          piece.remove_prefix(space + 1);
          state_ = state_ == State::first ? State::second : State::space;
          break;
        }
        case State::space:
          piece.remove_prefix(skip_space(piece, 0));
          if (!piece.empty()) {
            state_ = State::identifier;
          }
          break;
        case State::identifier: {
          const std::size_t end = word_end(piece);
          text(piece.substr(0, end));
          identifier(piece.substr(0, end));
          if (end < piece.size()) {
            state_ = State::done;
          }
          return;
        }
        case State::done:
          return;
      }
    }
  }
  // The line ended: the separators of fields it did not reach.
  template <class TextSink>
  void finish(TextSink&& text) {
    if (state_ == State::first) {
      text("  ");
    } else if (state_ == State::second) {
      text(" ");
    }
  }

 private:
  enum class State { first, second, space, identifier, done };
  State state_ = State::first;
};

}  // namespace photo2eo
