#pragma once
// Name patterns: "*" any run of characters, "?" one character, "[...]" one
// character of a set ("a-z" a range, "!" first negates), a "[" that is never
// closed stands for itself, anything else for itself. The whole name must
// match; case counts, as in the host's names; a leading "." is no special.
#include <string>
#include <vector>

namespace qv::files {

class Wildcard {
 public:
  explicit Wildcard(const std::string& pattern);
  bool matches(const std::string& name) const;

 private:
  struct Set {
    bool negate = false;
    bool any = false;    // "[!]" left empty by a dropped reversed range
    bool never = false;  // an empty set
    std::u32string chars;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool holds(char32_t c) const;
  };
  enum class Kind { literal, any, star, set };
  struct Token {
    Kind kind;
    char32_t c = 0;
    std::size_t set = 0;
  };
  bool token_matches(const Token& t, char32_t c) const;
  template <typename Text>
  bool match_text(const Text& name) const;

  std::vector<Token> tokens_;
  std::vector<Set> sets_;
};

// Whether a text holds one of "*", "?", "[".
bool has_wildcards(const std::string& text);

}  // namespace qv::files
