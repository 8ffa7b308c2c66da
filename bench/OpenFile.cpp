// Opening a large file, in one of two roles (each run is its own process, so
// its peak memory is its own):
//
//   vn_bench_open read FILE
//       The reference: reads the file in chunks and checks it is UTF-8 with
//       Utf8Validator, nothing else.
//   vn_bench_open index FILE
//       The same, and the start of every line recorded.
//   vn_bench_open load FILE
//       The least an open can do: the file read, in the same chunks, into
//       memory made for all of it (an editor holds the text, so the first
//       writes of that much fresh memory are part of any open), checked and
//       its lines indexed as with "index".
//   vn_bench_open load-huge FILE
//       The same into memory the system is asked to back with huge pages
//       (MADV_HUGEPAGE), which costs less or more than small pages to write
//       first, as the machine's free memory stands: the driver takes the
//       faster of the two.
//   vn_bench_open decode FILE
//       The file through the text reader the editor runs (readText), the
//       text going nowhere: against "read", what deciding the encoding and
//       the line breaks costs on top of reading and validating.
//   vn_bench_open editor FILE --wrap on|off [--watch SECONDS] [--scroll-end]
//       Shows the main window with its empty first document, then opens FILE
//       through TfrmMain::OpenFileByName and waits until it is editable: the
//       new tab has painted with its word-wrap setting in force, one typed
//       character is in the text, and the text has painted again. With
//       --watch it then keeps the event loop running while word wrap goes on
//       in the background and records the longest gap between the firings of
//       a 10 ms timer, and the CPU time the process spent from editable until
//       the last change of the number of display lines (background wrapping
//       done), and when that change came (wrapped_ns, from the start of the
//       open); --scroll-end presses Ctrl+End half a second into that.
//       --layout-threads N has the editor wrap lines on N threads (1: every
//       line on the interface thread, one after another).
//       --keys NAMES (comma-separated, run after the file is editable and
//       before any watching) posts each key to the shown window as a user's
//       key would arrive, and reports how long the event loop then stayed
//       blocked (the "freeze", key handling and repaint included) as
//       freeze_NAME_ns (freeze_NAME_2_ns for its second press, and so on). Names: ctrl_end,
//       ctrl_home, up, down, left, right, page_up, page_down, home, end, type_x, backspace,
//       goto_last (Go To
//       Line with the first displayed line of the last line, as TfrmGoto does it), recovery
//       (a typed character, and the recovery file of the document that the pause after it
//       writes, the text handed to the writing thread a slice per turn of the event loop: the
//       freeze runs until the file is on disk, and recovery_written_ns says when that was).
//       --replace-all WHAT/WITH (after the keys) fills in the Find and Replace dialog
//       (matching case ignored, from the top, as it opens), waits until the file is wrapped (its
//       display lines unchanged for half a second), clicks Find, then Replace All, and
//       keeps the event loop running for --replace-watch SECONDS (default 10):
//       replace_blocked_ns is how long the click took, replace_done_ns when the number of
//       display lines last changed (rewrapping done; the click's end when it never did),
//       replace_max_gap_ns the longest gap of a 10 ms timer, replace_length_change how much
//       longer the text got, replace_peak_kib the peak so far (the Replace All and its undo
//       step included); then one Undo: undo_ns, and undo_peak_kib the peak after it.
//
// Results go to standard output as key=value lines (see BenchReport.h).

#include "BenchReport.h"

#include "app/Mainform2.h"
#include "editing/EditCommands.h"
#include "editing/Replaceform.h"
#include "platform/Editor.h"
#include "platform/TextCodec.h"
#include "recovery/DocumentSafety.h"
#include "shared/AppInfo.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using vnbench::monotonicNs;
using vnbench::peakRssKib;
using vnbench::processCpuNs;
using vnbench::report;

namespace {

// The chunk size the editor reads with, so both sides make the same calls.
constexpr std::size_t ChunkSize = 512 * 1024;

enum class ReadMode {
    Read,
    Index,
    Load,
    LoadHuge,
};

// Memory of `bytes` (and more, up to a whole huge page) aligned to 2 MiB and
// marked for huge pages; null where it cannot be had.
char *mapForHugePages(std::size_t bytes)
{
    constexpr std::size_t HugePage = 2 * 1024 * 1024;
    const std::size_t length = (bytes + HugePage - 1) / HugePage * HugePage;
    void *mapped = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    char *start = static_cast<char *>(mapped);
    const std::size_t head =
        (HugePage - reinterpret_cast<std::uintptr_t>(start) % HugePage) % HugePage;
    start += head;
    madvise(start, length, MADV_HUGEPAGE);
    return start;
}

// With Index, the start of every line is also recorded, as an editor's line
// index must; with Load, the file is also read into memory of its size, as
// an editor's text must be: the least work an open of the file can do.
int readAndValidate(const char *path, ReadMode mode = ReadMode::Read)
{
    const bool index = mode != ReadMode::Read;
    const bool load = mode == ReadMode::Load || mode == ReadMode::LoadHuge;
    report("peak_before_kib", peakRssKib());
    const std::int64_t start = monotonicNs();
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(path);
        return 1;
    }
    std::vector<char> buffer(ChunkSize);
    // Room for lines of 64 bytes on average, from the file's size, as an
    // editor reading a file of known size would make it; 4 bytes a line,
    // as the editor keeps them for a text under 2 GiB.
    std::vector<std::uint32_t> lineStarts{0};
    // With Load, the text, in memory left uncleared (new char[], not a
    // vector): the reads are its first writes. One byte more than the file,
    // to see that it ends there.
    std::unique_ptr<char[]> heapText;
    char *text = nullptr;
    std::size_t capacity = 0;
    struct stat info;
    if (index && fstat(fd, &info) == 0)
        lineStarts.reserve(std::size_t(std::max<off_t>(info.st_size / 64, 1)));
    if (load) {
        if (fstat(fd, &info) != 0) {
            std::perror(path);
            close(fd);
            return 1;
        }
        capacity = std::size_t(info.st_size) + 1;
        if (mode == ReadMode::LoadHuge) {
            text = mapForHugePages(capacity);
            if (!text) {
                std::perror("mmap");
                close(fd);
                return 1;
            }
        } else {
            heapText.reset(new char[capacity]);
            text = heapText.get();
        }
    }
    Utf8Validator validator;
    std::int64_t total = 0;
    bool valid = true;
    for (;;) {
        char *const into = load ? text + total : buffer.data();
        const std::size_t room =
            load ? std::min(ChunkSize, capacity - std::size_t(total)) : buffer.size();
        if (room == 0) {
            std::fprintf(stderr, "%s grew while it was read\n", path);
            close(fd);
            return 1;
        }
        const ssize_t got = read(fd, into, room);
        if (got < 0) {
            std::perror(path);
            close(fd);
            return 1;
        }
        if (got == 0)
            break;
        valid = validator.feed(std::string_view(into, std::size_t(got))) && valid;
        if (index) {
            const char *const end = into + got;
            for (const char *at = into;
                 (at = static_cast<const char *>(std::memchr(at, '\n', std::size_t(end - at))));
                 ++at)
                lineStarts.push_back(std::uint32_t(total + (at - into) + 1));
        }
        total += got;
    }
    valid = validator.finish() && valid;
    close(fd);
    const std::int64_t end = monotonicNs();
    report("bytes", total);
    report("valid", valid ? 1 : 0);
    if (index)
        report("lines", std::int64_t(lineStarts.size()));
    report("time_ns", end - start);
    report("peak_kib", peakRssKib());
    return 0;
}

// The reader's view of the file, read as the editor reads it.
class FdSource : public TextSource
{
public:
    explicit FdSource(int fd) : m_fd(fd), m_buffer(ChunkSize) {}
    bool rewind() override { return lseek(m_fd, 0, SEEK_SET) == 0; }
    bool next(std::string_view &chunk) override
    {
        const ssize_t got = read(m_fd, m_buffer.data(), m_buffer.size());
        if (got < 0)
            return false;
        chunk = std::string_view(m_buffer.data(), std::size_t(got));
        m_total += got;
        return true;
    }
    std::int64_t total() const { return m_total; }

private:
    int m_fd;
    std::vector<char> m_buffer;
    std::int64_t m_total = 0;
};

struct DiscardingSink : TextSink
{
    std::int64_t bytes = 0;
    void restart() override { bytes = 0; }
    void append(std::string_view utf8) override { bytes += std::int64_t(utf8.size()); }
};

int decodeOnly(const char *path)
{
    report("peak_before_kib", peakRssKib());
    const std::int64_t start = monotonicNs();
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(path);
        return 1;
    }
    FdSource source(fd);
    DiscardingSink sink;
    TextDecision decision;
    const ReadResult result = readText(source, sink, decision);
    close(fd);
    const std::int64_t end = monotonicNs();
    report("bytes", source.total());
    report("text_bytes", sink.bytes);
    report("utf8", result == ReadResult::Read && decision.encoding == TextEncoding::Utf8 ? 1 : 0);
    report("time_ns", end - start);
    report("peak_kib", peakRssKib());
    return result == ReadResult::Read ? 0 : 1;
}

// Watches a widget's paint events for one that meets a condition.
class PaintWaiter : public QObject
{
public:
    explicit PaintWaiter(QWidget *widget) : m_widget(widget) { widget->installEventFilter(this); }

    // Runs the event loop until `widget` has finished a paint that began while
    // `ready` held; false after `timeoutMs` without one.
    bool wait(std::function<bool()> ready, int timeoutMs = 300000)
    {
        m_ready = std::move(ready);
        QEventLoop loop;
        m_loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(1); });
        const int result = loop.exec();
        m_loop = nullptr;
        return result == 0;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint && m_loop && m_ready()) {
            // Ends the wait once this paint has run.
            QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
            m_ready = [] { return false; };
        }
        return false;
    }

private:
    QWidget *m_widget;
    QEventLoop *m_loop = nullptr;
    std::function<bool()> m_ready;
};

void pressKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
}

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct EditorOptions
{
    QString path;
    bool wrap = true;
    int watchSeconds = 0;
    bool scrollEnd = false;
    QStringList keys;
    QString replaceWhat;
    QString replaceWith;
    int replaceWatchSeconds = 10;
    int layoutThreads = 0; // 0: the editor's own choice
};

// The longest time the event loop is blocked after `post` queues work: a
// 2 ms timer keeps firing while the loop is free, so the longest gap between
// two firings (the first counted from the moment of posting) is the freeze.
// It is watched for `windowMs`, or, with `done`, until `done` holds (at most
// `windowMs`); `doneAfterNs` then gets the time from posting until it held.
std::int64_t measureFreeze(const std::function<void()> &post, int windowMs = 400,
                           const std::function<bool()> &done = {},
                           std::int64_t *doneAfterNs = nullptr)
{
    const std::int64_t start = monotonicNs();
    std::int64_t last = start;
    std::int64_t maxGap = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(2);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        const std::int64_t now = monotonicNs();
        maxGap = std::max(maxGap, now - last);
        last = now;
        if (done && done()) {
            if (doneAfterNs)
                *doneAfterNs = now - start;
            loop.quit();
        }
    });
    QTimer::singleShot(windowMs, &loop, &QEventLoop::quit);
    tick.start();
    last = monotonicNs();
    post();
    loop.exec();
    tick.stop();
    return std::max(maxGap, monotonicNs() - last);
}

void postKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
}

// Runs the named keys one after the other; false on an unknown name.
bool measureKeys(Document *document, QsciScintilla *sci, const QStringList &keys)
{
    Editor *editor = document->editor();
    struct Key
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    const std::map<QString, Key> table{
        {QStringLiteral("ctrl_end"), {Qt::Key_End, Qt::ControlModifier, QString()}},
        {QStringLiteral("ctrl_home"), {Qt::Key_Home, Qt::ControlModifier, QString()}},
        {QStringLiteral("up"), {Qt::Key_Up, Qt::NoModifier, QString()}},
        {QStringLiteral("down"), {Qt::Key_Down, Qt::NoModifier, QString()}},
        {QStringLiteral("page_up"), {Qt::Key_PageUp, Qt::NoModifier, QString()}},
        {QStringLiteral("page_down"), {Qt::Key_PageDown, Qt::NoModifier, QString()}},
        {QStringLiteral("left"), {Qt::Key_Left, Qt::NoModifier, QString()}},
        {QStringLiteral("right"), {Qt::Key_Right, Qt::NoModifier, QString()}},
        {QStringLiteral("home"), {Qt::Key_Home, Qt::NoModifier, QString()}},
        {QStringLiteral("end"), {Qt::Key_End, Qt::NoModifier, QString()}},
        {QStringLiteral("type_x"), {Qt::Key_X, Qt::NoModifier, QStringLiteral("x")}},
        {QStringLiteral("backspace"), {Qt::Key_Backspace, Qt::NoModifier, QString()}},
    };
    std::map<QString, int> seen;
    for (const QString &name : keys) {
        std::function<void()> post;
        std::function<bool()> done;
        int windowMs = 400;
        std::int64_t doneAfterNs = -1;
        if (name == QLatin1String("recovery")) {
            DocumentSafety *safety = DocumentSafety::of(document);
            if (!safety) {
                std::fprintf(stderr, "the document keeps no recovery file\n");
                return false;
            }
            // A typed character, and what follows from it: after the pause
            // the text is written, slice by slice. The file appears,
            // by a rename, only once it is written whole.
            post = [sci] { postKey(sci, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")); };
            const qint64 textLength = editor->length() + 1;
            done = [safety, textLength] {
                const QFileInfo file(safety->recoveryFile());
                return !safety->recoveryFile().isEmpty() && file.exists() &&
                       file.size() > textLength;
            };
            windowMs = 120000;
        } else if (name == QLatin1String("goto_last")) {
            post = [editor, sci] {
                QTimer::singleShot(0, sci, [editor, sci] {
                    const long lastLine =
                        sci->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT) - 1;
                    const long display =
                        sci->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE,
                                           static_cast<unsigned long>(lastLine));
                    editor->setSelection(editor->displayLineStart(display), 0);
                    editor->scrollCaretIntoView();
                });
            };
        } else {
            const auto found = table.find(name);
            if (found == table.end()) {
                std::fprintf(stderr, "unknown key %s\n", qPrintable(name));
                return false;
            }
            const Key key = found->second;
            post = [sci, key] { postKey(sci, key.key, key.modifiers, key.text); };
        }
        // A key named again is reported as freeze_NAME_2_ns, and so on.
        const int occurrence = ++seen[name];
        const std::string suffix = occurrence > 1 ? "_" + std::to_string(occurrence) : "";
        report(("freeze_" + name.toStdString() + suffix + "_ns").c_str(),
               measureFreeze(post, windowMs, done, &doneAfterNs));
        if (done) {
            if (doneAfterNs < 0) {
                std::fprintf(stderr, "%s: not done within %d ms\n", qPrintable(name), windowMs);
                return false;
            }
            report((name.toStdString() + suffix + "_written_ns").c_str(), doneAfterNs);
        }
    }
    return true;
}

int openInEditor(const EditorOptions &options)
{
    TfrmMain frmMain{QString()};
    // New documents take the word-wrap setting from here.
    frmMain.findChild<QAction *>(QStringLiteral("optionsWordWrap"))->setChecked(options.wrap);
    frmMain.Show();
    {
        auto *first =
            qobject_cast<QsciScintilla *>(frmMain.documentSet().activeEditor()->inputWidget());
        PaintWaiter firstPaint(first->viewport());
        if (!firstPaint.wait([] { return true; }, 30000)) {
            std::fprintf(stderr, "the empty window never painted\n");
            return 1;
        }
    }
    // Lets the start-up's deferred work finish before the clock starts.
    runFor(300);
    report("peak_before_kib", peakRssKib());

    const std::int64_t start = monotonicNs();
    try {
        frmMain.OpenFileByName(options.path);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "open failed: %s\n", error.what());
        return 1;
    }
    const std::int64_t loaded = monotonicNs();
    if (frmMain.FilePaths().value(frmMain.documentSet().activeIndex()) != options.path) {
        std::fprintf(stderr, "the file did not become the active tab\n");
        return 1;
    }
    Editor *editor = frmMain.documentSet().activeEditor();
    auto *sci = qobject_cast<QsciScintilla *>(editor->inputWidget());
    // Set before the event loop runs again, so before any line but the
    // first page is wrapped.
    // (SCI_SETLAYOUTTHREADS: the widget's header found first is the
    // system's, which has no name for it.)
    if (options.layoutThreads > 0)
        sci->SendScintilla(2775, static_cast<unsigned long>(options.layoutThreads));
    const long wantedWrap =
        options.wrap ? QsciScintillaBase::SC_WRAP_WORD : QsciScintillaBase::SC_WRAP_NONE;
    PaintWaiter paints(sci->viewport());
    if (!paints.wait(
            [&] { return sci->SendScintilla(QsciScintillaBase::SCI_GETWRAPMODE) == wantedWrap; })) {
        std::fprintf(stderr, "the opened file never painted\n");
        return 1;
    }
    const std::int64_t shown = monotonicNs();

    // A file in another encoding than UTF-8 is longer or shorter as text.
    const qint64 textLength = editor->length();
    pressKey(sci, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    if (editor->length() != textLength + 1 ||
        sci->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, 0UL) != 'x') {
        std::fprintf(stderr, "the typed character is not in the text (length %lld)\n",
                     static_cast<long long>(editor->length()));
        return 1;
    }
    if (!paints.wait([] { return true; })) {
        std::fprintf(stderr, "the typed character never painted\n");
        return 1;
    }
    const std::int64_t editable = monotonicNs();
    const std::int64_t editableCpu = processCpuNs();
    report("load_ns", loaded - start);
    report("shown_ns", shown - start);
    report("time_ns", editable - start);
    report("peak_editable_kib", peakRssKib());
    report("lines", sci->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
    if (!options.keys.isEmpty() &&
        !measureKeys(frmMain.documentSet().activeDocument(), sci, options.keys))
        return 1;
    if (!options.replaceWhat.isEmpty()) {
        TfrmReplace *dialog = frmMain.editCommands().frmReplace;
        dialog->Find->setText(options.replaceWhat);
        dialog->Replace->setText(options.replaceWith);
        dialog->originTopOfFile->setChecked(true);
        const qint64 lengthBefore = editor->length();
        const long lastLine = sci->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT) - 1;
        auto displayLines = [&] {
            return sci->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE,
                                      static_cast<unsigned long>(lastLine));
        };
        // The opened file is wrapped first (its display lines unchanged for
        // half a second), so that only Replace All's own rewrapping is timed.
        {
            QEventLoop settled;
            QTimer check;
            long seen = displayLines();
            std::int64_t seenSince = monotonicNs();
            QObject::connect(&check, &QTimer::timeout, &check, [&] {
                const long current = displayLines();
                if (current != seen) {
                    seen = current;
                    seenSince = monotonicNs();
                } else if (monotonicNs() - seenSince > 500000000) {
                    settled.quit();
                }
            });
            QTimer::singleShot(60000, &settled, &QEventLoop::quit);
            check.start(10);
            settled.exec();
        }
        report("replace_wrapped_before_ns", monotonicNs() - editable);
        // As a user does: Find first, which enables Replace All.
        dialog->btnFind->click();
        if (!dialog->btnReplaceAll->isEnabled()) {
            std::fprintf(stderr, "Replace All is not enabled\n");
            return 1;
        }
        std::int64_t clicked = 0;
        std::int64_t returned = 0;
        std::int64_t last = 0;
        std::int64_t maxGap = 0;
        long display = displayLines();
        std::int64_t displayChangedAt = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            const std::int64_t now = monotonicNs();
            if (last > 0)
                maxGap = std::max(maxGap, now - last);
            last = now;
            const long current = displayLines();
            if (current != display) {
                display = current;
                displayChangedAt = now;
            }
        });
        QTimer::singleShot(0, sci, [&] {
            clicked = monotonicNs();
            dialog->btnReplaceAll->click();
            returned = monotonicNs();
            maxGap = std::max(maxGap, returned - std::max(last, clicked));
            last = returned;
        });
        tick.start();
        runFor(options.replaceWatchSeconds * 1000);
        tick.stop();
        report("replace_blocked_ns", returned - clicked);
        report("replace_done_ns", std::max(returned, displayChangedAt) - clicked);
        report("replace_max_gap_ns", maxGap);
        report("replace_length_change", editor->length() - lengthBefore);
        report("replace_peak_kib", peakRssKib());
        // Then Undo, which puts the old text back and keeps the new one for
        // Redo.
        const std::int64_t undoStart = monotonicNs();
        editor->undo();
        report("undo_ns", monotonicNs() - undoStart);
        report("undo_peak_kib", peakRssKib());
    }

    if (options.watchSeconds > 0) {
        const long lastLine = sci->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT) - 1;
        auto displayLines = [&] {
            return sci->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE,
                                      static_cast<unsigned long>(lastLine));
        };
        const std::int64_t watchStart = monotonicNs();
        std::int64_t last = watchStart;
        std::int64_t maxGap = 0;
        std::int64_t maxGapAt = 0;
        std::int64_t gapsOver100ms = 0;
        long display = displayLines();
        std::int64_t displayChangedAt = watchStart;
        std::int64_t displayChangedCpu = editableCpu;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            const std::int64_t now = monotonicNs();
            const std::int64_t gap = now - last;
            if (gap > maxGap) {
                maxGap = gap;
                maxGapAt = now - watchStart;
            }
            if (gap > 100000000)
                ++gapsOver100ms;
            last = now;
            // How far wrapping has come: the display line of the last line
            // grows while lines are wrapped, and stays once all are. Asked
            // at every tick, so the time all is wrapped is known to 10 ms.
            const long current = displayLines();
            if (current != display) {
                display = current;
                displayChangedAt = now;
                displayChangedCpu = processCpuNs();
            }
        });
        std::int64_t scrollNs = -1;
        bool caretAtEnd = false;
        if (options.scrollEnd) {
            QTimer::singleShot(500, sci, [&] {
                const std::int64_t before = monotonicNs();
                pressKey(sci, Qt::Key_End, Qt::ControlModifier, QString());
                scrollNs = monotonicNs() - before;
                caretAtEnd =
                    sci->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS) == editor->length();
            });
        }
        tick.start();
        runFor(options.watchSeconds * 1000);
        tick.stop();
        report("watch_ns", monotonicNs() - watchStart);
        report("max_gap_ns", maxGap);
        report("max_gap_at_ns", maxGapAt);
        report("gaps_over_100ms", gapsOver100ms);
        report("display_lines", displayLines());
        report("wrap_last_change_ns", displayChangedAt - watchStart);
        // From the start of the open until every line is wrapped.
        report("wrapped_ns", displayChangedAt - start);
        report("wrap_cpu_ns", displayChangedCpu - editableCpu);
        if (options.scrollEnd) {
            report("scroll_key_ns", scrollNs);
            report("caret_at_end", caretAtEnd ? 1 : 0);
        }
    }
    report("peak_end_kib", peakRssKib());
    return 0;
}

int usage(const char *program)
{
    std::fprintf(
        stderr,
        "usage: %s read|index|load|load-huge FILE\n"
        "       %s editor FILE --wrap on|off [--watch SECONDS] [--scroll-end] [--keys K1,K2...]\n"
        "                  [--replace-all WHAT/WITH [--replace-watch SECONDS]] [--layout-threads "
        "N]\n",
        program, program);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        return usage(argv[0]);
    const std::string mode = argv[1];
    if (mode == "read")
        return readAndValidate(argv[2]);
    if (mode == "index")
        return readAndValidate(argv[2], ReadMode::Index);
    if (mode == "load")
        return readAndValidate(argv[2], ReadMode::Load);
    if (mode == "load-huge")
        return readAndValidate(argv[2], ReadMode::LoadHuge);
    if (mode == "decode")
        return decodeOnly(argv[2]);
    if (mode != "editor")
        return usage(argv[0]);

    EditorOptions options;
    options.path = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--wrap" && i + 1 < argc)
            options.wrap = std::strcmp(argv[++i], "off") != 0;
        else if (option == "--watch" && i + 1 < argc)
            options.watchSeconds = std::atoi(argv[++i]);
        else if (option == "--layout-threads" && i + 1 < argc)
            options.layoutThreads = std::atoi(argv[++i]);
        else if (option == "--scroll-end")
            options.scrollEnd = true;
        else if (option == "--keys" && i + 1 < argc)
            options.keys =
                QString::fromLatin1(argv[++i]).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (option == "--replace-all" && i + 1 < argc) {
            const QString pair = QString::fromUtf8(argv[++i]);
            const qsizetype slash = pair.indexOf(QLatin1Char('/'));
            if (slash <= 0)
                return usage(argv[0]);
            options.replaceWhat = pair.left(slash);
            options.replaceWith = pair.mid(slash + 1);
        } else if (option == "--replace-watch" && i + 1 < argc)
            options.replaceWatchSeconds = std::max(1, std::atoi(argv[++i]));
        else
            return usage(argv[0]);
    }
    // Qt must not see the options above.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(AppInfo::ApplicationTitle);
    QApplication::setQuitOnLastWindowClosed(false);
    return openInEditor(options);
}
