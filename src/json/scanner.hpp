#pragma once
// The position-tracking JSON scanner under every strict reader (the settings file, the replies of
// outside services, the files of our own that a person may edit). An error is placed either at the
// last byte consumed (error) or at the byte looked at (peek_error); the position is written
// " at line L column C" with L 1-based and C the 1-based byte column on that line (0 before the
// first byte of a line).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace json_read {

struct Place {
  std::size_t line = 1;
  std::size_t column = 0;
};

// " at line L column C"
std::string at(const Place& p);

// Raised inside the reader and turned into its error text at the top.
struct ReadError {
  std::string message;
  std::size_t line = 0;  // 0: not placed yet
  std::size_t column = 0;
  std::string text() const;
};

struct Number {
  enum class Kind { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
  std::string describe() const;
};

class Scanner {
public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::optional<unsigned char> peek() const;
  unsigned char peek_or_null() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : 0; }
  void eat() { ++index_; }
  std::optional<unsigned char> next();
  // Skips space, tab, line feed and carriage return; returns the byte that follows, if any.
  std::optional<unsigned char> skip_whitespace();

  ReadError error(std::string message) const;
  ReadError peek_error(std::string message) const;
  // Places an error raised without a position at the last byte consumed.
  void place(ReadError& e) const;

  // After the opening quote: the decoded text; the closing quote is consumed.
  std::string parse_string();
  // The rest of null, true or false after its first letter.
  void parse_ident(std::string_view rest);
  // After a '-' already eaten (positive false) or at the first digit.
  Number parse_number(bool positive);
  // Reads and drops one well-formed value of any kind.
  void ignore_value();
  // Raises "invalid type: <what stands here>, expected <expected>", consuming a scalar first.
  [[noreturn]] void invalid_type(std::string_view expected);
  // Only whitespace may follow the top-level value.
  void end();

  // Bytes consumed so far, and the text between an earlier count and now.
  std::size_t offset() const { return index_; }
  std::string_view consumed_since(std::size_t begin) const { return text_.substr(begin, index_ - begin); }
  // Where the cursor stands. Cheap when called with the cursor moving forward, as a reader does.
  Place place() const;

private:
  ReadError placed(std::string message, std::size_t at) const;
  void skip_to_escape();
  void parse_escape(std::string& out);
  void parse_unicode_escape(std::string& out);
  std::uint32_t decode_hex_escape();
  void ignore_string();
  void ignore_number();
  void ignore_exponent();
  void parse_decimal(std::size_t begin);
  void parse_exponent(std::size_t begin);
  Number float_from(std::size_t begin) const;

  std::string_view text_;
  std::size_t index_ = 0;
  // The last place asked for: lines are counted on from there.
  mutable std::size_t placed_index_ = 0;
  mutable Place placed_;
};

// Skips white space and returns the first byte of a value; raises "EOF while parsing a value" at the end.
unsigned char value_start(Scanner& s);

// The entries of an object, after its "{": keys one by one, then the ":" before each value.
class ObjectEntries {
public:
  explicit ObjectEntries(Scanner& s) : s_(s) {}
  std::optional<std::string> next_key();
  void colon();
  // The closing "}" after the last entry.
  static void close(Scanner& s);

private:
  Scanner& s_;
  bool first_ = true;
};

// The elements of an array, after its "[": true while another element stands at the cursor.
class ArrayElements {
public:
  explicit ArrayElements(Scanner& s) : s_(s) {}
  bool next();
  // The closing "]" after the last element.
  static void close(Scanner& s);

private:
  Scanner& s_;
  bool first_ = true;
};

}  // namespace json_read
