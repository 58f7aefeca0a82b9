// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG files of a bitmap through libjpeg. Errors jump back instead of ending the program, and any
// warning (libjpeg-turbo only warns on a truncated file) makes the read fail.
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/gfx/bitmap.h"

namespace gfx {

namespace {

// Largest image a JPEG file may declare (a 16384 x 16384 picture).
constexpr unsigned long long jpeg_max_pixels = 16384ULL * 16384ULL;

// base must stay the first member. The callbacks receive only the jpeg_error_mgr pointer and cast
// it back to the whole ErrorManager. message keeps the error text, or the text of the first
// warning.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  int warnings = 0;
  char message[JMSG_LENGTH_MAX] = "";
};

// Takes the place of libjpeg's error_exit, which would end the process. It formats the message and
// longjmps to the setjmp in the calling load or save, so it never returns.
void on_error(j_common_ptr info) {
  auto* mgr = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, mgr->message);
  std::longjmp(mgr->jump, 1);
}

// Negative levels are warnings. Only the first warning's text is kept, and the count lets the
// reading loop stop. Trace messages (level 0 or above) are dropped.
void on_message(j_common_ptr info, int level) {
  auto* mgr = reinterpret_cast<ErrorManager*>(info->err);
  if (level < 0) {
    if (mgr->warnings++ == 0) (*info->err->format_message)(info, mgr->message);
  }
}

// Keeps libjpeg from printing anything to stderr.
void silent(j_common_ptr) {}

// Must run after info.err points at mgr.base and before jpeg_create_*, which uses the error
// manager.
void install(ErrorManager& mgr) {
  jpeg_std_error(&mgr.base);
  mgr.base.error_exit = on_error;
  mgr.base.emit_message = on_message;
  mgr.base.output_message = silent;
}

}  // namespace

bool Bitmap::LoadFromJpegFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    last_error_ = "cannot open " + path;
    return false;
  }
  // The whole file is kept in memory for jpeg_mem_src, which must stay valid until
  // jpeg_destroy_decompress.
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 4) {
    last_error_ = "not a JPEG file: " + path;
    return false;
  }
  Bitmap loaded;
  std::vector<JSAMPLE> pixels;
  jpeg_decompress_struct info;
  ErrorManager mgr;
  info.err = &mgr.base;
  install(mgr);
  // setjmp returns nonzero when on_error jumps back during any libjpeg call below. The decoder is
  // then destroyed and the message reported.
  if (setjmp(mgr.jump)) {
    jpeg_destroy_decompress(&info);
    last_error_ = std::string("bad JPEG file (") + mgr.message + "): " + path;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  // TRUE requires an image in the stream. A stream holding only tables raises an error through
  // on_error.
  jpeg_read_header(&info, TRUE);
  // The size is only what the header declares: refuse what no image of this program reaches before the
  // decoder reserves anything for it.
  const unsigned long long declared =
      static_cast<unsigned long long>(info.image_width) * static_cast<unsigned long long>(info.image_height);
  // For example, 20000 x 20000 = 400,000,000 pixels exceeds 268,435,456 and is refused.
  if (declared > jpeg_max_pixels) {
    jpeg_destroy_decompress(&info);
    last_error_ = "JPEG file declares " + std::to_string(info.image_width) + " x " +
                  std::to_string(info.image_height) + " pixels, more than the " + std::to_string(jpeg_max_pixels) +
                  " accepted: " + path;
    return false;
  }
  // Asks libjpeg to convert to RGB. Files it cannot convert that way give a component count other
  // than 3 and are refused just below.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  if (info.output_components != 3 || info.output_width == 0 || info.output_height == 0) {
    jpeg_destroy_decompress(&info);
    last_error_ = "unsupported JPEG file: " + path;
    return false;
  }
  // Rows are kept as they are decoded, so a file whose data end early costs only the rows it filled;
  // the bitmap is made once every row is there.
  const size_t row_bytes = static_cast<size_t>(info.output_width) * 3;
  // Reading stops at the first warning, so a damaged file decodes no further.
  while (info.output_scanline < info.output_height && mgr.warnings == 0) {
    const size_t at = pixels.size();
    pixels.resize(at + row_bytes);
    JSAMPROW rows[1] = {pixels.data() + at};
    // A call that yields no row gives back the bytes reserved for it.
    if (jpeg_read_scanlines(&info, rows, 1) != 1) {
      pixels.resize(at);
      break;
    }
  }
  const bool complete = info.output_scanline == info.output_height && mgr.warnings == 0;
  // jpeg_finish_decompress is called only after every row has been read, because libjpeg raises an
  // error when rows remain.
  if (complete) jpeg_finish_decompress(&info);
  // The size is copied before jpeg_destroy_decompress releases info's state.
  const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
  jpeg_destroy_decompress(&info);
  if (!complete || mgr.warnings != 0) {
    last_error_ = std::string("truncated or damaged JPEG file (") + mgr.message + "): " + path;
    return false;
  }
  if (!loaded.SetSize(width, height)) {
    last_error_ = "JPEG file too large: " + path;
    return false;
  }
  for (int y = 0; y < height; ++y) {
    const JSAMPLE* line = pixels.data() + static_cast<size_t>(y) * row_bytes;
    TColor* row = loaded.ScanLine(y);
    // Each row of RGB sample triples becomes packed colours.
    for (int x = 0; x < width; ++x) row[x] = RGB(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
  }
  // The transparency settings are copied into loaded because the assignment below replaces every
  // member.
  loaded.Transparent = Transparent;
  loaded.TransparentMode = TransparentMode;
  loaded.fixed_transparent_ = fixed_transparent_;
  *this = loaded;
  last_error_.clear();
  return true;
}

bool Bitmap::SaveToJpegFile(const std::string& path, int quality) const {
  if (Empty()) {
    last_error_ = "an empty bitmap cannot be saved as JPEG";
    return false;
  }
  // The file is opened before setjmp so that the error path can close it. A failed write may leave
  // a partial file at path.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    last_error_ = "cannot write " + path;
    return false;
  }
  // One row buffer is reused for every scanline.
  std::vector<JSAMPLE> line(static_cast<size_t>(width_) * 3);
  jpeg_compress_struct info;
  ErrorManager mgr;
  info.err = &mgr.base;
  install(mgr);
  if (setjmp(mgr.jump)) {
    jpeg_destroy_compress(&info);
    std::fclose(f);
    last_error_ = std::string("cannot write JPEG (") + mgr.message + "): " + path;
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = static_cast<JDIMENSION>(width_);
  info.image_height = static_cast<JDIMENSION>(height_);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // Quality is clamped, so 0 becomes 1 and 150 becomes 100. TRUE keeps the quantisation tables
  // within baseline limits.
  jpeg_set_quality(&info, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which also selects the bitmap row to convert.
  while (info.next_scanline < info.image_height) {
    const TColor* row = ScanLine(static_cast<int>(info.next_scanline));
    for (int x = 0; x < width_; ++x) {
      line[3 * x] = static_cast<JSAMPLE>(GetRValue(row[x]));
      line[3 * x + 1] = static_cast<JSAMPLE>(GetGValue(row[x]));
      line[3 * x + 2] = static_cast<JSAMPLE>(GetBValue(row[x]));
    }
    JSAMPROW rows[1] = {line.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  if (std::fclose(f) != 0) {
    last_error_ = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace gfx
