/*
 * Lets callers name a setting by one Key and passes its section and name on to ProfileFile as
 * strings. readString() and writeString() first ask isSharedKey() and use the "Now" calls for
 * shared keys, the in-memory calls for the others.
 */
#include "Settings.h"

#include "AppInfo.h"

#include <cstring>

namespace {

QString section(SettingsKeys::Key key)
{
    return QString::fromLatin1(key.section);
}

QString name(SettingsKeys::Key key)
{
    return QString::fromLatin1(key.name);
}

} // namespace

bool isSharedKey(SettingsKeys::Key key)
{
    // Compares the characters, as equal literals need not have equal addresses. Section and name
    // must both match: "Options"/"Toolbar" is not shared although "Options"/"MinLock Password" is.
    const auto same = [&](SettingsKeys::Key other) {
        return std::strcmp(key.section, other.section) == 0 &&
               std::strcmp(key.name, other.name) == 0;
    };
    return same(SettingsKeys::HandOffFile) || same(SettingsKeys::OptionsMinLockPassword);
}

Settings::Settings() : ProfileFile(AppInfo::settingsFilePath(), Mode::InMemory) {}

Settings::Settings(const QString &path) : ProfileFile(path, Mode::InMemory) {}

QString Settings::readString(SettingsKeys::Key key, const QString &defaultValue) const
{
    if (isSharedKey(key))
        return readStringNow(section(key), name(key), defaultValue);
    // Not a recursion: three arguments select the ProfileFile overload, which the using
    // declarations in the class keep visible beside the Key overloads.
    return readString(section(key), name(key), defaultValue);
}

bool Settings::writeString(SettingsKeys::Key key, const QString &value)
{
    if (isSharedKey(key))
        return writeStringNow(section(key), name(key), value);
    return writeString(section(key), name(key), value);
}

int Settings::readInteger(SettingsKeys::Key key, int defaultValue) const
{
    return readInteger(section(key), name(key), defaultValue);
}

bool Settings::writeInteger(SettingsKeys::Key key, int value)
{
    return writeInteger(section(key), name(key), value);
}

bool Settings::readBool(SettingsKeys::Key key, bool defaultValue) const
{
    return readBool(section(key), name(key), defaultValue);
}

bool Settings::writeBool(SettingsKeys::Key key, bool value)
{
    return writeBool(section(key), name(key), value);
}

QString Settings::takeString(SettingsKeys::Key key)
{
    return takeString(section(key), name(key));
}
