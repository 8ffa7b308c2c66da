// The watch on the files of open documents, on documents alone: no main
// window, only what the watch's host hands out. Another program's change is
// read through the document, which records the file's new stamp; a document
// saved under a new name has that file watched without being told.

#include "document/Document.h"
#include "platform/Editor.h"
#include "platform/FileStamp.h"
#include "recovery/DocumentSafety.h"
#include "recovery/FileChangeWatch.h"
#include "support/FakeUiServices.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

// Documents in a list, the user always there.
class DocumentList : public FileChangeWatch::Host
{
public:
    int documentCount() const override { return int(documents.size()); }
    Document *document(int index) const override { return documents.at(size_t(index)).get(); }
    void showDocument(int index) override { shown.append(index); }
    bool userIsPresent() const override { return true; }
    QWidget *dialogParent() override { return &parent; }

    std::vector<std::unique_ptr<Document>> documents;
    QList<int> shown;
    QWidget parent;
};

// Rewrites the file in place, as another program would, with a new size so
// the change shows whatever the clock's resolution.
void rewrite(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class FileChangeWatchTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<DocumentList> list;
    std::unique_ptr<FileChangeWatch> watch;
    QString folder;

    Document *open(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder + '/' + name;
        vntest::writeFile(path, bytes);
        auto document = std::make_unique<Document>(QStringLiteral("Untitled1"));
        document->load(path);
        new DocumentSafety(document.get(), nullptr);
        watch->follow(document.get());
        list->documents.push_back(std::move(document));
        watch->updateWatchedFiles();
        return list->documents.back().get();
    }

private slots:
    void init()
    {
        ui = std::make_unique<vntest::FakeUiServices>();
        folder = vntest::environment().root() + "/watch-" + QTest::currentTestFunction();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        list = std::make_unique<DocumentList>();
        watch = std::make_unique<FileChangeWatch>(*list);
    }

    void cleanup()
    {
        watch.reset();
        list.reset();
        QCOMPARE(ui->unexpected, QStringList());
        QCOMPARE(ui->messages.size(), 0);
        ui.reset();
    }

    // Read again through the document: the new text as the saved one, the
    // caret where it was, and the stamp of the file as read, so the next
    // look finds nothing to do and Save asks nothing.
    void aChangedFileIsReadThroughItsDocument()
    {
        Document *document = open("notes.txt", "first line\nsecond line\n");
        Editor *editor = document->editor();
        editor->setSelection(14, 0);
        const FileStamp read = document->diskStamp();
        QCOMPARE(read, FileStamp::of(document->path()));

        rewrite(document->path(), "first line\nsecond line, longer\r\nthird\r\n");
        watch->checkNow();
        QCOMPARE(editor->text(), QStringLiteral("first line\nsecond line, longer\r\nthird\r\n"));
        QVERIFY(!document->isModified());
        QCOMPARE(editor->selectionStart(), qint64(14));
        QCOMPARE(document->diskStamp(), FileStamp::of(document->path()));
        QVERIFY(!(document->diskStamp() == read));
        QCOMPARE(list->shown, QList<int>());

        // Nothing new on disk: nothing read, and Save writes without a question.
        editor->setSelection(0, 0);
        editor->replaceSelection(QStringLiteral("X"));
        watch->checkNow();
        QVERIFY(document->isModified());
        QString proposed;
        SaveAsDialog dialog{UiServices::FileDialogRequest(), proposed};
        QVERIFY(document->save(dialog));
        QCOMPARE(vntest::readFile(document->path()),
                 QByteArray("Xfirst line\nsecond line, longer\r\nthird\r\n"));
    }

    // Save As, into another folder, moves the watch to the new file with no
    // one telling it: a change there alone is noticed.
    void theFileSavedAsIsTheOneWatched()
    {
        const QString renamed = folder + "-elsewhere/new.txt";
        QDir(QFileInfo(renamed).absolutePath()).removeRecursively();
        QDir().mkpath(QFileInfo(renamed).absolutePath());
        Document *document = open("old.txt", "text\n");
        ui->saveAnswers.enqueue(renamed);
        QString proposed;
        SaveAsDialog dialog{UiServices::FileDialogRequest(), proposed};
        QVERIFY(document->saveAs(dialog));
        QCOMPARE(document->path(), renamed);

        rewrite(renamed, "the new file, changed\n");
        QTRY_COMPARE(document->editor()->text(), QStringLiteral("the new file, changed\n"));
        QVERIFY(!document->isModified());
        QCOMPARE(document->diskStamp(), FileStamp::of(renamed));
    }
};

VN_TEST_MAIN(FileChangeWatchTest)
#include "tst_filechangewatch.moc"
