#include "files/wildcard.hpp"

#include <type_traits>

#include "core/utf8.hpp"

namespace qv::files {

bool has_wildcards(const std::string& text) {
  return text.find_first_of("*?[") != std::string::npos;
}

bool Wildcard::Set::holds(char32_t c) const {
  if (any) return true;
  if (never) return false;
  bool in = chars.find(c) != std::u32string::npos;
  for (const auto& [lo, hi] : ranges) in = in || (lo <= c && c <= hi);
  return in != negate;
}

Wildcard::Wildcard(const std::string& pattern_text) {
  const std::u32string pat = core::decode_utf8_lenient(pattern_text);
  const std::size_t n = pat.size();
  std::size_t i = 0;
  while (i < n) {
    const char32_t c = pat[i++];
    if (c == U'*') {
      if (tokens_.empty() || tokens_.back().kind != Kind::star) tokens_.push_back({Kind::star});
      continue;
    }
    if (c == U'?') {
      tokens_.push_back({Kind::any});
      continue;
    }
    if (c != U'[') {
      tokens_.push_back({Kind::literal, c});
      continue;
    }
    std::size_t j = i;
    if (j < n && pat[j] == U'!') ++j;
    if (j < n && pat[j] == U']') ++j;
    while (j < n && pat[j] != U']') ++j;
    if (j >= n) {
      tokens_.push_back({Kind::literal, U'['});
      continue;
    }
    // The set's text (with its "!") cut into chunks at the hyphens that make
    // ranges: a range joins the last character of one chunk to the first of
    // the next; a hyphen first, last or right after a range is a member.
    std::vector<std::u32string> chunks;
    {
      std::size_t start = i;
      std::size_t k = pat[i] == U'!' ? i + 2 : i + 1;
      for (;;) {
        std::size_t hyphen = std::u32string::npos;
        for (std::size_t m = k; m < j; ++m)
          if (pat[m] == U'-') {
            hyphen = m;
            break;
          }
        if (hyphen == std::u32string::npos) break;
        chunks.push_back(pat.substr(start, hyphen - start));
        start = hyphen + 1;
        k = hyphen + 3;
      }
      std::u32string last = pat.substr(start, j - start);
      if (!last.empty()) chunks.push_back(last);
      else if (!chunks.empty()) chunks.back() += U'-';
      else chunks.push_back(U"-");
    }
    // A reversed range ("z-a") matches nothing: both ends go with it.
    for (std::size_t k = chunks.size() - 1; k > 0; --k) {
      if (!chunks[k - 1].empty() && !chunks[k].empty() && chunks[k - 1].back() > chunks[k].front()) {
        chunks[k - 1] = chunks[k - 1].substr(0, chunks[k - 1].size() - 1) + chunks[k].substr(1);
        chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(k));
      }
    }
    i = j + 1;
    Set set;
    std::u32string whole;
    for (std::size_t k = 0; k < chunks.size(); ++k) whole += (k ? U"-" : U"") + chunks[k];
    if (whole.empty()) {
      set.never = true;
    } else if (whole == U"!") {
      set.any = true;
    } else {
      set.negate = whole[0] == U'!';
      for (std::size_t k = 0; k < chunks.size(); ++k) {
        std::u32string members = chunks[k];
        if (k == 0 && set.negate) members.erase(0, 1);
        set.chars += members;
        if (k > 0 && !chunks[k - 1].empty() && !chunks[k].empty())
          set.ranges.emplace_back(chunks[k - 1].back(), chunks[k].front());
      }
    }
    sets_.push_back(std::move(set));
    tokens_.push_back({Kind::set, 0, sets_.size() - 1});
  }
}

bool Wildcard::token_matches(const Token& t, char32_t c) const {
  switch (t.kind) {
    case Kind::literal: return t.c == c;
    case Kind::any: return true;
    case Kind::set: return sets_[t.set].holds(c);
    case Kind::star: break;
  }
  return false;
}

template <typename Text>
bool Wildcard::match_text(const Text& name) const {
  // Every token but "*" takes exactly one character, so going back to the
  // last star is enough: linear in practice, never exponential.
  std::size_t t = 0, c = 0;
  std::size_t star_t = std::string::npos, star_c = 0;
  while (c < name.size()) {
    if (t < tokens_.size() && tokens_[t].kind == Kind::star) {
      star_t = t++;
      star_c = c;
    } else if (t < tokens_.size() &&
               token_matches(tokens_[t], static_cast<char32_t>(
                                             static_cast<std::make_unsigned_t<typename Text::value_type>>(name[c])))) {
      ++t;
      ++c;
    } else if (star_t != std::string::npos) {
      t = star_t + 1;
      c = ++star_c;
    } else {
      return false;
    }
  }
  while (t < tokens_.size() && tokens_[t].kind == Kind::star) ++t;
  return t == tokens_.size();
}

bool Wildcard::matches(const std::string& name) const {
  // Plain ASCII names, the usual case, are matched byte by byte: one byte is
  // one character there.
  for (const char ch : name)
    if (static_cast<unsigned char>(ch) >= 0x80) return match_text(core::decode_utf8_lenient(name));
  return match_text(name);
}

}  // namespace qv::files
