#include "PrintJob.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <cups/cups.h>
#include <dlfcn.h>

#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

// The printing system's library (CUPS), loaded the first time a job for one
// of its queues needs it rather than with the program: it brings TLS,
// service discovery and their setup, several milliseconds of every start-up,
// and only printing uses it. Qt's print plugin loads the same library, so
// both share one state (the last error of this thread among it). Null when
// the library cannot be loaded; the queue then cannot be asked anything.
struct CupsLibrary
{
    decltype(&ippNewRequest) newRequest;
    decltype(&httpAssembleURIf) assembleUri;
    decltype(&ippPort) port;
    decltype(&ippAddString) addString;
    decltype(&ippAddStrings) addStrings;
    decltype(&cupsDoRequest) doRequest;
    decltype(&ippFindAttribute) findAttribute;
    decltype(&ippGetInteger) getInteger;
    decltype(&ippGetString) getString;
    decltype(&ippGetCount) getCount;
    decltype(&ippDelete) deleteMessage;
    decltype(&cupsLastError) lastError;
    decltype(&cupsLastErrorString) lastErrorString;
    decltype(&ippErrorString) errorString;
};

const CupsLibrary *cupsLibrary()
{
    static const CupsLibrary *const library = []() -> const CupsLibrary * {
        void *handle = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        static CupsLibrary calls;
        bool complete = true;
        const auto find = [handle, &complete](auto &function, const char *name) {
            function =
                reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
            complete = complete && function;
        };
        find(calls.newRequest, "ippNewRequest");
        find(calls.assembleUri, "httpAssembleURIf");
        find(calls.port, "ippPort");
        find(calls.addString, "ippAddString");
        find(calls.addStrings, "ippAddStrings");
        find(calls.doRequest, "cupsDoRequest");
        find(calls.findAttribute, "ippFindAttribute");
        find(calls.getInteger, "ippGetInteger");
        find(calls.getString, "ippGetString");
        find(calls.getCount, "ippGetCount");
        find(calls.deleteMessage, "ippDelete");
        find(calls.lastError, "cupsLastError");
        find(calls.lastErrorString, "cupsLastErrorString");
        find(calls.errorString, "ippErrorString");
        // The library stays loaded: Qt's print plugin holds it as well.
        return complete ? &calls : nullptr;
    }();
    return library;
}

// Spaces per tab stop, as the editor shows them.
constexpr int TabWidth = 8;

// Why a job to a PDF file could not start. The PDF engine does not say why
// it could not open its file; opening it here the same way gives the
// system's reason. Appending changes no existing file, and a file the probe
// creates is removed again.
QString fileFailure(const QString &path)
{
    if (path.isEmpty()) {
        return QStringLiteral("There is no printer to print on. Choose a printer, or printing to a "
                              "PDF file, in Page Setup");
    }
    const bool existed = QFileInfo::exists(path);
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
        return QStringLiteral("Cannot print to the file %1: %2").arg(path, probe.errorString());
    probe.close();
    if (!existed)
        probe.remove();
    return QStringLiteral("Cannot print to the file %1").arg(path);
}

// A job for a queue of the printing system (CUPS): Qt's print engine hands
// the finished pages to it when the painter ends, and does not say whether
// the queue took them.
bool printsThroughQueue(const QPrinter &printer)
{
    return printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty();
}

// The queue's name without the instance part ("queue/instance").
QByteArray queueName(const QPrinter &printer)
{
    return printer.printerName().section(QLatin1Char('/'), 0, 0).toUtf8();
}

// Why the queue the job is for cannot print now: a stopped queue keeps a
// job and never prints it, so it is said before the job is made. Empty when
// the queue is not stopped, or cannot be asked (then the job itself tells).
QString stoppedQueue(const QByteArray &queue, QString *reason)
{
    const CupsLibrary *cups = cupsLibrary();
    if (!cups)
        return {};
    ipp_t *request = cups->newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    cups->assembleUri(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                      cups->port(), "/printers/%s", queue.constData());
    cups->addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char *const wanted[] = {"printer-state", "printer-state-message",
                                         "printer-state-reasons"};
    cups->addStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                     int(std::size(wanted)), nullptr, wanted);
    ipp_t *response = cups->doRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response)
        return {};
    QString stopped;
    ipp_attribute_t *state = cups->findAttribute(response, "printer-state", IPP_TAG_ENUM);
    if (state && cups->getInteger(state, 0) == IPP_PSTATE_STOPPED) {
        // The message its administrator gave when stopping it, or else the
        // system's reasons ("paused").
        ipp_attribute_t *message =
            cups->findAttribute(response, "printer-state-message", IPP_TAG_TEXT);
        QString why = message ? QString::fromUtf8(cups->getString(message, 0, nullptr)) : QString();
        if (why.isEmpty()) {
            if (ipp_attribute_t *reasons =
                    cups->findAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD)) {
                QStringList words;
                for (int i = 0; i < cups->getCount(reasons); ++i)
                    words << QString::fromUtf8(cups->getString(reasons, i, nullptr));
                why = words.join(QStringLiteral(", "));
            }
        }
        *reason = why.isEmpty() ? QStringLiteral("stopped") : why;
        stopped =
            QStringLiteral("The printer %1 is stopped: %2").arg(QString::fromUtf8(queue), *reason);
    }
    cups->deleteMessage(response);
    return stopped;
}

// What the queue answered to the job Qt's engine just handed it: the last
// request of the printing system on this thread was that job's.
QString refusedJob()
{
    const CupsLibrary *cups = cupsLibrary();
    if (!cups || cups->lastError() <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return {};
    const QString reason = QString::fromUtf8(cups->lastErrorString());
    return reason.isEmpty() ? QString::fromUtf8(cups->errorString(cups->lastError())) : reason;
}

QString jobFailure(const QPrinter &printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return fileFailure(printer.outputFileName());
    return QStringLiteral("The printer %1 did not accept the print job").arg(printer.printerName());
}

// Fills the pages of one job with laid-out lines, one page at a time. Only
// the page being filled is kept, so a long text needs no more memory than a
// page's worth of layouts; uncollated copies repeat each page as it is done.
class PageWriter
{
public:
    PageWriter(QPrinter &printer, QPainter &painter, const QColor &color, int pageCopies)
        : m_printer(printer), m_painter(painter), m_color(color), m_pageCopies(pageCopies),
          m_pageHeight(printer.height())
    {
    }

    // Puts line `index` of `layout` below the lines already on the page, or at
    // the top of a new page when it does not fit. A line taller than a whole
    // page still goes on a page of its own rather than nowhere.
    bool place(const std::shared_ptr<QTextLayout> &layout, int index)
    {
        const qreal height = layout->lineAt(index).height();
        if (!m_lines.empty() && m_top + height > m_pageHeight) {
            if (!finishPage())
                return false;
        }
        m_lines.push_back({layout, index, m_top});
        m_top += height;
        return true;
    }

    // Hands the page being filled to the printer, also when it is empty.
    bool finishPage()
    {
        for (int copy = 0; copy < m_pageCopies; ++copy) {
            // The job's first page comes with its start; every further one
            // is asked for.
            if (m_pages > 0 && !m_printer.newPage())
                return false;
            m_painter.setPen(m_color);
            for (const PlacedLine &placed : m_lines) {
                const QTextLine line = placed.layout->lineAt(placed.index);
                line.draw(&m_painter, QPointF(0, placed.top - line.y()));
            }
            ++m_pages;
        }
        m_lines.clear();
        m_top = 0;
        return true;
    }

    int pages() const { return m_pages; }

private:
    struct PlacedLine
    {
        std::shared_ptr<QTextLayout> layout;
        int index;
        qreal top;
    };

    QPrinter &m_printer;
    QPainter &m_painter;
    QColor m_color;
    int m_pageCopies;
    qreal m_pageHeight;
    std::vector<PlacedLine> m_lines;
    qreal m_top = 0;
    int m_pages = 0;
};

// Lays out the text line by line and hands the lines to `writer`; false when
// the printer stopped taking pages.
bool layOutText(const QString &text, const QFont &font, QPrinter &printer, PageWriter &writer)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The layout scales tab stops from the screen's resolution to the
    // printer's, so they are measured in the font as the screen has it.
    option.setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * TabWidth);
    const qreal width = printer.width();

    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
            ++end;
        auto layout = std::make_shared<QTextLayout>(text.mid(start, end - start), font, &printer);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        qreal top = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, top));
            top += line.height();
        }
        layout->endLayout();
        for (int index = 0; index < layout->lineCount(); ++index) {
            if (!writer.place(layout, index))
                return false;
        }
        // CR LF is one line break; a lone CR or LF is one as well.
        if (end + 1 < size && text.at(end) == QLatin1Char('\r') &&
            text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return true;
}

} // namespace

PrintResult printText(QPrinter &printer, const QString &text, const QFont &font,
                      const QColor &color)
{
    PrintResult result;
    // The editor shows a font without a point size at 10 points; the
    // printout follows it.
    QFont printFont = font;
    if (printFont.pointSizeF() <= 0)
        printFont.setPointSizeF(10);

    // Copies the printing system makes itself are its business; the others
    // are printed here within the same job.
    const int copies = printer.supportsMultipleCopies() ? 1 : qMax(1, printer.copyCount());
    const bool collate = printer.collateCopies();

    const bool queued = printsThroughQueue(printer);
    if (queued) {
        if (QString stopped = stoppedQueue(queueName(printer), &result.reason);
            !stopped.isEmpty()) {
            result.error = stopped;
            return result;
        }
    }

    QPainter painter;
    if (!painter.begin(&printer)) {
        result.error = jobFailure(printer);
        return result;
    }
    PageWriter writer(printer, painter, color, collate ? 1 : copies);
    bool accepted = true;
    for (int pass = 0; accepted && pass < (collate ? copies : 1); ++pass)
        accepted = layOutText(text, printFont, printer, writer) && writer.finishPage();
    if (!accepted) {
        printer.abort();
        painter.end();
        result.error = QStringLiteral("The printer stopped taking pages of the print job");
        return result;
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error) {
        result.error = jobFailure(printer);
        return result;
    }
    if (queued) {
        // The system's own words are the message: they name the queue and
        // say why ("Destination "PDF" is not accepting jobs.").
        if (const QString refused = refusedJob(); !refused.isEmpty()) {
            result.error = refused;
            result.reason = refused;
            return result;
        }
    }
    result.pages = writer.pages();
    return result;
}
