#pragma once

#include "platform/ProfileFile.h"

// Every section and key of Vellumnote.ini with the value read when it is
// missing, in one place.
namespace SettingsKeys {

struct Key
{
    const char *section;
    const char *name;
};

inline constexpr Key HandOffFile{"File To Open", "File"};

inline constexpr Key DirectoriesCurrent{"Directories", "Current"};
inline constexpr Key DirectoriesSaveDefault{"Directories", "SaveDefault"};
inline constexpr Key DirectoriesOpenDefault{"Directories", "OpenDefault"};
inline constexpr Key DirectoriesUseDefault{"Directories", "UseDefault"};

inline constexpr const char *FileHistorySection = "FileHistory";
inline constexpr int FileHistoryKeys = 10; // File1 ... File10

inline constexpr Key ColorsFont{"Colors", "Font"};
inline constexpr Key ColorsBackground{"Colors", "Background"};

inline constexpr Key WindowIsMaximized{"Window State", "IsMaximized"};
inline constexpr Key WindowLeft{"Window State", "Left"};
inline constexpr Key WindowTop{"Window State", "Top"};
inline constexpr Key WindowWidth{"Window State", "Width"};
inline constexpr Key WindowHeight{"Window State", "Height"};

inline constexpr Key FontName{"Font", "Name"};
inline constexpr Key FontSize{"Font", "Size"};
inline constexpr Key FontBold{"Font", "Bold"};
inline constexpr Key FontItalic{"Font", "Italic"};

inline constexpr Key OptionsWordWrap{"Options", "WordWrap"};
inline constexpr Key OptionsToolbar{"Options", "Toolbar"};
inline constexpr Key OptionsMinLockPassword{"Options", "MinLock Password"};

inline constexpr int DefaultLeft = 200;
inline constexpr int DefaultTop = 120;
inline constexpr int DefaultWidth = 670;
inline constexpr int DefaultHeight = 500;
inline constexpr const char *DefaultFontName = "Courier New";
inline constexpr int DefaultFontSize = 10;

} // namespace SettingsKeys

// Whether other copies of the program use the key while this one runs: the
// hand-off slot and the MinLock password. These are read and written on the
// disk at the moment they are used; all other keys belong to this copy.
bool isSharedKey(SettingsKeys::Key key);

// The settings file of the program, Vellumnote.ini. The file is read once,
// at the first read, and the values come from memory from then on; what is
// written is kept in memory until flush(), which the Exit command calls once
// for all its values (and the dialogs that own a value when they store it).
// The shared keys (isSharedKey) go to the disk at once, reads and writes.
class Settings : public ProfileFile
{
public:
    // The user's settings file (AppInfo::settingsFilePath()).
    Settings();
    explicit Settings(const QString &path);

    using ProfileFile::readBool;
    using ProfileFile::readInteger;
    using ProfileFile::readString;
    using ProfileFile::takeString;
    using ProfileFile::writeBool;
    using ProfileFile::writeInteger;
    using ProfileFile::writeString;

    QString readString(SettingsKeys::Key key, const QString &defaultValue) const;
    bool writeString(SettingsKeys::Key key, const QString &value);
    QString takeString(SettingsKeys::Key key);
    int readInteger(SettingsKeys::Key key, int defaultValue) const;
    bool writeInteger(SettingsKeys::Key key, int value);
    bool readBool(SettingsKeys::Key key, bool defaultValue) const;
    bool writeBool(SettingsKeys::Key key, bool value);
};
