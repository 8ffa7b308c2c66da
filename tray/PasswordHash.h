#pragma once

#include <QString>

// The MinLock password as the settings file keeps it: an Argon2id hash string
// ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"), never the password itself nor
// anything it could be read back from. Nothing here has a window; the two
// MinLock dialogs read the stored value, ask these functions, and write what
// hashPassword gives.

// The most characters (UTF-16 units, as a QLineEdit counts them) that any
// MinLock password box takes. The password dialog's boxes and the unlock box
// share it, so every password that can be set can also be typed to unlock.
inline constexpr int MaxPasswordLength = 128;

// The character a MinLock password box shows for each typed one.
inline constexpr char16_t PasswordMaskCharacter = u'*';

// The hash string of `password` (its UTF-8 bytes), with a fresh random salt,
// so two calls never give the same text. Costs about a tenth of a second
// (libsodium's interactive limits). Throws AppError when the hash cannot be
// made (no memory for it, or the crypto library failed to start).
QString hashPassword(const QString &password);

// Whether `stored` holds a password at all. Absent or empty is no password;
// so is a value that is not a hash string this program can check (see
// passwordMatches).
bool isPasswordSet(const QString &stored);

// Whether `typed` is the password that `stored` holds; exact, letter case
// and every character count.
//
// With no password set, only the empty text matches: pressing Unlock with an
// empty box unlocks a lock that was set without a password.
//
// A stored value that is not an Argon2id hash string of this program's form
// (one left by an older version's reversible encoding, an edited or damaged
// file, or a hash whose cost would take seconds or gigabytes to check) counts
// as no password, not as a password nothing matches. Only the settings file's
// owner can put such a value there, and the same person could as well write a
// hash of their own choosing or remove the key, so honouring it protects
// nothing; refusing it would leave a lock that no typed text opens and a
// password that can never be changed, because the password dialog asks for
// the old one first. Treated as no password, the dialog offers to set a new
// one at once, which replaces the unreadable value.
bool passwordMatches(const QString &stored, const QString &typed);
