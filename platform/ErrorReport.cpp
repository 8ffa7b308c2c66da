/*
 * Turns an exception thrown by a command into a line on standard error and a message box.
 * runCommand catches it, has the detail logged, then shows the message, so the line is written
 * before the box opens.
 */
#include "ErrorReport.h"

#include "NativePath.h"
#include "UiServices.h"

#include <QCoreApplication>
#include <cstdio>
#include <new>

// The base class holds the message as UTF-8, so what() must be read back with QString::fromUtf8.
AppError::AppError(const QString &message) : std::runtime_error(message.toStdString()) {}

AppError::AppError(const QString &message, const QString &operation, const QString &path,
                   const QString &reason)
    : std::runtime_error(message.toStdString()), m_operation(operation), m_path(path),
      m_reason(reason)
{
}

void logErrorDetail(const std::exception &error)
{
    const auto *appError = dynamic_cast<const AppError *>(&error);
    // The cast gives null for other exception types; an AppError made from a message alone has an
    // empty operation.
    if (!appError || appError->operation().isEmpty())
        return;
    QString line = QCoreApplication::applicationName() + QStringLiteral(": cannot ") +
                   appError->operation() + ' ' + appError->path();
    if (!appError->reason().isEmpty())
        line += QStringLiteral(": ") + appError->reason();
    line += '\n';
    // The path goes out as its own bytes, for the journal to show the very name.
    const QByteArray bytes = nativePath(line);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString withFullStop(const QString &message)
{
    if (message.endsWith('.'))
        return message;
    return message + '.';
}

void showErrorReport(QWidget *parent, const QString &message)
{
    uiServices().messageBox(parent, withFullStop(message), QCoreApplication::applicationName(),
                            UiServices::Ok, UiServices::Stop);
}

void runCommand(QWidget *parent, const std::function<void()> &command)
{
    // std::bad_alloc derives from std::exception, so its handler must come first, or the box would
    // show the library's what() text.
    try {
        command();
    } catch (const std::bad_alloc &) {
        showErrorReport(parent, QStringLiteral("Out of memory"));
    } catch (const std::exception &error) {
        logErrorDetail(error);
        showErrorReport(parent, QString::fromUtf8(error.what()));
    }
}
