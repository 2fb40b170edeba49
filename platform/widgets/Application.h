#pragma once
// The application object: its title, its main form, the message loop, and the standard
// error box in which a platform error that reached it is shown before the program goes on.

#include "Component.h"

#include <QApplication>
#include <QString>

#include <functional>

class Exception;
class TForm;

class TApplication : public QApplication, public TComponent {
    Q_OBJECT
public:
    // Shows Text in a modal box captioned Caption. Tests put a recorder in its place.
    using TErrorBox = std::function<void(const QString& Caption, const QString& Text)>;

    TApplication(int& argc, char** argv);
    ~TApplication() override;

    QString Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }

    TForm* MainForm() const { return FMainForm; }

    // Creates a form owned by the application; the first one created is the main form.
    template <class TFormClass, class... TArgs>
    void CreateForm(TFormClass*& Reference, TArgs&&... Args)
    {
        Reference = new TFormClass(this, std::forward<TArgs>(Args)...);
        if (!FMainForm)
            FMainForm = Reference;
    }

    // Shows the main form and runs the message loop until the main form has closed.
    int Run();

    void ShowException(const Exception& E);
    void SetErrorBox(TErrorBox Box);

protected:
    bool notify(QObject* Receiver, QEvent* Event) override;

private:
    static void ShowErrorBox(const QString& Caption, const QString& Text);

    QString FTitle;
    TForm* FMainForm = nullptr;
    TErrorBox FErrorBox;
};

// The one application object, set while it exists.
extern TApplication* Application;
