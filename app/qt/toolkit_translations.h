// The toolkit's own texts in simplified Chinese: the buttons of message boxes, the file
// dialogs, the text boxes' context menus. The program is Chinese whatever the user's locale.
#pragma once

class QCoreApplication;

namespace velmora::app {

// Loads the toolkit's Chinese catalogue from its translations folder, or from a translations
// folder beside the program, and installs it. False when neither has it: the toolkit's texts
// then stay English, and nothing else changes.
bool InstallToolkitTranslations(QCoreApplication& application);

}  // namespace velmora::app
