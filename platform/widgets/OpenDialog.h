#pragma once
// The open-file dialog: Execute asks the user for a file, starting at the previous choice
// (FileName) when there is one, otherwise in InitialDir. All files are listed. The desktop's
// own file chooser is used where it has one. Choosing never changes the process's current
// directory, where relative sound names are looked for first. Tests put a chooser of their
// own in place with SetFileChooser. GUI thread only.

#include "Component.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What Execute asks of the chooser: a window to stand over, the folder to start in, and the
// file to start at (empty for none). It gives the chosen file's full path, or nothing when
// the user cancelled.
struct TFileRequest {
    QWidget* Parent = nullptr;
    QString Directory;
    QString FileName;
};
using TFileChooser = std::function<std::optional<QString>(const TFileRequest& Request)>;

// Replaces the chooser every open dialog uses; an empty one goes back to the desktop's.
void SetFileChooser(TFileChooser Chooser);

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

    // True when the user chose a file, which FileName then holds as a full path.
    bool Execute();

    QString FileName;
    QString InitialDir;
};
