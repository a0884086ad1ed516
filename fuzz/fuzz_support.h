// Shared pieces of the fuzz targets: a console that swallows everything, and
// the check that stops the run with a message when an invariant breaks.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

// Discards every byte; keeps the targets fast and their output quiet.
class nullbuf : public std::streambuf {
protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char* /*s*/, std::streamsize n) override { return n; }
};

// Keeps every byte in `text`, so a target can look at what was printed.
class capturebuf : public std::streambuf {
public:
  std::string text;

protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) text += static_cast<char>(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text.append(s, static_cast<size_t>(n));
    return n;
  }
};

// Sends std::cout into the null buffer for the whole process.
inline void silence_console() {
  static nullbuf sink;
  std::cout.rdbuf(&sink);
}

// Aborts (a finding for libFuzzer) when `ok` is false.
inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline bool contains(std::string_view hay, std::string_view part) {
  return hay.find(part) != std::string_view::npos;
}
