// Media the tests make with the ffmpeg command line from lavfi sources alone
// is made once per folder of made media (a tree's test-media folder, which
// the sanitizer trees share with the plain tree): the first test to ask
// writes it there under a name taken from the command, and every
// later test that asks for the same (any test program, any process) gets a
// copy at the path it named. A command that reads a file, writes anything but
// its one output, or that the shell would do more with than run it, is run
// as it stands.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport::mediacache {

// A command split as the shell splits it: its words, and the redirections
// of its output the tests use (kept as they are).
struct TCommand {
  std::vector<std::string> words;
  std::string redirections;
};

// Splits `cmd` into words with the shell's quoting ('…', "…", \); nullopt
// for anything more than one simple command with its output thrown away.
inline std::optional<TCommand> Split(const std::string& cmd) {
  TCommand c;
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < cmd.size(); ++i) {
    const char ch = cmd[i];
    if (ch == ' ' || ch == '\t') {
      if (inWord) c.words.push_back(word);
      word.clear();
      inWord = false;
    } else if (ch == '\'') {
      const size_t end = cmd.find('\'', i + 1);
      if (end == std::string::npos) return std::nullopt;
      word += cmd.substr(i + 1, end - i - 1);
      inWord = true;
      i = end;
    } else if (ch == '"') {
      size_t j = i + 1;
      for (; j < cmd.size() && cmd[j] != '"'; ++j) {
        if (cmd[j] == '$' || cmd[j] == '`') return std::nullopt;
        if (cmd[j] == '\\' && j + 1 < cmd.size() &&
            (cmd[j + 1] == '"' || cmd[j + 1] == '\\' || cmd[j + 1] == '$' || cmd[j + 1] == '`'))
          ++j;
        word += cmd[j];
      }
      if (j >= cmd.size()) return std::nullopt;
      inWord = true;
      i = j;
    } else if (ch == '\\') {
      if (i + 1 >= cmd.size()) return std::nullopt;
      word += cmd[++i];
      inWord = true;
    } else if (std::string_view(";&|<>$`*?[(){}~#!\n").find(ch) != std::string_view::npos) {
      // Only the redirections that throw the output away.
      for (const char* r : {">/dev/null", "2>&1", "2>/dev/null"}) {
        const std::string_view rv(r);
        const size_t at = i - (inWord ? word.size() : 0);
        if (cmd.compare(at, rv.size(), rv) == 0 &&
            (at + rv.size() == cmd.size() || cmd[at + rv.size()] == ' ')) {
          if (inWord && word != std::string(rv.substr(0, word.size()))) return std::nullopt;
          c.redirections += " " + std::string(rv);
          i = at + rv.size() - 1;
          word.clear();
          inWord = false;
          goto next;
        }
      }
      return std::nullopt;
    } else {
      word += ch;
      inWord = true;
    }
  next:;
  }
  if (inWord) c.words.push_back(word);
  return c;
}

// The ffmpeg that PATH finds, as the cache tells it apart: its path, size
// and time (an upgrade makes every medium again). Empty when none is found.
inline std::string ToolIdentity() {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t from = 0;
  while (from <= dirs.size()) {
    size_t to = dirs.find(':', from);
    if (to == std::string::npos) to = dirs.size();
    const std::string file = (to > from ? dirs.substr(from, to - from) : std::string(".")) + "/ffmpeg";
    struct stat st{};
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
      return file + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
             std::to_string(st.st_mtim.tv_nsec);
    from = to + 1;
  }
  return {};
}

// Whether the words are an ffmpeg command whose inputs are all lavfi sources
// and whose one output is its last word, a full path with an extension.
inline bool MakesOneMediumFromSourcesAlone(const std::vector<std::string>& w) {
  if (w.size() < 5 || w.front() != "ffmpeg") return false;
  const std::string& out = w.back();
  if (out.empty() || out[0] != '/' || std::filesystem::path(out).extension().empty()) return false;
  // Options that name or write another file, and muxers that write several.
  static const char* const kFiles[] = {"-pass", "-passlogfile", "-vstats", "-vstats_file", "-report", "-progress",
                                       "-attach", "-dump_attachment", "-filter_script", "-filter_complex_script",
                                       "-sdp_file", "-n", "-stats_enc_pre", "-stats_enc_post", "-stats_mux_pre"};
  static const char* const kNoValue[] = {"-y", "-nostdin", "-hide_banner", "-shortest", "-an", "-vn", "-sn",
                                         "-dn", "-re", "-copyts", "-start_at_zero", "-nostats", "-stats"};
  auto any = [](const auto& list, const std::string& s) {
    for (const char* x : list)
      if (s == x) return true;
    return false;
  };
  int inputs = 0;
  for (size_t i = 1; i + 1 < w.size(); ++i) {
    const std::string& s = w[i];
    if (any(kFiles, s)) return false;
    for (const char* f : {"movie=", "subtitles", "ass=", "file", "hls", "segment", "dash", "tee", "image2", "%"})
      if (s.find(f) != std::string::npos) return false;
    if (!s.empty() && s[0] == '/') return false;
    if (s == "-i") {
      if (i < 3 || w[i - 2] != "-f" || w[i - 1] != "lavfi") return false;
      ++inputs;
    }
    // A word that no option takes: another output.
    if (!s.empty() && s[0] != '-' && (w[i - 1].empty() || w[i - 1][0] != '-' || any(kNoValue, w[i - 1])))
      return false;
  }
  return inputs > 0;
}

inline uint64_t Fnv(const std::string& s, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

inline std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `cmd` through the cache when it makes one medium from lavfi sources
// alone: `run` runs a shell command and gives its exit code. nullopt when the
// command is not one the cache takes (the caller runs it as it stands).
// The build's folder of made media; empty where none is (no caching).
inline std::string Folder() {
#ifdef TVL_TEST_MEDIA_CACHE
  return TVL_TEST_MEDIA_CACHE;
#else
  return {};
#endif
}

template <typename Run>
std::optional<int> Make(const std::string& cmd, Run run, const std::string& folder = Folder()) {
  if (folder.empty()) return std::nullopt;
  const auto c = Split(cmd);
  if (!c || !MakesOneMediumFromSourcesAlone(c->words)) return std::nullopt;
  const std::string tool = ToolIdentity();
  if (tool.empty()) return std::nullopt;
  namespace fs = std::filesystem;
  const fs::path out = c->words.back();
  uint64_t key = Fnv(tool);
  for (size_t i = 0; i + 1 < c->words.size(); ++i) key = Fnv(c->words[i] + '\0', key);
  char name[32];
  snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(key));
  const fs::path kept = fs::path(folder) / (name + out.extension().string());
  std::error_code ec;
  bool overwrite = false;
  for (const std::string& s : c->words) overwrite = overwrite || s == "-y";
  if (!overwrite && fs::exists(out, ec)) return std::nullopt;
  if (!fs::exists(kept, ec)) {
    fs::create_directories(folder, ec);
    static std::atomic<unsigned> serial{0};
    const fs::path part = fs::path(folder) / ("making-" + std::to_string(getpid()) + "-" +
                                              std::to_string(serial++) + out.extension().string());
    std::string again;
    for (size_t i = 0; i + 1 < c->words.size(); ++i) again += Quoted(c->words[i]) + " ";
    const int code = run(again + Quoted(part.string()) + c->redirections);
    if (code != 0) {
      fs::remove(part, ec);
      return code;
    }
    // Two tests making the same medium at once each put a whole one there.
    fs::rename(part, kept, ec);
    if (ec) {
      fs::remove(part, ec);
      return std::nullopt;
    }
  }
  if (!fs::copy_file(kept, out, fs::copy_options::overwrite_existing, ec)) return std::nullopt;
  return 0;
}

}  // namespace testsupport::mediacache
