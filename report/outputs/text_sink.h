#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include "extract/record_writer.h"
#include "report/layout/round_numbers.h"

namespace photo2eo {

// Text gathered in a large buffer and handed to a stream in a few large
// writes: the page and the CSV have millions of small fields, and a stream's
// work for each call would cost more than the fields themselves.
class TextSink {
 public:
  explicit TextSink(std::ostream& out)
      : out_(out),
        buffer_(std::make_unique_for_overwrite<char[]>(k_size)),
        position_(buffer_.get()) {}
  ~TextSink() { flush(); }
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  // Hands everything gathered to the stream.
  void flush() {
    out_.write(buffer_.get(), position_ - buffer_.get());
    position_ = buffer_.get();
  }

  TextSink& operator<<(std::string_view text) {
    if (text.empty()) {
      return *this;  // an empty view may have no data at all
    }
    if (text.size() <= room()) {
      std::memcpy(position_, text.data(), text.size());
      position_ += text.size();
    } else {
      flush();
      out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    return *this;
  }
  // A literal: its length is known, so the copy is a few moves.
  template <std::size_t N>
  TextSink& operator<<(const char (&text)[N]) {
    reserve(N - 1);
    std::memcpy(position_, text, N - 1);
    position_ += N - 1;
    return *this;
  }
  // The first `size` bytes of `text`, copied as a whole: `size` at most 16.
  void put_short(const std::array<char, 16>& text, std::size_t size) {
    reserve(text.size());
    std::memcpy(position_, text.data(), text.size());
    position_ += size;
  }
  TextSink& operator<<(char c) {
    reserve(1);
    *position_++ = c;
    return *this;
  }
  template <std::integral T>
  requires(!std::same_as<T, char> && !std::same_as<T, bool>) TextSink&
  operator<<(T value) {
    reserve(k_number_room);
    position_ = std::to_chars(position_, position_ + k_number_room, value).ptr;
    return *this;
  }
  // The shortest text that reads back as the same double, as to_chars
  // writes it, sooner for coordinates.
  void shortest(double value) {
    reserve(k_number_room);
    // + 0.0 turns a negative zero into zero.
    position_ = write_shortest(position_, value + 0.0);
  }
  TextSink& operator<<(double value) {
    reserve(k_number_room);
    position_ =
        std::to_chars(position_, position_ + k_number_room, value + 0.0).ptr;
    return *this;
  }
  // Room for `n` characters written in place from the returned position;
  // advance() then takes the end.
  char* reserve_for(std::size_t n) {
    reserve(n);
    return position_;
  }
  void advance(char* end) { position_ = end; }
  // Fixed notation with `decimals` (1 to 8 as write_fixed writes it; more,
  // for angles of longitude and latitude, by to_chars, as exactly). A value
  // that rounds to zero is written without a sign.
  void fixed(double value, int decimals) {
    reserve(k_max_value_length + 2 * k_number_room);
    if (decimals <= 8) {
      position_ = write_fixed(position_, value, decimals, NegativeZero::drop);
      return;
    }
    char* const end =
        std::to_chars(position_,
                      position_ + k_max_value_length + 2 * k_number_room, value,
                      std::chars_format::fixed, decimals)
            .ptr;
    position_ = drop_negative_zero(position_, end);
  }

 private:
  static constexpr std::size_t k_size = std::size_t{1} << 20;
  static constexpr std::size_t k_number_room = 32;

  std::size_t room() const {
    return static_cast<std::size_t>(buffer_.get() + k_size - position_);
  }
  void reserve(std::size_t n) {
    if (room() < n) {
      flush();
    }
  }

  std::ostream& out_;
  std::unique_ptr<char[]> buffer_;
  char* position_;
};

// A number in fixed notation for a TextSink: `sink << Fixed{value, 4}`.
struct Fixed {
  double value;
  int decimals;
};
inline TextSink& operator<<(TextSink& sink, const Fixed& number) {
  sink.fixed(number.value, number.decimals);
  return sink;
}

}  // namespace photo2eo
