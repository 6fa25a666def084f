/*
 * Sets QT_NO_GLIB to 1 unless the environment already holds a non-empty value.
 */
#include "app/qt/event_dispatcher.h"

#include <QByteArray>
#include <QtGlobal>

namespace velmora::app {

void UsePlainEventDispatcher() {
  if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", QByteArray("1"));
}

}  // namespace velmora::app
