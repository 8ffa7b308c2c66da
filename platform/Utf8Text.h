#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <string_view>

// UTF-8 bytes as a QString, every character kept. QString::fromUtf8 drops a byte-order mark at
// the very start of the bytes, so a piece of text that happens to begin with U+FEFF (a selection,
// a settings key, a stretch of a count) would come back one character short.
inline QString utf8ToText(QByteArrayView bytes)
{
    // Only a leading EF BB BF is at stake; everything else takes the plain, quicker way.
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

inline QString utf8ToText(std::string_view bytes)
{
    return utf8ToText(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}
