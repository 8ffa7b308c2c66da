// Saves one file as the editor does, in a process of its own, so a test can
// run the save with system calls made to fail (FailingCalls.cpp): opens the
// file named first, replaces its text with the bytes of the second, and saves
// it. Prints the message of a failed save and ends with 1; 0 when saved.

#include "document/Document.h"
#include "platform/Editor.h"
#include "platform/ErrorReport.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QFile source(QFile::decodeName(argv[2]));
    if (!source.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray text = source.readAll();
    const QString path = QFile::decodeName(argv[1]);
    try {
        Document document(QStringLiteral("Untitled1"));
        document.load(path);
        document.editor()->replaceAllText(std::string_view(text.constData(), size_t(text.size())));
        document.writeFile(path);
    } catch (const AppError &error) {
        std::fputs(error.message().toUtf8().constData(), stdout);
        return 1;
    }
    return 0;
}
