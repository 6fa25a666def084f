// A command button drawn in the graphical style, the one in which a button shows its own
// background colour: a flat face in that colour, a raised bevel (sunken while pressed), a
// dotted focus rectangle and its caption, greyed when disabled. Drawn by itself so that the
// colour holds under every platform style. Enter presses it when it has the focus, as Space
// does, although it is never the window's default button.
#pragma once

#include <QColor>
#include <QPushButton>

namespace velmora::app {

class ColourButton : public QPushButton {
 public:
  ColourButton(const QString& caption, const QColor& face, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QColor face_;
};

}  // namespace velmora::app
