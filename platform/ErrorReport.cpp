#include "ErrorReport.h"

#include "UiServices.h"

#include <QCoreApplication>
#include <new>

AppError::AppError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString WithFullStop(const QString &message)
{
    if (message.endsWith('.'))
        return message;
    return message + '.';
}

void ShowErrorReport(QWidget *parent, const QString &message)
{
    uiServices().messageBox(parent, WithFullStop(message), QCoreApplication::applicationName(),
                            UiServices::Ok, UiServices::Stop);
}

void RunCommand(QWidget *parent, const std::function<void()> &command)
{
    try {
        command();
    } catch (const std::bad_alloc &) {
        ShowErrorReport(parent, QStringLiteral("Out of memory"));
    } catch (const std::exception &error) {
        ShowErrorReport(parent, QString::fromUtf8(error.what()));
    }
}
