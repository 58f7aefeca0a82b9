// SPDX-License-Identifier: GPL-3.0-or-later
// The image catalogue window: the list of the archive's images, its housekeeping commands, and the
// numbered series of image files ("get_standard", "open serie", "set_standard", "seve serie").
#include "mainwindow/image_catalogue.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/data_files.h"
#include "foundation/file_patterns.h"
#include "foundation/typed_number.h"
#include "image/gatan_cl.h"
#include "mainwindow/form1.h"
#include "mainwindow/quest_form.h"
#include "platform/ui/application.h"

Tim_mask* im_mask = nullptr;

namespace {

void warn(const std::string& text) { Application.message_box(text, "guarda", ui::mbOk); }

}  // namespace

Tim_mask::Tim_mask(ui::Component* owner) : ui::Form(owner) {
  SetName("im_mask");
  SetCaption("image catalogue");
  SetBounds(Left(), Top(), 810, 500);
  weight_profile = std::make_unique<profili>();
  weight_profile->add_point(0.0, 1.0);
  weight_profile->add_point(1.0, 1.0);
  build_controls();
  build_cube_controls();
  MainMenu1 = new ui::MainMenu(this);
  MainMenu1->SetName("MainMenu1");
  MainMenu1->add_rows(menu_rows());
  SetMenu(MainMenu1);
  set_3d_state(false);
  // Entries that carry no command are shown greyed.
  for (const char* name : {"tiltedgauss1", "Byxcorr1", "wienfilter1", "preload1", "loadsumdet1", "loadvsdet1"})
    if (ui::MenuItem* m = MainMenu1->find_item(name)) m->SetEnabled(false);
  OnClose = ui::bind(this, &Tim_mask::FormClose);
  refresh_list();
}

Tim_mask::~Tim_mask() = default;

void Tim_mask::build_controls() {
  im_lista = ui::make<ui::ListBox>(this, this, "im_lista", 8, 8, 240, 370);
  im_lista->SetMultiSelect(true);
  Button3 = ui::make<ui::Button>(this, this, "Button3", 8, 384, 76, 25);
  Button3->SetCaption("refresh");
  Button9 = ui::make<ui::Button>(this, this, "Button9", 90, 384, 76, 25);
  Button9->SetCaption("delete all");
  Button1 = ui::make<ui::Button>(this, this, "Button1", 172, 384, 76, 25);
  Button1->SetCaption("select all");
  BitBtn1 = ui::make<ui::BitBtn>(this, this, "BitBtn1", 8, 414, 76, 25);
  BitBtn1->SetCaption("make 3D");
  CheckBox1 = ui::make<ui::CheckBox>(this, this, "CheckBox1", 90, 418, 80, 17);
  CheckBox1->SetCaption("verbose");
  // These carry no command: shown greyed.
  for (ui::Control* c : std::initializer_list<ui::Control*>{Button1, BitBtn1, CheckBox1}) c->SetEnabled(false);

  serie_box = ui::make<ui::GroupBox>(this, this, "serie_box", 258, 8, 254, 170);
  serie_box->SetCaption("serie");
  Button4 = ui::make<ui::Button>(this, serie_box, "Button4", 8, 20, 114, 25);
  Button4->SetCaption("get_standard");
  Button2 = ui::make<ui::Button>(this, serie_box, "Button2", 130, 20, 114, 25);
  Button2->SetCaption("open serie");
  Button6 = ui::make<ui::Button>(this, serie_box, "Button6", 8, 50, 114, 25);
  Button6->SetCaption("set_standard");
  Button5 = ui::make<ui::Button>(this, serie_box, "Button5", 130, 50, 114, 25);
  Button5->SetCaption("seve serie");
  gen_name = ui::make<ui::MaskEdit>(this, serie_box, "gen_name", 8, 82, 236, 21);
  gen_name->SetText(".dm3");
  inc_label = ui::make<ui::Label>(this, serie_box, "inc_label", 8, 112, 60, 17);
  inc_label->SetCaption("increment");
  inc_set = ui::make<ui::MaskEdit>(this, serie_box, "inc_set", 72, 110, 50, 21);
  inc_set->SetText("1");
  DM = ui::make<ui::CheckBox>(this, serie_box, "DM", 8, 140, 60, 17);
  DM->SetCaption("dm3");
  jp = ui::make<ui::CheckBox>(this, serie_box, "jp", 72, 140, 60, 17);
  jp->SetCaption("jpg");

  Image2 = ui::make<ui::Image>(this, this, "Image2", 258, 190, 100, 100);
  TrackBar1 = ui::make<ui::TrackBar>(this, this, "TrackBar1", 258, 300, 150, 25);
  TrackBar1->SetVisible(false);

  Openimserie = new ui::OpenDialog(this);
  Openimserie->SetName("Openimserie");
  Openimserie->SetOptions(Openimserie->Options() | ui::ofAllowMultiSelect);
  save_std = new ui::SaveDialog(this);
  save_std->SetName("save_std");
  save_std->SetFileName("im_1.tif");
  save_std->SetTitle("Save");
  Save_bin = new ui::SaveDialog(this);
  Save_bin->SetName("Save_bin");
  Open3D = new ui::OpenDialog(this);
  Open3D->SetName("Open3D");

  Button3->OnClick = ui::bind(this, &Tim_mask::Button3Click);
  Button9->OnClick = ui::bind(this, &Tim_mask::Button9Click);
  im_lista->OnClick = ui::bind(this, &Tim_mask::im_listaClick);
  Button4->OnClick = ui::bind(this, &Tim_mask::Button4Click);
  Button2->OnClick = ui::bind(this, &Tim_mask::Button2Click);
  Button6->OnClick = ui::bind(this, &Tim_mask::Button6Click);
  Button5->OnClick = ui::bind(this, &Tim_mask::Button5Click);
}

std::vector<ui::MenuRow> Tim_mask::menu_rows() {
  std::vector<ui::MenuRow> rows = {
      {"Edit1", "Edit", {}, {{"Delete1", "Delete", ui::bind(this, &Tim_mask::Delete1Click)}}}};
  for (auto part : {image_menu_rows(), special_menu_rows(), union_menu_rows(), stack_menu_rows(), cube_menu_rows()})
    for (auto& row : part) rows.push_back(row);
  return rows;
}

void Tim_mask::refresh_list() {
  im_lista->Items().Clear();
  gestore& archive = Form1->archive;
  for (int i = 1; i < archive.count(); i++) im_lista->Items().Add(archive.shown_name(i));
}

std::vector<int> Tim_mask::selected_items() const {
  std::vector<int> items;
  for (int i = 0; i < im_lista->Count(); i++)
    if (im_lista->Selected(i)) items.push_back(i);
  return items;
}

void Tim_mask::FormClose(ui::Component* Sender, ui::CloseAction& Action) {
  (void)Sender;
  (void)Action;  // hidden, kept by the application object
  Form1->closed_catalogue = 1;
}

// refresh
void Tim_mask::Button3Click(ui::Component* Sender) {
  (void)Sender;
  refresh_list();
}

// delete all: only the archive's hidden image stays.
void Tim_mask::Button9Click(ui::Component* Sender) {
  (void)Sender;
  Form1->archive.clear_list();
  Form1->off_set->SetText("0");
  refresh_list();
}

// Edit > Delete: from the last selected item to the first, so the items still to go keep their
// archive indices. The archive counts the number it is given from the first visible thumbnail.
void Tim_mask::Delete1Click(ui::Component* Sender) {
  (void)Sender;
  gestore& archive = Form1->archive;
  const std::vector<int> items = selected_items();
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    archive.delete_image(*it + 1 - archive.get_first_visible(), 1);
  // The strip may now start past the end of the shortened list.
  if (archive.get_first_visible() > archive.count() - 2)
    Form1->off_set->SetText(std::to_string(archive.set_first_visible(std::max(0, archive.count() - 2), 0)));
  archive.draw_thumbnails(1);
  refresh_list();
}

// A click on the list: the strip starts with the first selected item's image.
void Tim_mask::im_listaClick(ui::Component* Sender) {
  (void)Sender;
  const std::vector<int> items = selected_items();
  if (items.empty()) return;
  gestore& archive = Form1->archive;
  const int first = archive.set_first_visible(items.front(), 0);
  Form1->off_set->SetText(std::to_string(first));
  archive.draw_thumbnails(1);
  archive.place_markers();
}

// get_standard: the first chosen file is the standard; every position where a further chosen name
// differs from it becomes '*' in the name pattern.
void Tim_mask::Button4Click(ui::Component* Sender) {
  (void)Sender;
  Openimserie->SetDefaultExt(".tif");
  if (!Openimserie->Execute()) return;
  std::vector<std::string> names = Openimserie->Files();
  if (names.empty()) names.push_back(Openimserie->FileName());
  standard_name = names.front();
  if (names.size() < 2) return;
  std::vector<char> pattern(standard_name.begin(), standard_name.end());
  pattern.push_back('\0');
  for (size_t k = 1; k < names.size(); k++) mark_differences(pattern.data(), names[k].c_str(), '*');
  gen_name->SetText(pattern.data());
}

bool Tim_mask::read_increment(long& increment) {
  return take_number(inc_set->Text(), integer_field("increment", 1, INT_MAX), increment);
}

// open serie: from the standard's number step down while the lower files exist, then read upwards
// while the files exist.
void Tim_mask::Button2Click(ui::Component* Sender) {
  (void)Sender;
  const std::string pattern = gen_name->Text();
  const std::string kind = file_ending(pattern);
  long increment = 0;
  if (!read_increment(increment)) return;
  if (pattern.find('*') == std::string::npos) {
    warn("the name pattern needs a '*' where the number goes (get_standard makes one)");
    return;
  }
  const bool t32 = ending_is(kind, ".tif");
  if (!t32 && !ending_is(kind, ".dm3") && !ending_is(kind, ".dat")) {
    warn("open serie reads .tif and .TIF (T32), .dm3 and .dat files");
    return;
  }
  auto name_for = [&pattern](long n) { return fill_number_pattern(pattern, n, '*'); };

  long number = number_from_marked(pattern.c_str(), standard_name.c_str(), '*');
  while (number - increment >= LONG_MIN / 2 && check_file(name_for(number - increment).c_str(), 0))
    number -= increment;

  int dim_x = 1024, dim_y = 1024, offset = 0, bits = 8, swap = 0;
  if (ending_is(kind, ".dat")) {
    quest_form = new Tquest_form(&::Application);
    quest_form->question1->SetCaption("dim x");
    quest_form->question2->SetCaption("dim y");
    quest_form->question3->SetCaption("offset");
    quest_form->question4->SetCaption("n byte");
    quest_form->answer1->SetText("1024");
    quest_form->answer2->SetText("1024");
    quest_form->answer3->SetText("0");
    quest_form->answer4->SetText("1");
    for (ui::Control* c : std::initializer_list<ui::Control*>{quest_form->question3, quest_form->question4,
                                                               quest_form->answer3, quest_form->answer4})
      c->Show();
    quest_form->show_check(0, "16 bits");
    quest_form->show_check(1, "swap bits");
    quest_form->show_check(2, "ascii");
    quest_form->show_check(3, "real");
    int states[5] = {1, Form1->options().swapbitin ? 1 : 0, 0, 0, 0};
    quest_form->set_checks(states);
    if (quest_form->ShowModal() != ui::mrOk) return;
    // Pixels of 8 or 16 bits (n byte 1 or 2) on a grid of at most 65536 on a side.
    long v[4];
    const ui::MaskEdit* fields[4] = {quest_form->answer1, quest_form->answer2, quest_form->answer3,
                                     quest_form->answer4};
    const number_field kinds[4] = {integer_field("dim x", 1, 65536), integer_field("dim y", 1, 65536),
                                   integer_field("offset", 0, INT_MAX), integer_field("n byte", 1, 2)};
    for (int k = 0; k < 4; k++)
      if (!take_number(fields[k]->Text(), kinds[k], v[k])) return;
    quest_form->get_checks(states);
    dim_x = static_cast<int>(v[0]);
    dim_y = static_cast<int>(v[1]);
    offset = static_cast<int>(v[2]);
    bits = 8 * static_cast<int>(v[3]);
    swap = states[1] == 1 ? 1 : 0;
  }

  gestore& archive = Form1->archive;
  const long first = number;
  bool found = false;
  for (; number <= LONG_MAX - increment; number += increment) {
    const std::string name = name_for(number);
    if (!check_file(name.c_str(), 0)) break;
    found = true;
    // A file that fails to read has shown its reader's message; it adds nothing and the series goes on.
    if (t32) {
      immagini image;
      if (image.read_t32(name.c_str()) == 0) archive.add_image(image);
    } else if (ending_is(kind, ".dm3")) {
      Form1->dm_file = new gatan_cl();
      if (Form1->dm_file->read_image(name.c_str(), Form1->options().BITSH_dm3) == 0) archive.add_image(*Form1->dm_file);
      delete Form1->dm_file;
      Form1->dm_file = nullptr;
    } else {
      immagini image;
      if (image.read_raw_int(name.c_str(), dim_x, dim_y, offset, bits, swap) == 0) archive.add_image(image);
    }
  }
  if (!found) {
    warn("open serie: no file " + name_for(first) + " (the pattern " + pattern + " with the number " +
         std::to_string(first) + "): nothing opened");
    return;
  }
  refresh_list();
}

// set_standard: the last '1' of the chosen name (at position 2 or later) becomes the '*' of the pattern.
void Tim_mask::Button6Click(ui::Component* Sender) {
  (void)Sender;
  save_std->SetDefaultExt(".tif");
  if (!save_std->Execute()) return;
  std::string name = save_std->FileName();
  const size_t at = name.rfind('1');
  if (at == std::string::npos || at < 2) return;
  name[at] = '*';
  gen_name->SetText(name);
}

// seve serie: the selected images, numbered 1, 1 + increment, ..., as JPEG, DM3 or T32 files. The
// numbers fill the pattern's '*' run as open serie reads it: "jm_**.tif" gives jm_01.tif.
void Tim_mask::Button5Click(ui::Component* Sender) {
  (void)Sender;
  long increment = 0;
  if (!read_increment(increment)) return;
  const std::string pattern = gen_name->Text();
  const std::vector<int> items = selected_items();
  if (items.size() > 1 && pattern.find('*') == std::string::npos) {
    warn("the name pattern needs a '*' where the number goes: every image would overwrite the last");
    return;
  }
  gestore& archive = Form1->archive;
  long number = 1;
  for (int item : items) {
    if (item + 1 >= archive.count()) break;  // the list is older than the archive
    immagini& image = archive.get_image(item + 1);
    const std::string name = fill_number_pattern(pattern, number, '*');
    if (jp->Checked()) {
      image.render_preview();
      image.save_jpeg(name.c_str());
    } else if (DM->Checked()) {
      auto writer = std::make_unique<gatan_cl>();
      copy_immagini(*writer, image);
      if (writer->write_dm3(name.c_str()) == -10)
        Application.message_box("failure: TEMPLATE file temp.dm3 not found!!", "guarda", ui::mbOk);
    } else {
      image.write_t32(name.c_str());
    }
    number += increment;
  }
}
