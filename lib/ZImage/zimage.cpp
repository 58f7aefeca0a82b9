// SPDX-License-Identifier: GPL-3.0-or-later
// Byte-row raster image and the BMP format (uncompressed, bottom-up rows, 54-byte header).
#include "lib/ZImage/zimage.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// Writes the pieces in order, resuming after partial writes; false when the file takes no more.
bool write_pieces(int fd, iovec* piece, size_t count) {
  while (count > 0) {
    // writev takes at most IOV_MAX pieces per call, so a longer list goes out in batches.
    const int now = static_cast<int>(count < IOV_MAX ? count : IOV_MAX);
    const ssize_t n = ::writev(fd, piece, now);
    // A call interrupted before writing anything is retried unchanged.
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 makes no progress, so it counts as failure rather than looping.
    if (n <= 0) return false;
    size_t done = static_cast<size_t>(n);
    // Drops the pieces written in full and trims the next one. With pieces of 54 and 100 bytes and
    // n = 80, the first is dropped and the second resumes 26 bytes in, with 74 left.
    while (count > 0 && done >= piece->iov_len) {
      done -= piece->iov_len;
      piece++;
      count--;
    }
    // The caller's iovec array is modified in place, so its contents are not reusable afterwards.
    if (count > 0 && done > 0) {
      piece->iov_base = static_cast<char*>(piece->iov_base) + done;
      piece->iov_len -= done;
    }
  }
  return true;
}

}  // namespace

ZImage::ZImage() {
  name[0] = base_name[0] = extension[0] = '\0';
}

ZImage::~ZImage() { release(); }

// Frees rows[0..height-1] and the row table. Failure paths set height to the number of rows made
// before calling this, and the table is zero-initialised, so unmade rows are null.
void ZImage::release() {
  if (rows != nullptr) {
    for (int i = 0; i < height; i++) delete[] rows[i];
    delete[] rows;
    rows = nullptr;
  }
  delete[] palette;
  palette = nullptr;
  palette_owned = rows_allocated = created = false;
}

// Kind 1 prints an error, 2 a warning, any other kind a plain message; all go to standard output.
void ZImage::message(const char* text, int kind) const {
  switch (kind) {
    case 1: std::printf("Error: %s\n", text); break;
    case 2: std::printf("Warning: %s\n", text); break;
    default: std::printf("Message: %s\n", text); break;
  }
}

// Names of 100 characters or more are refused, leaving the old name. base_name is the part before
// the last dot and extension the part after, so "scan.v2.bmp" gives "scan.v2" and "bmp". With no
// dot, extension is three spaces.
int ZImage::set_name(const char* new_name) {
  if (std::strlen(new_name) >= 100) {
    message("Inconsistent new image name", 1);
    return 0;
  }
  std::strcpy(name, new_name);
  const char* dot = std::strrchr(new_name, '.');
  if (dot == nullptr) {
    std::strcpy(base_name, new_name);
    std::strcpy(extension, "   ");
  } else {
    size_t n = static_cast<size_t>(dot - new_name);
    std::memcpy(base_name, new_name, n);
    base_name[n] = '\0';
    std::strcpy(extension, dot + 1);
  }
  return 1;
}

// Releases the current contents first. Negative sizes and depths outside 1..32 are refused. A
// height of 0 still allocates a one-pointer table, so rows is non-null on success.
int ZImage::allocate(int new_height, int new_width, int new_bits, unsigned char fill) {
  release();
  if (new_height < 0 || new_width < 0 || new_bits <= 0 || new_bits > 32) {
    message("insufficient memory to allocate ZImage", 1);
    return 0;
  }
  height = new_height;
  width = new_width;
  bits = new_bits;
  data_offset = bits == 24 ? 54 : 1078;
  // Zero-initialised so that release can run over a partly filled table.
  rows = new (std::nothrow) unsigned char*[height > 0 ? height : 1]();
  if (rows == nullptr) {
    height = 0;
    message("insufficient memory to allocate ZImage", 1);
    return 0;
  }
  const int bytes = row_bytes();
  // fill goes to every step-th byte: one byte per bits/8-byte group at 8 bits or more, and every
  // byte below 8 bits.
  const int step = bits >= 8 ? bits / 8 : 1;
  for (int i = 0; i < height; i++) {
    rows[i] = new (std::nothrow) unsigned char[bytes > 0 ? bytes : 1];
    if (rows[i] == nullptr) {
      // height is cut to the rows already made, so release frees only those.
      height = i;
      release();
      message("insufficient memory to allocate ZImage", 1);
      return 0;
    }
    for (int j = 0; j < bytes; j += step) rows[i][j] = fill;
  }
  created = rows_allocated = true;
  // Depths of 24 and 32 bits get no palette.
  if (bits >= 24) return 1;
  // A gray ramp: entry j has its three colour bytes equal to j's low byte, so 4 bits gives 16
  // entries from 0 to 15.
  const int entries = 1 << bits;
  palette = new (std::nothrow) int[entries][4];
  if (palette == nullptr) {
    message("Cannot copy palette", 2);
    return 0;
  }
  for (int j = 0; j < entries; j++) {
    palette[j][0] = palette[j][1] = palette[j][2] = j & 0xFF;
    palette[j][3] = 0;
  }
  palette_owned = true;
  return 1;
}

ZBmpImage::ZBmpImage() { set_name("default.bmp"); }

// Writes outside the image are ignored. column is a byte index within the row, not a pixel index.
void ZBmpImage::set_byte(int r, int column, unsigned char value) {
  if (rows == nullptr || r < 0 || r >= height || column < 0 || column >= row_bytes()) return;
  rows[r][column] = value;
}

// Reads an uncompressed BMP: header fields, a palette for depths up to 8 bits, then the rows from
// the data offset. It returns 1, or 0 with a message; once the file opens, the previous contents
// are released.
int ZBmpImage::load(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    char text[400];
    std::snprintf(text, sizeof text, "Impossibile aprire il file %s", path);
    message(text, 2);
    return 0;
  }
  release();
  std::fseek(f, 0, SEEK_END);
  const long file_length = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);

  unsigned char header[54];
  if (std::fread(header, 1, sizeof header, f) != sizeof header) {
    std::fclose(f);
    message("not a BMP file: header too short", 1);
    return 0;
  }
  // Reads a little-endian field of the header; bytes 36 00 00 00 at offset 10 give 54.
  auto field = [&header](int at, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; i++) value |= static_cast<uint32_t>(header[at + i]) << (8 * i);
    return value;
  };
  const long offset = static_cast<long>(field(10, 4));
  const int32_t file_width = static_cast<int32_t>(field(18, 4));
  const int32_t file_height = static_cast<int32_t>(field(22, 4));
  const int file_bits = static_cast<int>(field(28, 2));
  // A zero or negative width or height is refused, and so is a depth outside 1..32.
  if (file_width <= 0 || file_height <= 0 || file_bits <= 0 || file_bits > 32) {
    std::fclose(f);
    message("unsupported BMP header", 1);
    return 0;
  }
  // Rows are padded to a multiple of 4 bytes in the file.
  const long long bytes_per_row = (static_cast<long long>(file_width) * file_bits + 31) / 32 * 4;
  // A size read from the file must fit in the file before anything is allocated.
  if (bytes_per_row * file_height > file_length) {
    std::fclose(f);
    message("BMP file shorter than its header says", 1);
    return 0;
  }
  width = file_width;
  // height stays 0 until the row table exists, so release on the palette-failure path walks no
  // table.
  height = 0;
  bits = file_bits;
  data_offset = static_cast<int>(offset);
  if (bits <= 8) {
    const int entries = 1 << bits;
    palette = new (std::nothrow) int[entries][4];
    if (palette == nullptr) {
      message("not enought MEMORY!", 1);
      release();
      std::fclose(f);
      return 0;
    }
    palette_owned = true;
    // The palette is read right after the 54-byte header, four bytes per entry; bytes past the end
    // of the file become 0.
    for (int j = 0; j < entries; j++)
      for (int c = 0; c < 4; c++) {
        int byte = std::fgetc(f);
        palette[j][c] = byte == EOF ? 0 : byte;
      }
  }
  rows = new (std::nothrow) unsigned char*[file_height]();
  if (rows == nullptr) {
    message("not enought MEMORY!", 1);
    release();
    std::fclose(f);
    return 0;
  }
  height = file_height;
  rows_allocated = true;
  for (int i = 0; i < height; i++) {
    // Each row gets the padded file row length, zero-filled; width 3 at 24 bits gives 12 bytes, 9
    // of pixels and 3 of padding.
    rows[i] = new (std::nothrow) unsigned char[bytes_per_row]();
    if (rows[i] == nullptr) {
      char text[100];
      std::snprintf(text, sizeof text, "not enought MEMORY!\nRiga di uscita %ld", static_cast<long>(i));
      message(text, 1);
      height = i;
      release();
      std::fclose(f);
      return 0;
    }
  }
  std::fseek(f, offset, SEEK_SET);
  // The file's first row is the bottom one, so reading fills rows[height - 1] first.
  for (int i = height - 1; i >= 0; i--) {
    size_t got = std::fread(rows[i], 1, static_cast<size_t>(bytes_per_row), f);
    if (got != static_cast<size_t>(bytes_per_row)) {
      std::fclose(f);
      release();
      message("BMP file truncated", 1);
      return 0;
    }
  }
  // BMP stores 24-bit pixels as blue-green-red; swapping bytes 0 and 2 of each pixel gives
  // red-green-blue in memory, and save swaps them back.
  if (bits == 24)
    for (int i = 0; i < height; i++)
      for (long long j = 0; j + 2 < static_cast<long long>(width) * 3; j += 3) std::swap(rows[i][j], rows[i][j + 2]);
  std::fclose(f);
  created = true;
  // The image takes the path it was read from as its name.
  set_name(path);
  return 1;
}

// A null or empty path saves to base_name.extension. The result is 1, or 0 with a warning.
int ZBmpImage::save(const char* path) {
  char file_name[220];
  if (path != nullptr && path[0] != '\0')
    std::snprintf(file_name, sizeof file_name, "%s", path);
  else
    std::snprintf(file_name, sizeof file_name, "%s.%s", base_name, extension);
  if (rows == nullptr) {
    message("No item in memory!", 2);
    return 0;
  }
  // The header (with the palette) is laid out in a buffer and written together with the rows,
  // bottom row first, in one call; only rows of 24 bits, whose bytes are turned to blue-green-red,
  // are copied into the buffer. Buffers of ordinary pictures are kept between calls (the renderer
  // saves a picture for every drawing).
  const bool with_palette = bits <= 8 && palette != nullptr;
  // 8 bits gives 4 << 8 = 1024 palette bytes, making head 1078.
  const size_t palette_bytes = with_palette ? 4u << bits : 0u;
  const int bytes = row_bytes();
  const size_t row_size = static_cast<size_t>(bytes > 0 ? bytes : 0);
  const bool swapped = bits == 24;
  const size_t head = 54 + palette_bytes;
  const size_t length = head + row_size * static_cast<size_t>(height);
  // 24-bit images need the whole file in the buffer for their swapped rows; other depths buffer
  // only the header and point at the rows themselves.
  const size_t buffered = swapped ? length : head;
  constexpr size_t kept_length = size_t{16} << 20;
  thread_local std::vector<unsigned char> kept;
  thread_local std::vector<iovec> pieces;
  std::vector<unsigned char> once;
  // A buffer over 16 MiB goes into once, which is freed on return; smaller ones reuse the thread's
  // kept buffer.
  std::vector<unsigned char>& file = buffered <= kept_length ? kept : once;
  // The buffer only grows, and it is sized before any pointer into it is taken, so the pointers
  // stored in pieces stay valid.
  if (file.size() < buffered) file.resize(buffered);
  unsigned char* out = file.data();
  out[0] = 'B';
  out[1] = 'M';
  size_t at = 2;
  auto put_le = [out, &at](uint32_t value, int count) {
    for (int i = 0; i < count; i++) out[at++] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
  };
  // The fields are written in order: file length, reserved, data offset, info-header size 40,
  // width, height, 1 plane, depth, compression 0, and image size.
  put_le(static_cast<uint32_t>(length), 4);
  put_le(0, 4);
  put_le(static_cast<uint32_t>(head), 4);  // the rows follow the header and palette
  put_le(40, 4);
  put_le(static_cast<uint32_t>(width), 4);
  put_le(static_cast<uint32_t>(height), 4);
  put_le(1, 2);
  put_le(static_cast<uint32_t>(bits), 2);
  put_le(0, 4);
  put_le(static_cast<uint32_t>(row_size * static_cast<size_t>(height)), 4);
  for (int i = 0; i < 4; i++) put_le(0, 4);  // resolutions and colour counts
  if (with_palette)
    for (int j = 0; j < (1 << bits); j++)
      for (int c = 0; c < 4; c++) out[at++] = static_cast<unsigned char>(palette[j][c]);
  pieces.clear();
  pieces.push_back(iovec{out, head});
  // Rows go bottom row first, as BMP stores them; with row_size 0, only the header is written.
  for (int i = height - 1; i >= 0 && row_size > 0; i--) {
    if (!swapped) {
      pieces.push_back(iovec{rows[i], row_size});
      continue;
    }
    // The swap is done on a copy, so the image's rows keep red-green-blue order.
    std::memcpy(out + at, rows[i], row_size);
    for (size_t j = 0; j + 2 < static_cast<size_t>(width) * 3; j += 3) std::swap(out[at + j], out[at + j + 2]);
    pieces.push_back(iovec{out + at, row_size});
    at += row_size;
  }
  // An existing file is overwritten in place and then cut to the new length, rather than emptied
  // first: emptying frees its blocks and has the file system flush the new ones on close.
  const int fd = ::open(file_name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  bool written = fd >= 0 && write_pieces(fd, pieces.data(), pieces.size());
  // Cuts off whatever a longer, older file had past the new length.
  if (written && ::ftruncate(fd, static_cast<off_t>(length)) != 0) written = false;
  // A failed close also makes the save fail.
  if (fd >= 0 && ::close(fd) != 0) written = false;
  if (!written) {
    char text[300];
    std::snprintf(text, sizeof text, "Unable to save file %s", file_name);
    message(text, 2);
    return 0;
  }
  // The image takes the name it was saved under.
  set_name(file_name);
  return 1;
}
