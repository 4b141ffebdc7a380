// Reading a file that another program is still writing: a log a test's fake
// program appends to (the opener's record, say) is read line by line, and a
// line counts once its end is written.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

// The file's text up to the end of its last whole line ("" when there is
// none yet).
inline std::string WholeLinesText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  const auto end = text.rfind('\n');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The file's whole lines, without their line ends.
inline std::vector<std::string> WholeLines(const std::filesystem::path& p) {
  std::vector<std::string> lines;
  const std::string text = WholeLinesText(p);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace testsupport
