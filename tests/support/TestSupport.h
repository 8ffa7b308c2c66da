#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include "shared/AppInfo.h"

namespace vntest {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR at folders
// of a fresh temporary directory, so no test touches the user's own settings,
// associations or running copy; selects the offscreen platform unless a
// display was chosen explicitly.
class IsolatedEnvironment
{
public:
    IsolatedEnvironment();
    QString root() const { return m_dir.path(); }
    QString configHome() const { return root() + "/config"; }
    QString dataHome() const { return root() + "/data"; }
    QString runtimeDir() const { return root() + "/runtime"; }
    QString home() const { return root() + "/home"; }
    QString stateHome() const { return root() + "/state"; }

private:
    QTemporaryDir m_dir;
};

IsolatedEnvironment &environment();

// A folder only its owner may enter (mode 0700), as the program's private
// folders are, made under the test's temporary root as `name`.
QString privateFolder(const QString &name);

// Writes bytes to a file, creating folders on the way; fails the test on error.
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// What `xdg-mime query default text/plain` answers with these data and
// config folders, as the desktop-neutral tool sees it (no desktop session
// named); empty when xdg-mime is not installed.
QString xdgMimeTextDefault(const QString &dataHome, const QString &configHome);

} // namespace vntest

#define VN_TEST_MAIN(TestObject)                                                                   \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        vntest::environment();                                                                     \
        QApplication app(argc, argv);                                                              \
        QApplication::setApplicationName(AppInfo::ApplicationTitle);                               \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
