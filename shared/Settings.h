#pragma once

#include "platform/ColorValue.h"
#include "platform/ProfileFile.h"

#include <QString>

// Every section and key of Vellumnote.ini, in one place: where each value is
// kept, what it reads as when it is missing, and whether other copies of the
// program use it while this one runs. The main window and every feature reach
// their values through these, never through the file's own names.
namespace SettingsKeys {

// Who uses a key. A key of this copy is read once, at start-up, and written
// at Exit (or when the dialog that owns it stores it). A key all copies share
// (the hand-off slot, the MinLock password) is read and written on the disk
// at the moment of use, so a value another copy stored meanwhile counts.
enum class Sharing { ThisCopy, AllCopies };

// Where a value is kept. A key whose default is only known while the program
// runs (a folder) is read with the default the caller gives.
struct Key
{
    const char *section;
    const char *name;
    Sharing sharing = Sharing::ThisCopy;

    bool isShared() const { return sharing == Sharing::AllCopies; }
};

// A value of type T (int, bool or QString) with the value it reads as when
// it is missing or cannot be read.
template <typename T> struct Setting : Key
{
    T defaultValue;
};

// The slot a later copy leaves a file name in for the running one.
inline const Setting<QString> HandOffFile{{"File To Open", "File", Sharing::AllCopies}, QString()};

// The folders the file dialogs start in; missing, each is the home folder.
inline constexpr Key DirectoriesCurrent{"Directories", "Current"};
inline constexpr Key DirectoriesSaveDefault{"Directories", "SaveDefault"};
inline constexpr Key DirectoriesOpenDefault{"Directories", "OpenDefault"};
inline const Setting<bool> DirectoriesUseDefault{{"Directories", "UseDefault"}, false};

// The Reopen list: keys File1 ... File10 of one section, most recent first.
inline constexpr const char *FileHistorySection = "FileHistory";
inline constexpr int FileHistoryKeys = 10;

inline const Setting<int> ColorsFont{{"Colors", "Font"}, ColorValue::Black};
inline const Setting<int> ColorsBackground{{"Colors", "Background"}, ColorValue::SystemWindow};

inline const Setting<bool> WindowIsMaximized{{"Window State", "IsMaximized"}, false};
inline const Setting<int> WindowLeft{{"Window State", "Left"}, 200};
inline const Setting<int> WindowTop{{"Window State", "Top"}, 120};
inline const Setting<int> WindowWidth{{"Window State", "Width"}, 670};
inline const Setting<int> WindowHeight{{"Window State", "Height"}, 500};

inline const Setting<QString> FontName{{"Font", "Name"}, QStringLiteral("Courier New")};
inline const Setting<int> FontSize{{"Font", "Size"}, 10};
inline const Setting<bool> FontBold{{"Font", "Bold"}, false};
inline const Setting<bool> FontItalic{{"Font", "Italic"}, false};

inline const Setting<bool> OptionsWordWrap{{"Options", "WordWrap"}, true};
inline const Setting<bool> OptionsToolbar{{"Options", "Toolbar"}, true};
// The MinLock password's hash (tray/PasswordHash.h); empty is none.
inline const Setting<QString> OptionsMinLockPassword{
    {"Options", "MinLock Password", Sharing::AllCopies}, QString()};

} // namespace SettingsKeys

// The settings file of the program, Vellumnote.ini. The file is read once,
// at the first read, and the values come from memory from then on; what is
// written is kept in memory until flush(), which the Exit command calls once
// for all its values (and the dialogs that own a value when they store it).
// The shared keys (Key::isShared) go to the disk at once, reads and writes.
class Settings : public ProfileFile
{
public:
    // The user's settings file (AppInfo::settingsFilePath()).
    Settings();
    explicit Settings(const QString &path);

    // A setting's value, its default when missing or unreadable. Integers
    // are read as parseProfileInteger takes them; a bool is any integer but 0.
    int get(const SettingsKeys::Setting<int> &setting) const;
    bool get(const SettingsKeys::Setting<bool> &setting) const;
    QString get(const SettingsKeys::Setting<QString> &setting) const;
    // False when the value could not be stored (ProfileFile::writeString).
    // Integers are written in decimal, bools as "1" or "0".
    bool set(const SettingsKeys::Setting<int> &setting, int value);
    bool set(const SettingsKeys::Setting<bool> &setting, bool value);
    bool set(const SettingsKeys::Setting<QString> &setting, const QString &value);
    // Reads the value and empties it on the disk in one step
    // (ProfileFile::takeString).
    QString take(const SettingsKeys::Setting<QString> &setting);

    // The same by key, with the default given here.
    QString readString(SettingsKeys::Key key, const QString &defaultValue) const;
    bool writeString(SettingsKeys::Key key, const QString &value);
    QString takeString(SettingsKeys::Key key);
    int readInteger(SettingsKeys::Key key, int defaultValue) const;
    bool writeInteger(SettingsKeys::Key key, int value);
    bool readBool(SettingsKeys::Key key, bool defaultValue) const;
    bool writeBool(SettingsKeys::Key key, bool value);

    using ProfileFile::readBool;
    using ProfileFile::readInteger;
    using ProfileFile::readString;
    using ProfileFile::takeString;
    using ProfileFile::writeBool;
    using ProfileFile::writeInteger;
    using ProfileFile::writeString;
};
