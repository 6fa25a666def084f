#include "jet/connection_string.h"

#include <map>
#include <optional>

#include "jet/ascii_case.h"
#include "jet/error.h"

namespace jet {
namespace {

constexpr char kJetProvider[] = "Microsoft.Jet.OLEDB.4.0";

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && IsSpace(s[a])) ++a;
  while (b > a && IsSpace(s[b - 1])) --b;
  // A string of blanks alone ends with a == b and gives an empty result.
  return s.substr(a, b - a);
}

std::string Lower(std::string s) {
  for (char& c : s) c = AsciiLower(c);
  return s;
}

enum class Key {
  kProvider,
  kDataSource,
  kPersistSecurityInfo,
  kDatabasePassword,
  kUserId,
  kPassword
};

std::optional<Key> KeyOf(const std::string& name) {
  // The names here must stay in lower case, since the lookup lowers the name it is given.
  static const std::map<std::string, Key> keys = {
      {"provider", Key::kProvider},
      {"data source", Key::kDataSource},
      {"persist security info", Key::kPersistSecurityInfo},
      {"jet oledb:database password", Key::kDatabasePassword},
      {"user id", Key::kUserId},
      {"password", Key::kPassword},
  };
  const auto it = keys.find(Lower(name));
  if (it == keys.end()) return std::nullopt;
  return it->second;
}

// The value quoted when needed, as ParseConnectionString reads it back unchanged.
std::string QuoteConnectionValue(const std::string& value) {
  // Outer blanks need quotes because the parser trims an unquoted value. A single quote inside
  // double quotes needs no doubling: the parser looks for the quote that opened the value.
  const bool plain = value.find_first_of(";\"'") == std::string::npos &&
                     (value.empty() || (!IsSpace(value.front()) && !IsSpace(value.back())));
  if (plain) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace

ConnectionOptions ParseConnectionString(const std::string& text) {
  // Indexed by Key and not by the text, so "Password" and "PASSWORD" count as a repeat.
  std::map<Key, std::string> values;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end_of_key = text.find_first_of("=;", at);
    if (end_of_key == std::string::npos || text[end_of_key] == ';') {
      // Without a further '=' or ';', end_of_key is npos; the length is then too large and substr
      // stops at the end of the text. Blank parts, as in ";;" or after a last ';', are skipped.
      const std::string rest = Trim(text.substr(at, end_of_key - at));
      if (!rest.empty()) {
        throw Error("the connection string has a part without '=': " + rest);
      }
      if (end_of_key == std::string::npos) break;
      at = end_of_key + 1;
      continue;
    }
    const std::string name = Trim(text.substr(at, end_of_key - at));
    if (name.empty()) throw Error("the connection string has a value without a key");
    const std::optional<Key> key = KeyOf(name);
    if (!key) throw Error("the connection string has an unknown key: " + name);
    if (values.count(*key)) throw Error("the connection string repeats the key " + name);

    at = end_of_key + 1;
    while (at < text.size() && IsSpace(text[at])) ++at;
    std::string value;
    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
      const char quote = text[at++];
      for (;;) {
        if (at >= text.size()) throw Error("the connection string has an unclosed quote");
        // A quote followed by the same quote is data, a lone one closes the value: "a""b" gives
        // a"b. A ';' or '=' met here is data too.
        if (text[at] == quote) {
          if (at + 1 < text.size() && text[at + 1] == quote) {
            value.push_back(quote);
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        value.push_back(text[at++]);
      }
      while (at < text.size() && IsSpace(text[at])) ++at;
      if (at < text.size() && text[at] != ';') {
        throw Error("the connection string has text after the quoted value of " + name);
      }
    } else {
      // An unquoted value runs to the next ';', so it may hold '=': "Data Source=a=b.mdb" gives
      // a=b.mdb.
      const std::size_t end = text.find(';', at);
      value = Trim(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? text.size() : end;
    }
    if (at < text.size()) ++at;  // the ';'
    values[*key] = value;
  }

  const auto provider = values.find(Key::kProvider);
  if (provider == values.end()) throw Error("the connection string names no provider");
  if (!SameIgnoringAsciiCase(provider->second, kJetProvider)) {
    throw Error("the provider " + provider->second + " is not supported; use " + kJetProvider);
  }
  const auto persist = values.find(Key::kPersistSecurityInfo);
  if (persist != values.end() && !SameIgnoringAsciiCase(persist->second, "true") &&
      !SameIgnoringAsciiCase(persist->second, "false")) {
    throw Error("Persist Security Info must be True or False");
  }
  // Empty passwords must pass, as BuildConnectionString ends its string with one.
  for (Key k : {Key::kDatabasePassword, Key::kPassword}) {
    const auto it = values.find(k);
    if (it != values.end() && !it->second.empty()) {
      throw Error("databases with a password are not supported");
    }
  }
  // A user id that is absent or empty is accepted like Admin.
  const auto user = values.find(Key::kUserId);
  if (user != values.end() && !user->second.empty() &&
      !SameIgnoringAsciiCase(user->second, "admin")) {
    throw Error("only the Admin account is supported");
  }
  const auto source = values.find(Key::kDataSource);
  if (source == values.end() || source->second.empty()) {
    throw Error("the connection string names no data source");
  }
  return ConnectionOptions{source->second};
}

std::string BuildConnectionString(const std::string& target_path) {
  return std::string("Provider=") + kJetProvider +
         ";Data Source=" + QuoteConnectionValue(target_path) +
         ";Persist Security Info=False;Jet OLEDB:Database Password=";
}

}  // namespace jet
