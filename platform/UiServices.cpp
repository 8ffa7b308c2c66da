#include "UiServices.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// The displayed filter texts follow the Windows form ("*.pas, *.dpr", "*.*");
// the patterns Qt matches with are derived from them, so "*.*" also shows
// files without an extension.
QString qtFilter(const QString &display)
{
    static const QRegularExpression patternsAtEnd(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = patternsAtEnd.match(display);
    if (!match.hasMatch())
        return display;
    QStringList patterns =
        match.captured(1).split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts);
    for (QString &pattern : patterns) {
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
    }
    return display + QStringLiteral(" (") + patterns.join(' ') + ')';
}

QString runFileDialog(QWidget *parent, const UiServices::FileDialogRequest &request,
                      QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The program asks its own question about replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.title.isEmpty())
        dialog.setWindowTitle(request.title);
    QStringList filters;
    for (const QString &display : request.filters)
        filters << qtFilter(display);
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 0 && request.filterIndex < filters.size())
        dialog.selectNameFilter(filters.at(request.filterIndex));
    dialog.setDefaultSuffix(request.defaultSuffix);
    QString folder = request.initialFolder;
    const QFileInfo proposed(request.fileName);
    if (!request.fileName.isEmpty() && request.fileName.contains('/'))
        folder = proposed.absolutePath();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog.setDirectory(folder);
    if (!request.fileName.isEmpty())
        dialog.selectFile(proposed.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

class QtUiServices : public UiServices
{
public:
    int messageBox(QWidget *parent, const QString &text, const QString &caption, Buttons buttons,
                   Icon icon) override
    {
        QMessageBox box(icon == Stop ? QMessageBox::Critical : QMessageBox::NoIcon, caption, text,
                        QMessageBox::NoButton, parent);
        if (buttons == Ok) {
            box.setStandardButtons(QMessageBox::Ok);
            box.exec();
            return AnswerOk;
        }
        if (buttons == YesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
        } else {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::Cancel);
        }
        switch (box.exec()) {
        case QMessageBox::Yes:
            return AnswerYes;
        case QMessageBox::No:
            return AnswerNo;
        default:
            return AnswerCancel;
        }
    }

    QString getOpenFileName(QWidget *parent, const FileDialogRequest &request) override
    {
        return runFileDialog(parent, request, QFileDialog::AcceptOpen);
    }

    QString getSaveFileName(QWidget *parent, const FileDialogRequest &request) override
    {
        return runFileDialog(parent, request, QFileDialog::AcceptSave);
    }

    bool chooseFont(QWidget *parent, QFont &font) override
    {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, fontForFontDialog(font), parent, QString(),
                                                  QFontDialog::DontUseNativeDialog);
        if (ok)
            font = fontFromFontDialog(chosen);
        return ok;
    }

    bool chooseColor(QWidget *parent, QColor &color) override
    {
        const QColor chosen =
            QColorDialog::getColor(color, parent, QString(), QColorDialog::DontUseNativeDialog);
        if (!chosen.isValid())
            return false;
        color = chosen;
        return true;
    }
};

QtUiServices g_qtServices;
UiServices *g_services = &g_qtServices;

} // namespace

QFont fontForFontDialog(const QFont &font)
{
    // The dialog finds a font's style by its name. A font without one is
    // looked up by a made-up name ("Normal", "Italic"), which families that
    // call their upright style "Book" or "Roman" do not have, and the dialog
    // then falls back to the first style of its list ("Oblique", say). So
    // the font is named after the style the system really draws it in.
    if (!font.styleName().isEmpty())
        return font;
    QFont named = font;
    const QString style = QFontInfo(font).styleName();
    if (!style.isEmpty())
        named.setStyleName(style);
    return named;
}

QFont fontFromFontDialog(const QFont &chosen)
{
    // What the program keeps of a font is its family, size, bold and italic:
    // the style name goes, so the font is the one those describe, as it is
    // built again at the next start.
    QFont font(chosen.family());
    if (chosen.pointSizeF() > 0)
        font.setPointSizeF(chosen.pointSizeF());
    else
        font.setPixelSize(chosen.pixelSize());
    font.setBold(chosen.bold());
    font.setItalic(chosen.italic());
    return font;
}

UiServices &uiServices()
{
    return *g_services;
}

void setUiServices(UiServices *services)
{
    g_services = services ? services : &g_qtServices;
}
