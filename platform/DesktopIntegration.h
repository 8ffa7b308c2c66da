#pragma once

#include <QString>
#include <stdexcept>

// What our desktop entry says about the program; the entry always offers it
// for plain text, as a text editor that needs no terminal.
struct DesktopEntry
{
    QString name;
    QString comment;
    QString iconName;
    // Run with the files to open after it.
    QString programPath;

    bool operator==(const DesktopEntry &) const = default;
};

// The desktop's side of the .txt association, in the desktop's own terms:
// our desktop entry, and whether plain text opens with it. The editor makes
// the association at every start; Uninstall takes it back.
class DesktopIntegration
{
public:
    virtual ~DesktopIntegration() = default;

    // Installs our entry, or brings an installed one up to date.
    virtual void installEntry(const DesktopEntry &entry) = 0;
    // Whether plain text opens with our entry: it is the user's default for
    // text/plain and the entry is there to launch. Anything that cannot be
    // read answers false.
    virtual bool isTextDefault() const = 0;
    virtual void makeTextDefault() = 0;
    // Takes our entry out of the defaults for text/plain, so that the
    // desktop's own choice applies again. Nothing else changes.
    virtual void removeTextDefault() = 0;
    // A missing entry is not an error.
    virtual void removeEntry() = 0;
};

// Thrown by every operation but isTextDefault() when the desktop's files
// cannot be read or written; the message names the file and the reason.
class DesktopIntegrationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
