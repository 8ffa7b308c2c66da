#pragma once

#include <QString>
#include <stdexcept>

// The small registry that the .txt association is written through. Keys are
// paths of names separated by "\", matched without regard to letter case, and
// each key holds named string values; the name "" is the key's default value.
// Opening is relative to the current key, or from the root when no key is
// current or the path starts with "\".
class Registry
{
public:
    enum class RootKey { ClassesRoot };

    virtual ~Registry() = default;

    virtual void setRootKey(RootKey root) = 0;
    // Makes the key current; false (and the current key unchanged) when it
    // does not exist and canCreate is false, or when it cannot be created.
    virtual bool openKey(const QString &key, bool canCreate) = 0;
    // A value that is missing reads as the empty string.
    virtual QString readString(const QString &name) = 0;
    // Throws RegistryError when no key is current or the value cannot be stored.
    virtual void writeString(const QString &name, const QString &value) = 0;
    // Removes the key with every key below it; a missing key is not an error.
    virtual bool deleteKey(const QString &key) = 0;
    // Afterwards no key is current.
    virtual void closeKey() = 0;
};

class RegistryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
