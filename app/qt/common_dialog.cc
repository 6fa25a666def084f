/*
 * Carries a chooser's settings to a presenter and keeps the path it returns. Show gathers them
 * into a Request, with filter and suffix converted to the toolkit's form, and hands it to
 * presenter_, which is ShowFileDialog unless replaced. file_name_ serves both ways: it is the name
 * the dialog starts with and afterwards the result.
 */
#include "app/qt/common_dialog.h"

#include <QDir>
#include <QFileDialog>

namespace velmora::app {

CommonDialog::CommonDialog(QWidget* owner) : owner_(owner), presenter_(ShowFileDialog) {}

QStringList CommonDialog::ToNameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  // A last part without a partner is dropped: "A|*.x|B" gives only "A (*.x)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    // The toolkit reads the patterns from the last parentheses and, with the details hidden,
    // shows the description alone.
    filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

void CommonDialog::Show(Kind kind) {
  Request request;
  request.kind = kind;
  request.title = title_;
  request.default_suffix =
      default_ext_.startsWith(QLatin1Char('.')) ? default_ext_.mid(1) : default_ext_;
  request.name_filters = ToNameFilters(filter_);
  request.file_name = file_name_;
  request.folder = folder_;
  // A cancel replaces the starting name with the empty text, so a caller that wants one must set
  // it again before the next show.
  file_name_ = presenter_(owner_, request);
}

QString ShowFileDialog(QWidget* owner, const CommonDialog::Request& request) {
  QFileDialog dialog(owner, request.title);
  const bool open = request.kind == CommonDialog::Kind::kOpen;
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // The start command replaces an old target without asking, so the dialog does not ask either.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !open);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setDefaultSuffix(request.default_suffix);
  dialog.setNameFilters(request.name_filters);
  if (!request.name_filters.isEmpty()) dialog.selectNameFilter(request.name_filters.first());
  if (!request.folder.isEmpty()) dialog.setDirectory(request.folder);
  // Comes after setDirectory, because selecting an absolute path moves the dialog to that path's
  // own folder.
  dialog.selectFile(request.file_name);
  if (dialog.exec() != QDialog::Accepted) return QString();
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.first());
}

}  // namespace velmora::app
