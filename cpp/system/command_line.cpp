/*
 * Walks the text once, gathering characters in one buffer that only a blank or the end of the text
 * turns into an item, so quoted and bare pieces that touch join up.
 */
#include "system/command_line.hpp"

#include "core/errors.hpp"

namespace qv::system {

std::vector<std::string> split_command_line(const std::string& line) {
  std::vector<std::string> items;
  std::string current;
  bool in_item = false;
  std::size_t i = 0;
  const std::size_t n = line.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (i < n) {
    char c = line[i];
    if (blank(c)) {
      if (in_item) items.push_back(std::move(current));
      // A moved-from string has no promised content, so it is emptied before reuse.
      current.clear();
      in_item = false;
      ++i;
      continue;
    }
    // Set before any quote is read, so that an empty pair of quotes still yields an item.
    in_item = true;
    if (c == '\'') {
      std::size_t close = line.find('\'', i + 1);
      if (close == std::string::npos)
        throw core::InvalidArgument("the command line has a single quote that is never closed");
      current.append(line, i + 1, close - i - 1);
      i = close + 1;
    } else if (c == '"') {
      ++i;
      for (;;) {
        if (i >= n) throw core::InvalidArgument("the command line has a double quote that is never closed");
        char d = line[i];
        if (d == '"') {
          ++i;
          break;
        }
        // Before any other character the backslash stays: "a\n" gives a, backslash and n.
        if (d == '\\' && i + 1 < n && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          current += line[i + 1];
          i += 2;
          continue;
        }
        current += d;
        ++i;
      }
    } else if (c == '\\') {
      if (i + 1 < n) {
        current += line[i + 1];
        i += 2;
      } else {
        current += c;
        ++i;
      }
    } else {
      current += c;
      ++i;
    }
  }
  if (in_item) items.push_back(std::move(current));
  return items;
}

}  // namespace qv::system
