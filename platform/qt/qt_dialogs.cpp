// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes, file dialogs and the colour dialog shown with Qt's own dialogs,
// and the system clipboard reached through Qt.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>

#include <filesystem>

#include "platform/qt/qt_internal.h"
#include "platform/ui/file_filters.h"
#include "platform/ui/clipboard.h"

namespace qtbackend {

namespace {

QWidget* dialog_parent() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  return QApplication::activeWindow();
}

// Runs a file dialog for an open or save dialog of ours; on acceptance stores the choice.
bool run_file_dialog(ui::OpenDialog& dialog, bool saving) {
  QFileDialog fd(dialog_parent());
  fd.setOption(QFileDialog::DontUseNativeDialog);
  fd.setWindowTitle(qstr(dialog.Title().empty() ? (saving ? "Save As" : "Open") : dialog.Title()));
  fd.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (saving)
    fd.setFileMode(QFileDialog::AnyFile);
  else if (dialog.has_option(ui::ofAllowMultiSelect))
    fd.setFileMode(QFileDialog::ExistingFiles);
  else
    fd.setFileMode(dialog.has_option(ui::ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (saving && !dialog.has_option(ui::ofOverwritePrompt)) fd.setOption(QFileDialog::DontConfirmOverwrite);
  // Qt adds the extension before it asks about overwriting, so the question names the real file.
  // When saving it is the chosen filter's extension when that names one, else the default
  // extension, and it follows the user's choice of filter. An open dialog takes existing names as
  // they are, whatever their extension.
  auto suffix_for = [&dialog, saving](int filter_index) {
    std::string ext = saving ? ui::filter_extension(dialog.Filter(), filter_index) : std::string();
    if (ext.empty()) ext = dialog.DefaultExt();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    return ext;
  };
  fd.setDefaultSuffix(qstr(suffix_for(dialog.FilterIndex())));

  const QStringList filters = name_filters(dialog.Filter());
  if (!filters.isEmpty()) {
    fd.setNameFilters(filters);
    const int index = dialog.FilterIndex() - 1;
    if (index >= 0 && index < filters.size()) fd.selectNameFilter(filters[index]);
    QObject::connect(&fd, &QFileDialog::filterSelected, &fd, [&fd, &filters, suffix_for](const QString& chosen) {
      fd.setDefaultSuffix(qstr(suffix_for(static_cast<int>(filters.indexOf(chosen)) + 1)));
    });
  }

  namespace fs = std::filesystem;
  const std::string name = dialog.FileName();
  fs::path proposed(name);
  std::error_code ec;
  // Without a start folder of its own a dialog opens where the last one of this run was left, the
  // first one in the working folder: never where Qt's own settings remember a dialog of an earlier
  // run (or of another program) was left.
  static std::string last_folder;
  if (!dialog.InitialDir().empty() && fs::is_directory(dialog.InitialDir(), ec))
    fd.setDirectory(qstr(dialog.InitialDir()));
  else if (proposed.has_parent_path() && fs::is_directory(proposed.parent_path(), ec))
    fd.setDirectory(qstr(proposed.parent_path().string()));
  else if (!last_folder.empty() && fs::is_directory(last_folder, ec))
    fd.setDirectory(qstr(last_folder));
  else
    fd.setDirectory(qstr(fs::current_path(ec).string()));
  if (!name.empty()) fd.selectFile(qstr(proposed.filename().string()));

  if (fd.exec() != QDialog::Accepted) return false;
  std::vector<std::string> files;
  for (const QString& f : fd.selectedFiles()) files.push_back(utf8(f));
  if (files.empty()) return false;
  last_folder = utf8(fd.directory().absolutePath());
  const int chosen_filter = static_cast<int>(filters.indexOf(fd.selectedNameFilter()));
  if (chosen_filter >= 0) dialog.SetFilterIndex(chosen_filter + 1);
  dialog.accept(files);
  return true;
}

class QtClipboard : public ui::ClipboardHook {
 public:
  void put_text(const std::string& text) override { QGuiApplication::clipboard()->setText(qstr(text)); }

  std::optional<std::string> get_text() override {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    return utf8(data->text());
  }

  void put_bitmap(const gfx::Bitmap& bitmap) override { QGuiApplication::clipboard()->setImage(to_qimage(bitmap)); }

  std::optional<gfx::Bitmap> get_bitmap() override {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage()) return std::nullopt;
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) return std::nullopt;
    return from_qimage(image);
  }

  void put_data(const std::string& mime, const std::string& bytes) override {
    auto* data = new QMimeData;
    data->setData(qstr(mime), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // SVG is text as well: programs that take only text still get the drawing.
    if (mime == "image/svg+xml") data->setText(qstr(bytes));
    QGuiApplication::clipboard()->setMimeData(data);
  }

  std::optional<std::string> get_data(const std::string& mime) override {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(qstr(mime))) return std::nullopt;
    return data->data(qstr(mime)).toStdString();
  }
};

}  // namespace

int QtBackend::message_box(const std::string& text, const std::string& caption, int buttons) {
  build_pending();
  QMessageBox box(dialog_parent());
  box.setWindowTitle(qstr(caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(qstr(text));
  QMessageBox::StandardButtons set;
  QMessageBox::StandardButton escape;
  switch (buttons) {
    case ui::mbOkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; escape = QMessageBox::Cancel; break;
    case ui::mbYesNo: set = QMessageBox::Yes | QMessageBox::No; escape = QMessageBox::No; break;
    case ui::mbYesNoCancel:
      set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      escape = QMessageBox::Cancel;
      break;
    default: set = QMessageBox::Ok; escape = QMessageBox::Ok; break;
  }
  box.setStandardButtons(set);
  box.setEscapeButton(escape);
  ++dispatch_depth;
  const int pressed = box.exec();
  --dispatch_depth;
  switch (pressed) {
    case QMessageBox::Ok: return ui::mrOk;
    case QMessageBox::Cancel: return ui::mrCancel;
    case QMessageBox::Yes: return ui::mrYes;
    case QMessageBox::No: return ui::mrNo;
    default:
      // Closed some other way: the escape answer.
      return escape == QMessageBox::Ok ? ui::mrOk : escape == QMessageBox::No ? ui::mrNo : ui::mrCancel;
  }
}

bool QtBackend::open_dialog(ui::OpenDialog& dialog) {
  ++dispatch_depth;
  const bool ok = run_file_dialog(dialog, false);
  --dispatch_depth;
  return ok;
}

bool QtBackend::save_dialog(ui::SaveDialog& dialog) {
  ++dispatch_depth;
  const bool ok = run_file_dialog(dialog, true);
  --dispatch_depth;
  return ok;
}

bool QtBackend::color_dialog(ui::ColorDialog& dialog) {
  QColorDialog cd(to_qcolor(dialog.Color()), dialog_parent());
  cd.setOption(QColorDialog::DontUseNativeDialog);
  ++dispatch_depth;
  const int result = cd.exec();
  --dispatch_depth;
  if (result != QDialog::Accepted) return false;
  dialog.SetColor(from_qcolor(cd.selectedColor()));
  return true;
}

void install_clipboard() {
  // Kept to the end of the process: the clipboard may be used during static destruction.
  static auto* hook = new QtClipboard;
  ui::clipboard().set_hook(hook);
}

}  // namespace qtbackend
