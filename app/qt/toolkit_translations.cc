#include "app/qt/toolkit_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace velmora::app {

namespace {

// The catalogue of the toolkit's base module, simplified Chinese.
constexpr char kCatalogue[] = "qtbase_zh_CN";
// Where a program that ships its toolkit keeps the catalogues, beside itself.
constexpr char kShippedFolder[] = "translations";

}  // namespace

bool InstallToolkitTranslations(QCoreApplication& application) {
  auto* translator = new QTranslator(&application);
  const QString catalogue = QString::fromLatin1(kCatalogue);
  const bool loaded =
      translator->load(catalogue, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      translator->load(catalogue, QDir(QCoreApplication::applicationDirPath())
                                      .filePath(QString::fromLatin1(kShippedFolder)));
  if (!loaded || !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

}  // namespace velmora::app
