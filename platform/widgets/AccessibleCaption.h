#pragma once
// What a screen reader is told of a caption: the text without its accelerator marks ("&&"
// stands for one "&"), with a space where the caption breaks its line.

#include <QString>

QString AccessibleCaption(const QString& Caption);

// Gives the controls that Qt's own accessibility does not describe well interfaces of their
// own (the sliders, whose position a form may give as words; the bevels, which are only
// separators). Once, by the application.
void InstallAccessibleControls();
