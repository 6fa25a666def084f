/*
 * Recognises a single form of select statement and returns its table name. ParseSelectStatement
 * cuts the source into tokens, compares them with the fixed pattern and converts the name through
 * Widen; whatever does not fit ends in Unsupported, which throws with the whole statement in its
 * message.
 */
#include "jet/select_statement.h"

#include <vector>

#include "jet/ascii_case.h"
#include "jet/error.h"

namespace jet {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

struct Token {
  std::string text;
  // Keeps a bracketed word from passing as a keyword or as the star: [select] is not select.
  bool bracketed = false;
};

[[noreturn]] void Unsupported(const std::string& source) {
  throw Error("the statement is not supported (only \"select * from <table> <alias>\"): " + source);
}

// UTF-8 to UTF-16 for bracketed names; fails on malformed input.
std::u16string Widen(const std::string& s, const std::string& source) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t code = 0;
    std::size_t n = 0;
    if (c < 0x80) {
      code = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      code = c & 0x1Fu;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      // Three bytes are the longest form taken, since the result must fit one char16_t. E2 82 AC
      // gives 2, then 0x82, then 0x20AC.
      code = c & 0x0Fu;
      n = 3;
    } else {
      Unsupported(source);
    }
    if (i + n > s.size()) Unsupported(source);
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) Unsupported(source);
      code = (code << 6) | (d & 0x3Fu);
    }
    out.push_back(static_cast<char16_t>(code));
    i += n;
  }
  return out;
}

}  // namespace

std::u16string ParseSelectStatement(const std::string& source) {
  std::vector<Token> tokens;
  // Each branch moves i forward or throws. Spaces merely separate, so select*from[a b] also yields
  // four tokens.
  for (std::size_t i = 0; i < source.size();) {
    const char c = source[i];
    if (IsSpace(c)) {
      ++i;
    } else if (c == '*') {
      tokens.push_back({"*"});
      ++i;
    } else if (c == '[') {
      const std::size_t close = source.find(']', i + 1);
      // The name ends at the first closing bracket, so it cannot contain one; an empty pair is
      // refused.
      if (close == std::string::npos || close == i + 1) Unsupported(source);
      tokens.push_back({source.substr(i + 1, close - i - 1), true});
      i = close + 1;
    } else if (IsNameChar(c)) {
      std::size_t j = i;
      while (j < source.size() && IsNameChar(source[j])) ++j;
      tokens.push_back({source.substr(i, j - i)});
      i = j;
    } else {
      Unsupported(source);
    }
  }
  // The count is tested first, which makes the indexing after it valid.
  const bool shape = (tokens.size() == 4 || tokens.size() == 5) && !tokens[0].bracketed &&
                     SameIgnoringAsciiCase(tokens[0].text, "select") && tokens[1].text == "*" &&
                     !tokens[1].bracketed && !tokens[2].bracketed &&
                     SameIgnoringAsciiCase(tokens[2].text, "from") && tokens[3].text != "*";
  if (!shape) Unsupported(source);
  if (tokens.size() == 5 && tokens[4].text == "*") Unsupported(source);
  // An alias is accepted but not returned.
  return Widen(tokens[3].text, source);
}

}  // namespace jet
