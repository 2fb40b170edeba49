/*
 * Execute packs the dialog's fields into a request, passes it to the installed chooser or, when
 * none is set, to DesktopChooser, and writes FileName only when a file comes back, so a cancel
 * keeps the earlier choice.
 */
#include "OpenDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

namespace {

std::optional<QString> DesktopChooser(const TFileRequest& Request)
{
    // A start path naming a file opens its folder with that file chosen.
    const QString start = Request.FileName.isEmpty() ? Request.Directory : Request.FileName;
    const QString chosen = QFileDialog::getOpenFileName(Request.Parent, QString(), start);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

TFileChooser& Chooser()
{
    // Starts empty, which Execute takes as the desktop's chooser; being built on first use, it can
    // be set even during static initialisation.
    static TFileChooser chooser;
    return chooser;
}

} // namespace

void SetFileChooser(TFileChooser Value)
{
    Chooser() = std::move(Value);
}

bool TOpenDialog::Execute()
{
    TFileRequest request;
    request.Parent = QApplication::activeWindow();
    request.FileName = FileName;
    request.Directory = FileName.isEmpty() ? InitialDir : QFileInfo(FileName).absolutePath();
    const std::optional<QString> chosen = Chooser() ? Chooser()(request) : DesktopChooser(request);
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}
