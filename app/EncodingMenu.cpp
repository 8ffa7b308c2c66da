#include "EncodingMenu.h"

#include "platform/Editor.h"
#include "shared/MainWindowLink.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QSet>

namespace {

QString shownName(const TextEncoding &encoding)
{
    return QString::fromUtf8(encoding.name().data(), qsizetype(encoding.name().size()));
}

// The caption with a mnemonic on its first letter or digit that no other
// item of the same menu has yet.
QString withMnemonic(const QString &caption, QSet<QChar> &taken)
{
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar key = caption.at(i).toLower();
        if (!key.isLetterOrNumber() || taken.contains(key))
            continue;
        taken.insert(key);
        QString marked = caption;
        marked.insert(i, u'&');
        return marked;
    }
    return caption;
}

// An object name from the shown name: "UTF-8 BOM" is "UTF_8_BOM".
QString nameFor(const TextEncoding &encoding)
{
    QString name = shownName(encoding);
    for (QChar &c : name) {
        if (!c.isLetterOrNumber())
            c = u'_';
    }
    return name;
}

QAction *actionFor(const QList<QPair<TextEncoding, QAction *>> &actions,
                   const TextEncoding &encoding)
{
    for (const auto &[known, action] : actions) {
        if (known == encoding)
            return action;
    }
    return nullptr;
}

} // namespace

EncodingMenu::EncodingMenu(MainWindowLink &main, QMenu *fileMenu,
                           std::function<SaveAsDialog()> saveAsDialog)
    : QObject(fileMenu), m_main(main), m_saveAsDialog(std::move(saveAsDialog))
{
    m_reopen = addEncodingMenu(fileMenu, QStringLiteral("fileReopenWithEncoding"),
                               QStringLiteral("Reopen &With Encoding"),
                               QStringLiteral("Reopen With Encoding|Read the current file again "
                                              "in another encoding"),
                               QStringLiteral("reopenWith"), &EncodingMenu::reopenWith);
    m_save = addEncodingMenu(fileMenu, QStringLiteral("fileSaveInEncoding"),
                             QStringLiteral("Save &In Encoding"),
                             QStringLiteral("Save In Encoding|Save the current file to disk in "
                                            "another encoding"),
                             QStringLiteral("saveIn"), &EncodingMenu::saveIn);

    m_lineBreaks = fileMenu->addMenu(QStringLiteral("Line &Breaks"));
    m_lineBreaks->setObjectName(QStringLiteral("fileLineBreaks"));
    m_lineBreaks->menuAction()->setStatusTip(
        QStringLiteral("Change the line breaks of the current file"));
    struct Style
    {
        LineBreakStyle style;
        const char *name;
        const char *caption;
        const char *hint;
    };
    const Style styles[] = {
        {LineBreakStyle::CrLf, "lineBreaksCrLf", "&CR LF",
         "CR LF|Make every line break CR LF, as Windows uses"},
        {LineBreakStyle::Lf, "lineBreaksLf", "&LF",
         "LF|Make every line break LF, as Linux and macOS use"},
        {LineBreakStyle::Cr, "lineBreaksCr", "C&R", "CR|Make every line break a lone CR"},
    };
    for (const Style &style : styles) {
        QAction *action = m_main.addCommand(
            m_lineBreaks, QString::fromLatin1(style.name), QString::fromLatin1(style.caption),
            QKeySequence(), QString::fromLatin1(style.hint),
            [this, chosen = style.style] { convertLineBreaks(chosen); });
        action->setCheckable(true);
        m_lineBreakActions[int(style.style)] = action;
    }
    connect(m_lineBreaks, &QMenu::aboutToShow, this, &EncodingMenu::showChecks);
}

QMenu *EncodingMenu::addEncodingMenu(QMenu *fileMenu, const QString &name, const QString &caption,
                                     const QString &hint, const QString &itemPrefix,
                                     void (EncodingMenu::*command)(const TextEncoding &))
{
    QMenu *menu = fileMenu->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setStatusTip(hint.section(u'|', 1));
    QList<QPair<TextEncoding, QAction *>> &actions =
        command == &EncodingMenu::reopenWith ? m_reopenActions : m_saveActions;
    QSet<QChar> scriptKeys;
    for (const TextEncodingGroup &group : knownTextEncodings()) {
        const QString script = QString::fromUtf8(group.script);
        QMenu *scriptMenu = menu->addMenu(withMnemonic(script, scriptKeys));
        scriptMenu->setObjectName(itemPrefix + QString(script).remove(u' '));
        QSet<QChar> keys;
        for (const TextEncoding &encoding : group.encodings) {
            QAction *action =
                m_main.addCommand(scriptMenu, itemPrefix + nameFor(encoding),
                                  withMnemonic(shownName(encoding), keys), QKeySequence(),
                                  hint.section(u'|', 0, 0) + u'|' + hint.section(u'|', 1) +
                                      QStringLiteral(": ") + shownName(encoding),
                                  [this, command, encoding] { (this->*command)(encoding); });
            action->setCheckable(true);
            actions.append({encoding, action});
        }
    }
    connect(menu, &QMenu::aboutToShow, this, &EncodingMenu::showChecks);
    return menu;
}

QAction *EncodingMenu::reopenAction(const TextEncoding &encoding) const
{
    return actionFor(m_reopenActions, encoding);
}

QAction *EncodingMenu::saveAction(const TextEncoding &encoding) const
{
    return actionFor(m_saveActions, encoding);
}

QAction *EncodingMenu::lineBreakAction(LineBreakStyle style) const
{
    return m_lineBreakActions[int(style)];
}

void EncodingMenu::showChecks()
{
    const Document *document = m_main.activeDocument();
    if (!document)
        return;
    const TextEncoding current = document->encoding();
    for (const auto *actions : {&m_reopenActions, &m_saveActions}) {
        for (const auto &[encoding, action] : *actions)
            action->setChecked(encoding == current);
    }
    // Reading again needs a file to read.
    m_reopen->setEnabled(!document->path().isEmpty());
    const Editor *editor = document->editor();
    for (int style = 0; style < 3; ++style) {
        m_lineBreakActions[style]->setChecked(!editor->lineBreaksMixed() &&
                                              int(editor->lineBreakStyle()) == style);
    }
}

void EncodingMenu::reopenWith(const TextEncoding &encoding)
{
    if (Document *document = m_main.activeDocument())
        document->reopenAs(encoding);
    showChecks();
}

void EncodingMenu::saveIn(const TextEncoding &encoding)
{
    if (Document *document = m_main.activeDocument()) {
        SaveAsDialog dialog = m_saveAsDialog();
        document->saveIn(encoding, dialog);
    }
    showChecks();
}

void EncodingMenu::convertLineBreaks(LineBreakStyle style)
{
    if (Document *document = m_main.activeDocument())
        document->editor()->convertLineBreaks(style);
    showChecks();
}
