// SPDX-License-Identifier: GPL-3.0-or-later
// A table of text readers run against every variant of their plain files (text_variants.h): each
// variant reads as the plain file, a malformed line is refused naming its line with the store as
// it was, and an upper-case file name reads as the plain one. A file that says less (the header
// alone, a cut record, a count promising more) is refused with the store as it was, or read as
// the empty store the row names.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/ui/application.h"
#include "tests/support/text_variants.h"

namespace readertable {

namespace tv = textvariants;

struct reader_row {
  std::string format;
  std::string plain;
  std::string file;
  tv::options options;
  // Reads the file at path into a store in a known state and returns the store's whole content
  // as text; with an empty path the untouched store is returned. A refusal leaves the store as it
  // was, so reading gives the untouched store.
  std::function<std::string(const std::string& path)> read;
  // False where the reader opens a fixed name, so there is no other spelling of it to try.
  bool upper_case = true;
  // What the store holds after reading the header alone, where an empty store means something;
  // without it the header alone must be refused.
  std::optional<std::string> empty = std::nullopt;
};

inline void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

inline void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

inline std::string printable(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : c == '\t' ? std::string("\\t") : std::string(1, c);
  return out;
}

// Runs every variant of every row; message boxes are answered Ok and their text kept on the console.
inline void check_rows(const std::vector<reader_row>& rows) {
  headless::Responder& responder = headless::responder();
  responder.fallback = [](headless::Answer::Kind kind, const std::string&) -> std::optional<headless::Answer> {
    if (kind != headless::Answer::Message) return std::nullopt;
    headless::Answer a;
    a.kind = headless::Answer::Message;
    a.result = ui::mrOk;
    return a;
  };
  for (const reader_row& r : rows) {
    const std::string untouched = r.read("");
    auto run = [&](const std::string& name, const std::string& text, std::string& console) {
      std::remove(r.file.c_str());
      std::remove(tv::upper_extension(r.file).c_str());
      write_file(name, text);
      ::testing::internal::CaptureStdout();
      const std::string result = r.read(name);
      console = ::testing::internal::GetCapturedStdout();
      return result;
    };
    std::string console;
    const std::string plain = run(r.file, r.plain, console);
    ASSERT_NE(plain, untouched) << r.format << ": the plain file reads nothing\n" << console;
    for (const tv::variant& v : tv::variants_of(r.plain, r.options)) {
      const std::string got = run(r.file, v.text, console);
      if (v.may_be_empty) {
        if (got == untouched) {
          EXPECT_FALSE(console.empty()) << r.format << ", " << v.name << ": refused without a word";
        } else {
          EXPECT_TRUE(r.empty && got == *r.empty) << r.format << ", " << v.name << ": reads as\n" << got << "\n" << console;
        }
      } else if (v.must_refuse) {
        EXPECT_EQ(got, untouched) << r.format << ", " << v.name << ": a refused file changed the store";
        EXPECT_TRUE(tv::names_place(console, v))
            << r.format << ", " << v.name << ": the refusal does not name line " << v.bad_line << "\n" << console;
      } else {
        EXPECT_EQ(got, plain) << r.format << ", " << v.name << " (" << printable(v.text) << ")\n" << console;
      }
    }
    if (!r.upper_case) continue;
    const std::string upper = tv::upper_extension(r.file);
    std::string expected = plain;
    replace_all(expected, r.file, upper);
    EXPECT_EQ(run(upper, r.plain, console), expected) << r.format << ", upper-case name " << upper << "\n" << console;
  }
  responder.fallback = nullptr;
}

}  // namespace readertable
