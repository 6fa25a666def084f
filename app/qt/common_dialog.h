// The window's file dialog component: the settings a chooser gives before a show (the four of
// the design and the folder the dialog opens in), and the open and save dialogs. A cancel leaves
// FileName empty and is no failure. The dialog itself is a replaceable presenter, so that tests
// answer it without showing a real one.
#pragma once

#include <functional>
#include <utility>

#include <QString>
#include <QStringList>

class QWidget;

namespace velmora::app {

class CommonDialog {
 public:
  enum class Kind { kOpen, kSave };

  // Everything a presenter needs to show one dialog.
  struct Request {
    Kind kind;
    QString title;
    QString default_suffix;    // without its dot, as the toolkit wants it
    QStringList name_filters;  // the toolkit's form, the first one selected
    QString file_name;         // the name the dialog starts with
    QString folder;            // the folder it opens in; empty: the toolkit's choice
  };
  // Shows the dialog modally and returns the chosen path, or the empty text on a cancel.
  using Presenter = std::function<QString(QWidget* owner, const Request& request)>;

  explicit CommonDialog(QWidget* owner);

  void SetDefaultExt(const QString& ext) { default_ext_ = ext; }
  // Descriptions and patterns, alternating, separated by vertical bars.
  void SetFilter(const QString& filter) { filter_ = filter; }
  void SetDialogTitle(const QString& title) { title_ = title; }
  void SetFileName(const QString& name) { file_name_ = name; }
  void SetInitialFolder(const QString& folder) { folder_ = folder; }
  const QString& FileName() const { return file_name_; }

  void ShowOpen() { Show(Kind::kOpen); }
  void ShowSave() { Show(Kind::kSave); }

  void SetPresenter(Presenter presenter) { presenter_ = std::move(presenter); }

  // "desc|pattern|desc|pattern" to the toolkit's "desc (patterns)" list. Patterns separated
  // by ';' become space-separated, and "*.*" matches every file, with or without a dot.
  static QStringList ToNameFilters(const QString& filter);

 private:
  void Show(Kind kind);

  QWidget* owner_;
  QString default_ext_;
  QString filter_;
  QString title_;
  QString file_name_;
  QString folder_;
  Presenter presenter_;
};

// The real dialogs of the toolkit.
QString ShowFileDialog(QWidget* owner, const CommonDialog::Request& request);

}  // namespace velmora::app
