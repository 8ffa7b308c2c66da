/*
 * Imitates a registry with a map from full key path to values. Calls are logged before anything
 * can fail, so refused ones show up too. openKey() sets the current key, which reads and writes
 * use and relative paths start from, until closeKey() clears it.
 */
#include "RecordingRegistry.h"

namespace vntest {

void RecordingRegistry::setRootKey(RootKey)
{
    calls << QStringLiteral("setRootKey(ClassesRoot)");
}

QString RecordingRegistry::resolve(const QString &key) const
{
    // With "software\a" open, "B" becomes "software\a\b", while "\B" starts at the root and
    // becomes "b".
    QString path = key.toLower();
    if (path.startsWith('\\'))
        return path.mid(1);
    if (m_open && !m_current.isEmpty())
        return m_current + '\\' + path;
    return path;
}

bool RecordingRegistry::openKey(const QString &key, bool canCreate)
{
    calls << QStringLiteral("openKey(%1, %2)").arg(key, canCreate ? "create" : "nocreate");
    const QString path = resolve(key);
    // A refused or missing key returns before the current key changes, so a key opened earlier
    // stays open.
    if (refusedKeys.contains(path))
        return false;
    if (!keys.contains(path)) {
        if (!canCreate)
            return false;
        // Creating a key creates the keys above it too.
        QStringList parts = path.split('\\');
        // For "a\b\c" this touches "a", "a\b" and "a\b\c"; the subscript adds an empty key where
        // there is none and keeps existing values.
        for (int i = 1; i <= parts.size(); ++i)
            keys[parts.mid(0, i).join('\\')];
    }
    m_current = path;
    m_open = true;
    return true;
}

QString RecordingRegistry::readString(const QString &name)
{
    calls << QStringLiteral("readString(%1)").arg(name);
    return m_open ? keys.value(m_current).value(name) : QString();
}

void RecordingRegistry::writeString(const QString &name, const QString &value)
{
    calls << QStringLiteral("writeString(%1, %2)").arg(name, value);
    ++m_writes;
    if (!m_open)
        throw RegistryError("no key is open");
    // Failed attempts count too. With failWritesFrom at 2, the first write is stored and every
    // later one throws.
    if (failWritesFrom > 0 && m_writes >= failWritesFrom)
        throw RegistryError("the value cannot be written");
    keys[m_current][name] = value;
}

bool RecordingRegistry::deleteKey(const QString &key)
{
    calls << QStringLiteral("deleteKey(%1)").arg(key);
    const QString path = resolve(key);
    for (auto it = keys.begin(); it != keys.end();) {
        // The added backslash limits the match to subkeys: deleting "a" removes "a\b" but keeps
        // "ab".
        if (it.key() == path || it.key().startsWith(path + '\\'))
            it = keys.erase(it);
        else
            ++it;
    }
    return true;
}

void RecordingRegistry::closeKey()
{
    calls << QStringLiteral("closeKey()");
    m_current.clear();
    m_open = false;
}

QString RecordingRegistry::value(const QString &key, const QString &name) const
{
    return keys.value(key.toLower()).value(name);
}

} // namespace vntest
