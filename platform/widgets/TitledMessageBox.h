#pragma once
// A message box at least as wide as its title needs under a window manager. Qt sizes its
// box to the text alone, so a short message under a longer title (the error box's "'tempo'
// のﾃﾞｰﾀ型が不正です" under "Cadentix for Windows") had its title cut off in the frame.

#include <QMessageBox>

class TTitledMessageBox : public QMessageBox {
public:
    TTitledMessageBox(Icon AIcon, const QString& Title, const QString& Text, StandardButtons Buttons,
        QWidget* Parent = nullptr);

    // The width of a box whose frame shows Title whole: the title in a bold face (as window
    // managers draw it) beside the frame's icon and buttons.
    int TitleWidth() const;
};
