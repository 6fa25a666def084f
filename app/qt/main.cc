// velmora: the program is its one window, shown idle and centred; closing it ends the program.
#include <QApplication>

#include "app/qt/event_dispatcher.h"
#include "app/qt/ipmain.h"
#include "app/qt/toolkit_translations.h"

int main(int argc, char** argv) {
  velmora::app::UsePlainEventDispatcher();
  QApplication application(argc, argv);
  velmora::app::InstallToolkitTranslations(application);
  velmora::app::IPMain window;
  window.CenterOnScreen();
  window.show();
  // Once shown the frame is known: centre the whole window, frame and all.
  window.CenterOnScreen();
  return QApplication::exec();
}
