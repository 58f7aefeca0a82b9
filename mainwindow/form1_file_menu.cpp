// SPDX-License-Identifier: GPL-3.0-or-later
// File menu of the main window, image half: open T32 and older simulation images, open camera and
// foreign images, save arg1 as T32 or by extension. The reader or writer is chosen by the file's
// ending (file_ending: the last four characters without regard to case, ".tiff" as ".tif" and
// ".jpeg" as ".jpg").
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "foundation/typed_number.h"
#include "image/fei_cl.h"
#include "image/operand_check.h"
#include "image/render.h"
#include "foundation/file_patterns.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "foundation/value_text.h"
#include "platform/ui/application.h"

namespace {

// Experimental images with a very large mean are divided by it so the display and sums stay sane.
// The console names the factor, so that counts (dose, shot noise) can be had back by multiplying.
void normalise_if_large(immagini& image) {
  const double mean = image.mean_value();
  if (!(mean > 500000.0)) return;
  const float factor = static_cast<float>(mean);
  image.div_constant(factor);
  std::printf("%s: the values were divided by their mean %s (above 500000; multiply by it for the file's counts)\n",
              image.name, value_text(factor).c_str());
}

// Reads a field by the typed reader as a whole number from least to most (a message otherwise).
bool field_int(const ui::MaskEdit* field, const char* label, double least, double most, int& value) {
  return take_number(field->Text(), integer_field(label, least, most), value);
}

}  // namespace

std::vector<ui::MenuRow> TForm1::file_menu_rows() {
  std::vector<ui::MenuRow> rows = file_menu_sample_rows();
  const std::vector<ui::MenuRow> images = {
      {"IMAGES1", "----IMAGES---"},
      {"Opensimimage1", "Open Image t32", ui::bind(this, &TForm1::Opensimimage1Click)},
      {"OpenExpImage1", "OpenExpImage", ui::bind(this, &TForm1::OpenExpImage1Click)},
      {"SaveImage1", "Save Image as t32", ui::bind(this, &TForm1::SaveImage1Click)},
      {"saveImage2", "Save Image", ui::bind(this, &TForm1::saveImage2Click)},
      {"N1", "__________"},
  };
  rows.insert(rows.end(), images.begin(), images.end());
  for (ui::MenuRow& r : strain_file_rows()) rows.push_back(std::move(r));
  rows.push_back({"Exit1", "Exit", ui::bind(this, &TForm1::Exit1Click)});
  return rows;
}

void TForm1::fit_scrollbars_to_arg1() {
  archive.get_arg(1).set_scrollbars(scrollax, scrollay, Bevel1->Width() - 25, Bevel1->Height() - 25);
}

// Reads one DM3 (version 3) or DM4 (version 4) file and appends it; false when the reader failed.
bool TForm1::open_dm_file(const std::string& path, int version) {
  dm_file = new gatan_cl();
  dm_file->version = version;
  const int status = dm_file->read_image(path.c_str(), options().BITSH_dm3);
  if (status == 0) {
    normalise_if_large(*dm_file);
    selzoom->SetColor(0x808080);  // grey: red, green and blue 128
    archive.add_image(*dm_file);
    refresh_plot();
  }
  delete dm_file;
  dm_file = nullptr;
  return status == 0;
}

// File > Open Image t32
void TForm1::Opensimimage1Click(ui::Component* Sender) {
  (void)Sender;
  aprisim->SetDefaultExt(".tif");
  if (aprisim->Execute()) {
    const std::vector<std::string>& files = aprisim->Files();
    const std::string first = files.empty() ? aprisim->FileName() : files.front();
    const std::string ending = file_ending(first);
    if (ending_is(ending, ".tif")) {
      // Every chosen file is read as T32; the first failure ends the command, earlier images stay.
      for (const std::string& path : files) {
        immagini image;
        if (image.read_t32(path.c_str()) != 0) return;
        archive.add_image(std::move(image));
        refresh_plot();
      }
    } else if (ending_is(ending, ".wav") || ending_is(ending, ".ima") || ending_is(ending, ".fre") || ending_is(ending, ".sli") || ending_is(ending, ".pot") ||
               ending_is(ending, ".ems")) {
      immagini image;
      int status;
      if (ending_is(ending, ".wav") || ending_is(ending, ".ima"))
        status = image.read_ems2(first.c_str());
      else if (ending_is(ending, ".ems"))
        status = image.read_ems3(first.c_str());
      else
        status = image.read_ems(first.c_str());
      if (status == 0) {
        archive.add_image(image);
        refresh_plot();
      }
    } else {
      Application.message_box("ERROR: wrong extension", "guarda", ui::mbOk);
    }
    fit_scrollbars_to_arg1();
  }
  update_status();
}

// File > OpenExpImage
void TForm1::OpenExpImage1Click(ui::Component* Sender) {
  (void)Sender;
  Openexp1->SetDefaultExt(".dm3");
  if (!Openexp1->Execute()) {
    update_status();
    return;
  }
  const std::vector<std::string>& files = Openexp1->Files();
  const std::string first = files.empty() ? Openexp1->FileName() : files.front();
  const std::string ending = file_ending(first);
  immagini image;
  if (ending_is(ending, ".tif")) {
    for (const std::string& path : files) {
      immagini one;
      if (one.read_tiff_int(path.c_str()) != 0) return;
      archive.add_image(one);
      refresh_plot();
    }
  } else if (ending_is(ending, ".dm3") || ending_is(ending, ".dm4")) {
    const int version = ending_is(ending, ".dm4") ? 4 : 3;
    for (const std::string& path : files)
      if (!open_dm_file(path, version)) return;
  } else if (ending_is(ending, ".img")) {
    if (image.read_raw_int(first.c_str(), 512, 512, 830, 16, options().swapbitin) != 0) return;
    archive.add_image(image);
    refresh_plot();
  } else if (ending_is(ending, ".bmp")) {
    if (image.read_bmp(first.c_str()) != 0) return;
    archive.add_image(image);
    refresh_plot();
  } else if (ending_is(ending, ".jpg")) {
    if (image.read_jpeg(first.c_str()) != 0) return;
    archive.add_image(image);
    refresh_plot();
  } else if (ending_is(ending, ".spa")) {
    // A point list becomes a 50 x 50 surface through triangles of its points; any failure
    // (the reader has shown its message) appends nothing.
    if (image.read_points_triangulate(first.c_str(), 50, 50) != 0) return;
    archive.add_image(image);
    refresh_plot();
  } else if (ending_is(ending, ".ser")) {
    // This row alone leaves the histogram as it was.
    auto ser = std::make_unique<fei_cl>();
    if (ser->read_header(first.c_str()) > 0) archive.add_image(*ser);
  } else {
    // Anything else: raw binary or text matrix, described in a question dialog.
    const bool dat = ending_is(ending, ".dat");
    quest_form = new Tquest_form(&::Application);
    quest_form->question1->SetCaption("dim x");
    quest_form->question2->SetCaption("dim y");
    quest_form->question3->SetCaption("offset");
    quest_form->question4->SetCaption("n byte");
    quest_form->answer1->SetText("1024");
    quest_form->answer2->SetText("1024");
    quest_form->answer3->SetText(dat ? "0" : "8701");
    quest_form->answer4->SetText(dat ? "4" : "1");
    quest_form->question3->Show();
    quest_form->question4->Show();
    quest_form->answer3->Show();
    quest_form->answer4->Show();
    quest_form->show_check(0, "16 bits");
    quest_form->show_check(1, "swap bits");
    quest_form->show_check(2, "ascii");
    quest_form->show_check(3, "real");
    int states[5] = {1, options().swapbitin ? 1 : 0, 0, 0, 0};
    quest_form->set_checks(states);
    if (quest_form->ShowModal() == ui::mrOk) {
      int dim_x = 0, dim_y = 0, offset = 0, n_byte = 0;
      if (!field_int(quest_form->answer1, "dim x", 1, 65536, dim_x) ||
          !field_int(quest_form->answer2, "dim y", 1, 65536, dim_y) ||
          !field_int(quest_form->answer3, "offset", 0, INT_MAX, offset) ||
          !field_int(quest_form->answer4, "n byte", 1, 8, n_byte))
        return;
      quest_form->get_checks(states);
      const int swap = states[1] == 1 ? 1 : 0;
      // "n byte" gives the sample width: 4 or 8 for real (float, double) samples; 2 or 4 for integer
      // ones (unsigned 16-bit, signed 32-bit as Save Image writes them); 1 leaves the integer width
      // to the "16 bits" box. Any other width is refused rather than read as something else.
      const bool real = states[3] == 1, ascii = states[2] == 1;
      if ((real && n_byte != 4 && n_byte != 8) || (!real && !ascii && n_byte != 1 && n_byte != 2 && n_byte != 4)) {
        Application.message_box("n byte " + std::to_string(n_byte) + " cannot be read: real samples take 4 or 8 "
                                "bytes, integer samples 1, 2 or 4",
                                "guarda", ui::mbOk);
        return;
      }
      if (!real && !ascii && n_byte == 4 && states[0] == 1) {
        Application.message_box("n byte 4 and \"16 bits\" disagree: clear \"16 bits\" to read 32-bit integers, or "
                                "check \"real\" to read floats",
                                "guarda", ui::mbOk);
        return;
      }
      const int integer_bits = n_byte == 1 ? (states[0] == 1 ? 16 : 8) : 8 * n_byte;
      int status;
      if (real)
        status = image.read_raw(first.c_str(), dim_x, dim_y, offset, n_byte, swap);
      else if (!ascii)
        status = image.read_raw_int(first.c_str(), dim_x, dim_y, offset, integer_bits, swap);
      else
        status = image.read_ascii(first.c_str(), dim_x, dim_y, offset);
      if (status != 0) return;
      archive.add_image(image);
      refresh_plot();
    }
  }
  fit_scrollbars_to_arg1();
  update_status();
}

// Without an image in arg1 the archive would hand out its hidden placeholder: refuse instead.
bool TForm1::have_image_to_save() {
  if (archive.has_arg(1)) return true;
  Application.message_box("no image to save", "guarda", ui::mbOk);
  return false;
}

// File > Save Image as t32
void TForm1::SaveImage1Click(ui::Component* Sender) {
  (void)Sender;
  if (!have_image_to_save()) return;
  Savetiffloat->SetDefaultExt(".tif");
  Savetiffloat->SetInitialDir(".");
  if (!Savetiffloat->Execute()) return;
  archive.get_arg(1).write_t32(Savetiffloat->FileName().c_str());
}

// File > Save Image
void TForm1::saveImage2Click(ui::Component* Sender) {
  (void)Sender;
  if (!have_image_to_save()) return;
  Savenormal1->SetDefaultExt(".bmp");
  Savenormal1->SetInitialDir(".");
  if (!Savenormal1->Execute()) return;
  const std::string path = Savenormal1->FileName();
  const std::string ending = file_ending(path);
  immagini& image = archive.get_arg(1);
  if (ending_is(ending, ".tif")) {
    // The file holds the stored values: a rescaling takes the window of the plain display of
    // them, whatever logarithm the view shows.
    if (image.log_display == 1 && options().eqmode != 0) {
      immagini plain(image);
      plain.log_display = 0;
      plain.render(nullptr, 0, 0);
      plain.write_tiff_int(path.c_str(), options().tifbyt, options().eqmode);
      return;
    }
    image.write_tiff_int(path.c_str(), options().tifbyt, options().eqmode);
  } else if (ending_is(ending, ".bmp") || ending_is(ending, ".jpg")) {
    // The picture is rendered afresh without the region's frame; with the frame gone an automatic
    // display window spans the whole image, and the histogram's window shows the one drawn.
    image.show_roi(0);
    archive.draw_arg1();
    refresh_plot();
    update_status();
    if (ending_is(ending, ".bmp"))
      image.save_bitmap(path.c_str());
    else
      image.save_jpeg(path.c_str());
  } else if (ending_is(ending, ".txt") || ending_is(ending, ".dat")) {
    // A text file holds one real value per pixel: a complex image would lose its imaginary plane.
    if (!operand_real(image, "arg1", "Save Image as text",
                      "one value per pixel (a text file holds the real plane only; a raw file keeps both)"))
      return;
    image.write_ascii(path.c_str());
  } else if (ending_is(ending, ".dm3")) {
    dm_file = new gatan_cl();
    copy_immagini(*dm_file, image);
    if (dm_file->write_dm3(path.c_str()) == -10)
      Application.message_box("failure: TEMPLATE file temp.dm3 not found!!", "guarda", ui::mbOk);
    delete dm_file;
    dm_file = nullptr;
  } else if (image.type == 2) {
    image.write_raw_complex(path.c_str());
  } else {
    image.write_raw_int(path.c_str(), options().raw_format, 0, options().eqmode);
  }
}
