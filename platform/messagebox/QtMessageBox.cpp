/*
 * Shows the box through Qt and blocks until the user closes it.
 */
#include "MessageBox.h"
#include "SystemMessageBox.h"
#include "TitledMessageBox.h"

#include <QString>

void ShowSystemMessageBox(const std::string& Text, const std::string& Caption, unsigned Type)
{
    // Only the error bit of Type counts; the button is Ok regardless.
    const QMessageBox::Icon Icon = (Type & mbIconError) ? QMessageBox::Critical : QMessageBox::NoIcon;
    TTitledMessageBox Box(Icon, QString::fromStdString(Caption), QString::fromStdString(Text), QMessageBox::Ok);
    Box.exec();
}
