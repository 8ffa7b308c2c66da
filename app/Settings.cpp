#include "Settings.h"

#include "AppInfo.h"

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

Settings::Settings() : ProfileFile(AppInfo::settingsFilePath()) {}

Settings::Settings(const QString &path) : ProfileFile(path) {}

QString Settings::readString(SettingsKeys::Key key, const QString &defaultValue) const
{
    return readString(section(key), name(key), defaultValue);
}

bool Settings::writeString(SettingsKeys::Key key, const QString &value)
{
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
