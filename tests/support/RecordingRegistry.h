#pragma once

#include "platform/Registry.h"

#include <QMap>
#include <QSet>
#include <QStringList>

namespace vntest {

// An in-memory registry that records every call as one line of text, so a test
// can compare the exact sequence of operations. Key paths are stored in lower
// case, as the registry matches them without regard to case.
class RecordingRegistry : public Registry
{
public:
    QStringList calls;
    // Key path (lower case, "\"-separated) -> value name -> value.
    QMap<QString, QMap<QString, QString>> keys;
    // Writes fail from the call with this number on (counting writes from 1);
    // 0 means never.
    int failWritesFrom = 0;
    // Keys (lower case) that cannot be opened or created.
    QSet<QString> refusedKeys;

    void setRootKey(RootKey root) override;
    bool openKey(const QString &key, bool canCreate) override;
    QString readString(const QString &name) override;
    void writeString(const QString &name, const QString &value) override;
    bool deleteKey(const QString &key) override;
    void closeKey() override;

    QString value(const QString &key, const QString &name = QString()) const;
    bool hasKey(const QString &key) const { return keys.contains(key.toLower()); }

private:
    QString resolve(const QString &key) const;
    QString m_current;
    bool m_open = false;
    int m_writes = 0;
};

} // namespace vntest
