#include "shared/Settings.h"

#include "shared/AppInfo.h"

using SettingsKeys::Key;
using SettingsKeys::Setting;

namespace {

QString section(Key key)
{
    return QString::fromLatin1(key.section);
}

QString name(Key key)
{
    return QString::fromLatin1(key.name);
}

} // namespace

Settings::Settings() : ProfileFile(AppInfo::settingsFilePath(), Mode::InMemory) {}

Settings::Settings(const QString &path) : ProfileFile(path, Mode::InMemory) {}

int Settings::get(const Setting<int> &setting) const
{
    return readInteger(setting, setting.defaultValue);
}

bool Settings::get(const Setting<bool> &setting) const
{
    return readBool(setting, setting.defaultValue);
}

QString Settings::get(const Setting<QString> &setting) const
{
    return readString(setting, setting.defaultValue);
}

bool Settings::set(const Setting<int> &setting, int value)
{
    return writeInteger(setting, value);
}

bool Settings::set(const Setting<bool> &setting, bool value)
{
    return writeBool(setting, value);
}

bool Settings::set(const Setting<QString> &setting, const QString &value)
{
    return writeString(setting, value);
}

QString Settings::take(const Setting<QString> &setting)
{
    return takeString(setting);
}

QString Settings::readString(Key key, const QString &defaultValue) const
{
    if (key.isShared())
        return readStringNow(section(key), name(key), defaultValue);
    return readString(section(key), name(key), defaultValue);
}

bool Settings::writeString(Key key, const QString &value)
{
    if (key.isShared())
        return writeStringNow(section(key), name(key), value);
    return writeString(section(key), name(key), value);
}

int Settings::readInteger(Key key, int defaultValue) const
{
    // A missing key and an empty value are both no number.
    if (key.isShared())
        return parseProfileInteger(readStringNow(section(key), name(key), QString()))
            .value_or(defaultValue);
    return readInteger(section(key), name(key), defaultValue);
}

bool Settings::writeInteger(Key key, int value)
{
    if (key.isShared())
        return writeStringNow(section(key), name(key), QString::number(value));
    return writeInteger(section(key), name(key), value);
}

bool Settings::readBool(Key key, bool defaultValue) const
{
    return readInteger(key, defaultValue ? 1 : 0) != 0;
}

bool Settings::writeBool(Key key, bool value)
{
    return writeInteger(key, value ? 1 : 0);
}

QString Settings::takeString(Key key)
{
    return takeString(section(key), name(key));
}
