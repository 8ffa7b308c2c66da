// Opening a large file, in one of two roles (each run is its own process, so
// its peak memory is its own):
//
//   vn_bench_open read FILE
//       The reference: reads the file in chunks and checks it is UTF-8 with
//       Utf8Validator, nothing else.
//   vn_bench_open editor FILE --wrap on|off [--watch SECONDS] [--scroll-end]
//       Shows the main window with its empty first document, then opens FILE
//       through TfrmMain::OpenFileByName and waits until it is editable: the
//       new tab has painted with its word-wrap setting in force, one typed
//       character is in the text, and the text has painted again. With
//       --watch it then keeps the event loop running while word wrap goes on
//       in the background and records the longest gap between the firings of
//       a 10 ms timer; --scroll-end presses Ctrl+End half a second into that.
//
// Results go to standard output as key=value lines (see BenchReport.h).

#include "BenchReport.h"

#include "app/AppInfo.h"
#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "platform/TextCodec.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using vnbench::monotonicNs;
using vnbench::peakRssKib;
using vnbench::report;

namespace {

// The chunk size the editor reads with, so both sides make the same calls.
constexpr std::size_t ChunkSize = 4 * 1024 * 1024;

int readAndValidate(const char *path)
{
    report("peak_before_kib", peakRssKib());
    const std::int64_t start = monotonicNs();
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(path);
        return 1;
    }
    std::vector<char> buffer(ChunkSize);
    Utf8Validator validator;
    std::int64_t total = 0;
    bool valid = true;
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            std::perror(path);
            close(fd);
            return 1;
        }
        if (got == 0)
            break;
        total += got;
        valid = validator.feed(std::string_view(buffer.data(), std::size_t(got))) && valid;
    }
    valid = validator.finish() && valid;
    close(fd);
    const std::int64_t end = monotonicNs();
    report("bytes", total);
    report("valid", valid ? 1 : 0);
    report("time_ns", end - start);
    report("peak_kib", peakRssKib());
    return 0;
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
};

int openInEditor(const EditorOptions &options)
{
    const qint64 fileSize = QFileInfo(options.path).size();

    TfrmMain frmMain{QString()};
    // New documents take the word-wrap setting from here.
    frmMain.optionsWordWrap->setChecked(options.wrap);
    frmMain.Show();
    {
        auto *first = qobject_cast<QsciScintilla *>(frmMain.ActiveEditor()->inputWidget());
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
    if (frmMain.FilePaths.value(frmMain.ActiveIndex()) != options.path) {
        std::fprintf(stderr, "the file did not become the active tab\n");
        return 1;
    }
    Editor *editor = frmMain.ActiveEditor();
    auto *sci = qobject_cast<QsciScintilla *>(editor->inputWidget());
    const long wantedWrap =
        options.wrap ? QsciScintillaBase::SC_WRAP_WORD : QsciScintillaBase::SC_WRAP_NONE;
    PaintWaiter paints(sci->viewport());
    if (!paints.wait(
            [&] { return sci->SendScintilla(QsciScintillaBase::SCI_GETWRAPMODE) == wantedWrap; })) {
        std::fprintf(stderr, "the opened file never painted\n");
        return 1;
    }
    const std::int64_t shown = monotonicNs();

    pressKey(sci, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    if (editor->length() != fileSize + 1 ||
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
    report("load_ns", loaded - start);
    report("shown_ns", shown - start);
    report("time_ns", editable - start);
    report("peak_editable_kib", peakRssKib());
    report("lines", sci->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));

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
        int ticks = 0;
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
            // grows while lines are wrapped, and stays once all are.
            if (++ticks % 10 == 0) {
                const long current = displayLines();
                if (current != display) {
                    display = current;
                    displayChangedAt = now;
                }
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
    std::fprintf(stderr,
                 "usage: %s read FILE\n"
                 "       %s editor FILE --wrap on|off [--watch SECONDS] [--scroll-end]\n",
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
        else if (option == "--scroll-end")
            options.scrollEnd = true;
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
