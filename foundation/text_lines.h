// SPDX-License-Identifier: GPL-3.0-or-later
// The one line reader of the text formats: lines whatever their ends, blank and comment lines, tokens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The lines of a text file's contents: "\n", "\r\n" and a lone "\r" end a line, and a last line
// without an end counts. A leading UTF-8 byte-order mark is dropped. The ends are not part of the
// lines; line k of a file is element k - 1.
std::vector<std::string> split_lines(const std::string& text);
// The same lines as views into text (which must outlive them): no copy of a line is made.
std::vector<std::string_view> split_line_views(std::string_view text);
// The lines of the file at path as split_lines gives them; false (and no lines) when it cannot be read.
bool read_text_lines(const std::string& path, std::vector<std::string>& lines);
// True when the line holds only white space, or its first other character is the comment mark.
bool blank_or_comment(const std::string& line, char comment = '#');
// The white-space separated tokens of a line.
std::vector<std::string> line_tokens(const std::string& line);
