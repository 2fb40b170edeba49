#include "Application.h"

#include "AccessibleCaption.h"
#include "Exception.h"
#include "Form.h"
#include "PlatformStyle.h"
#include "TitledMessageBox.h"

#include <QSessionManager>

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), TComponent(nullptr), FErrorBox(&TApplication::ShowErrorBox)
{
    Application = this;
    setStyle(new TPlatformStyle);
    InstallAccessibleControls();
    // Log-off and shut-down ask the main form, like a close request does.
    connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& Manager) {
        if (FMainForm && !FMainForm->CloseQuery())
            Manager.cancel();
    });
}

TApplication::~TApplication()
{
    Application = nullptr;
}

int TApplication::Run()
{
    if (FMainForm)
        FMainForm->Show();
    return exec();
}

void TApplication::ShowException(const Exception& E)
{
    FErrorBox(FTitle, QString::fromUtf8(E.what()));
}

void TApplication::SetErrorBox(TErrorBox Box)
{
    FErrorBox = Box ? std::move(Box) : TErrorBox(&TApplication::ShowErrorBox);
}

bool TApplication::notify(QObject* Receiver, QEvent* Event)
{
    // Handlers catch platform errors themselves (EventGuard); this is the last stop for
    // one raised from code that Qt called without going through a handler.
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const Exception& E) {
        ShowException(E);
        return false;
    }
}

void TApplication::ShowErrorBox(const QString& Caption, const QString& Text)
{
    TTitledMessageBox(QMessageBox::Critical, Caption, Text, QMessageBox::Ok, activeWindow()).exec();
}
