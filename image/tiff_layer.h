// SPDX-License-Identifier: GPL-3.0-or-later
// Reader and writer of uncompressed, single-sample, strip-organised TIFF files, plus bilinear interpolation.
// One file is open for reading at a time (module state); every routine returns 1 on success, else a code.
#pragma once

#include <cstdint>
#include <string>

// Opens a TIFF for reading and decodes its first directory.
int topen(const char* path);
// Opens a TIFF and decodes directories until one holds a 32-bit float image (-5 when none does).
int topenFloat(const char* path);
// Decodes the directory at offset into the module state.
int treadIFD(std::uint32_t offset);
// Reads count items of size bytes, seeking to offset first when it is above 0; multi-byte items
// are byte-reversed when the file's order is big-endian. 1, -1 (seek) or -2 (short read).
int tread(void* buffer, int size, int count, long offset);
// Fields of the current directory; bits receives three values.
int tget_info(std::uint32_t* width, std::uint32_t* length, int bits[3], int* samples_per_pixel);
// Copies an 8- or 16-bit image into values[row][column] (at least length rows of width columns).
int treadPix(int** values);
// Copies a 32-bit float image into values[x][y] (x column, y scanline), then reads the parameter
// directory that follows: the 20-byte date into date_out, up to 512 floats into params_out, and
// npix_out = first parameter rounded. 2..5: no usable parameter directory (see the codes in the source).
int treadFloatPix(float** values, int max_width, int max_length, int* npix_out, char* date_out,
                  float* params_out);
// Why the current directory cannot be read as an integer (want_float false) or float image: compression,
// samples per pixel, bits per sample and sample format; empty when it can.
std::string tiff_directory_reason(bool want_float);
// Why the first directory's pixels cannot be read for the way the file lays them out: a tiled
// layout, or a file that ends before the last byte of its pixels; empty when neither.
std::string tiff_layout_reason(int sample_size);
// Pages (directories) in the chain that starts at the open file's first directory.
int tiff_page_count();
// What each File-menu command reads of the TIFF files, for the messages of both readers.
const char* tiff_readers_note();
// Closes the open file and releases the directory tables.
int tclose();
// Length in bytes of the open file (0 when none is open).
long long tfile_length();
// True when width x length samples of sample_size bytes fit in the open file (no overflow for any sizes).
bool tiff_image_fits(std::uint32_t width, std::uint32_t length, int sample_size);

// Writes an 8- or 16-bit TIFF from pixels[row][column]: sample (r, c) is the integer part of
// (pixels[r + row_offset][c + column_offset] - subtract) * scale + 0.5, clipped to the sample range.
// aspect > 0 sets the YResolution from width * aspect. With a calibration that a TIFF rational can
// hold, the resolutions are instead pixels per centimetre along x (the width) and y (ResolutionUnit 3).
struct tiff_calibration {
  double x_per_cm = 0, y_per_cm = 0;
};
int tcreatePixFile(const char* path, int* const* pixels, int width, int length, int column_offset, int row_offset,
                   int nbits, int spare, int subtract, double scale, double aspect,
                   const tiff_calibration* calibration = nullptr);
// value as a TIFF rational (denominator a power of ten up to 10^6); false when it does not fit.
bool tiff_rational(double value, std::uint32_t& numerator, std::uint32_t& denominator);
// Writes the three-directory float file (8-bit preview, float image, parameter block) from
// pixels[x][y], x < width, y < length; parameters holds at least 64 floats and its slot 0 is set to npix.
int tcreateFloatPixFile(const char* path, float* const* pixels, int width, int length, int npix, float* parameters);

// Prints the message, after the system's reason when a call of the operation failed (console only).
void tiff_error(const char* message);

// Bilinear value of array[rows][columns] at (x along the first index, y along the second);
// extrapolates linearly outside. Arrays of one row or column are treated as constant along it.
float interp_bilinear(float* const* array, int rows, int columns, double x, double y);
// The same on a periodic array (positions wrap around both axes).
float interp_bilinear_periodic(float* const* array, int rows, int columns, double x, double y);

// Numerator of a TIFF resolution for q pixels at 25 per unit: the integer part of q times the
// extended-precision constant just below 25 (25 q - 1 for a whole q). The denominator is 100.
std::uint32_t tiff_resolution_numerator(double q);
