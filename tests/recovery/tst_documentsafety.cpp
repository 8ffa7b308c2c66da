// One document's recovery file as its text changes: written slice by slice
// after a pause, given up when the text changes half-way, and never a mix of
// two versions of the text.

#include "document/Document.h"
#include "platform/Editor.h"
#include "recovery/DocumentSafety.h"
#include "recovery/RecoveryFile.h"
#include "recovery/RecoveryStore.h"
#include "support/FakeUiServices.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <memory>

namespace {

// Small slices, so a text of a few hundred kilobytes takes hundreds of turns
// of the event loop to write.
constexpr qsizetype SliceBytes = 1024;

QByteArray textOf(const Editor &editor)
{
    const std::string_view text = editor.utf8();
    return QByteArray(text.data(), qsizetype(text.size()));
}

QByteArray fileText(const QString &file)
{
    const std::optional<RecoveryRecord> record = RecoveryFile::read(file);
    return record ? record->text : QByteArray("(no recovery file)");
}

} // namespace

class DocumentSafetyTest : public QObject
{
    Q_OBJECT

    QString folder;
    std::unique_ptr<RecoveryStore> store;
    std::unique_ptr<Document> document;
    Editor *editor = nullptr;
    DocumentSafety *safety = nullptr;
    // The document's file, in a folder apart from the recovery files.
    QString path;

    // Everything in the folder but the store's lock: the recovery files and
    // any temporary file.
    QStringList filesInFolder() const
    {
        QStringList names =
            QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        names.removeAll(store->owner() + ".owner");
        return names;
    }

    // Types at `at` and lets the pause after it end: returns once the write
    // of the recovery file has begun and before it is done.
    bool typeAndWaitForTheWrite(qint64 at, const QString &text)
    {
        editor->setSelection(at, 0);
        editor->replaceSelection(text);
        const QDeadlineTimer deadline(DocumentSafety::QuietMs + 10000);
        // One pass of the event loop at a time: the write hands in one slice
        // per pass, and is caught after its first.
        while (!safety->isWriting() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return safety->isWriting();
    }

private slots:
    void init()
    {
        folder = vntest::privateFolder(QStringLiteral("recovery-") + QTest::currentTestFunction() +
                                       '-' + QTest::currentDataTag());
        store = std::make_unique<RecoveryStore>(folder, SliceBytes);
        QVERIFY(store->isAvailable());
        QByteArray text;
        for (int line = 0; line < 20000; ++line)
            text += "line " + QByteArray::number(line) + " of the text\n";
        path = folder + "-documents/file.txt";
        QDir().mkpath(QFileInfo(path).absolutePath());
        vntest::writeFile(path, text);
        document = std::make_unique<Document>(QStringLiteral("Untitled1"));
        document->load(path);
        editor = document->editor();
        safety = new DocumentSafety(document.get(), store.get());
    }

    void cleanup()
    {
        document.reset();
        store.reset();
    }

    // The whole text at once, across the buffer's gap (the last edit is in
    // the middle), however many slices it takes.
    void writeNowWritesTheWholeText()
    {
        editor->setSelection(editor->length() / 2, 0);
        editor->replaceSelection(QStringLiteral("\u00e9dit\u00e9"));
        safety->writeNow();
        QVERIFY(!safety->isWriting());
        store->waitUntilIdle();
        const std::optional<RecoveryRecord> back = RecoveryFile::read(safety->recoveryFile());
        QVERIFY(back);
        QCOMPARE(back->text, textOf(*editor));
        QCOMPARE(back->path, path);
        QCOMPARE(back->caption, QStringLiteral("file.txt"));
        QCOMPARE(filesInFolder(), QStringList({QFileInfo(safety->recoveryFile()).fileName()}));
    }

    // A change while the text is being written gives that write up: the file
    // keeps the text it had, whole, and the next pause writes the new text.
    void changeDuringAWriteKeepsThePreviousFile()
    {
        editor->setSelection(1000, 0);
        editor->replaceSelection(QStringLiteral("first"));
        safety->writeNow();
        store->waitUntilIdle();
        const QString file = safety->recoveryFile();
        const QByteArray first = textOf(*editor);
        QCOMPARE(fileText(file), first);

        QVERIFY(typeAndWaitForTheWrite(editor->length() - 10, QStringLiteral("second")));
        editor->setSelection(5, 0);
        editor->replaceSelection(QStringLiteral("third"));
        QVERIFY(!safety->isWriting());
        store->waitUntilIdle();
        QCOMPARE(fileText(file), first);
        QCOMPARE(filesInFolder(), QStringList({QFileInfo(file).fileName()}));

        const QByteArray last = textOf(*editor);
        QTRY_COMPARE_WITH_TIMEOUT(fileText(file), last, DocumentSafety::QuietMs + 10000);
        store->waitUntilIdle();
        QCOMPARE(filesInFolder(), QStringList({QFileInfo(file).fileName()}));
    }

    // Keys that never leave the pause for a write still get the text kept:
    // once typing has gone on long enough, each key starts a write at once,
    // and the file holds a version of the text while the typing goes on.
    void unbrokenTypingStillGetsItsTextKept()
    {
        safety->setLongestWait(300);
        const qint64 originalLength = editor->length();
        QElapsedTimer typing;
        typing.start();
        QByteArray kept;
        while (typing.elapsed() < DocumentSafety::QuietMs - 500) {
            editor->setSelection(editor->length(), 0);
            editor->replaceSelection(QStringLiteral("x"));
            QTest::qWait(40);
            if (!safety->recoveryFile().isEmpty()) {
                store->waitUntilIdle();
                kept = fileText(safety->recoveryFile());
                if (kept.size() > originalLength)
                    break;
            }
        }
        QVERIFY2(kept.size() > originalLength, "no version of the text was kept while typing");
        // A version the text had: the original followed by some of the keys.
        QVERIFY(textOf(*editor).startsWith(kept));
    }

    void closedOrSavedDuringAWrite_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::newRow("closed without saving") << false;
        QTest::newRow("saved") << true;
    }

    // Nothing is left of a write under way when the text needs no keeping
    // any more: neither the old file nor the new one.
    void closedOrSavedDuringAWrite()
    {
        QFETCH(bool, saved);
        editor->setSelection(0, 0);
        editor->replaceSelection(QStringLiteral("first"));
        safety->writeNow();
        store->waitUntilIdle();
        QCOMPARE(filesInFolder().size(), 1);

        QVERIFY(typeAndWaitForTheWrite(300, QStringLiteral("second")));
        if (saved) {
            vntest::FakeUiServices ui;
            QString proposed;
            SaveAsDialog dialog{UiServices::FileDialogRequest(), proposed};
            QVERIFY(document->save(dialog));
            QCOMPARE(ui.unexpected, QStringList());
        } else {
            safety->discard();
        }
        QVERIFY(!safety->isWriting());
        store->waitUntilIdle();
        QCOMPARE(filesInFolder(), QStringList());
        // And none comes later.
        QTest::qWait(DocumentSafety::QuietMs + 300);
        store->waitUntilIdle();
        QCOMPARE(filesInFolder(), QStringList());
    }

    // The recovery file names the document as it is named now: after Save
    // As and a change, the new path and caption, with nothing handed to the
    // safety but the document itself. The new file is also the one Save
    // asks about before writing over another program's change.
    void theRecoveryFileNamesTheDocumentAsItIsNow()
    {
        vntest::FakeUiServices ui;
        editor->setSelection(0, 0);
        editor->replaceSelection(QStringLiteral("before "));
        safety->writeNow();
        store->waitUntilIdle();
        const std::optional<RecoveryRecord> before = RecoveryFile::read(safety->recoveryFile());
        QVERIFY(before);
        QCOMPARE(before->path, path);
        QCOMPARE(before->caption, QStringLiteral("file.txt"));

        const QString other = QFileInfo(path).absolutePath() + "/other name.txt";
        ui.saveAnswers.enqueue(other);
        QString proposed;
        SaveAsDialog dialog{UiServices::FileDialogRequest(), proposed};
        QVERIFY(document->saveAs(dialog));
        editor->setSelection(0, 0);
        editor->replaceSelection(QStringLiteral("changed"));
        safety->writeNow();
        store->waitUntilIdle();
        const std::optional<RecoveryRecord> back = RecoveryFile::read(safety->recoveryFile());
        QVERIFY(back);
        QCOMPARE(back->path, other);
        QCOMPARE(back->caption, QStringLiteral("other name.txt"));
        QCOMPARE(back->stamp, FileStamp::of(other));

        // Another program changes the new file: Save asks, and No keeps it.
        vntest::writeFile(other, "theirs, and longer than before");
        ui.answers.enqueue(UiServices::AnswerNo);
        QVERIFY(!document->save(dialog));
        QCOMPARE(ui.lastMessage(),
                 "File " + other +
                     " was changed by another program after it was opened or last saved.  "
                     "Overwrite that change?");
        QCOMPARE(vntest::readFile(other), QByteArray("theirs, and longer than before"));
        QCOMPARE(ui.unexpected, QStringList());
    }
};

VN_TEST_MAIN(DocumentSafetyTest)
#include "tst_documentsafety.moc"
