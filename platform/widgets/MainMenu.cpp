/*
 * Turns the native menu bar off, so Qt lays it out as an ordinary widget.
 */
#include "MainMenu.h"

TMainMenu::TMainMenu(QWidget* Parent) : QMenuBar(Parent), TControl(*this, Parent)
{
    setNativeMenuBar(false);
}
