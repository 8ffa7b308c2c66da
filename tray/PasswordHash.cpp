#include "tray/PasswordHash.h"

#include "platform/ErrorReport.h"

#include <QByteArray>
#include <QRegularExpression>

#include <sodium.h>

namespace {

// Hashes are made with libsodium's interactive limits (2 passes over
// 64 MiB): a check stays far below a second. Stored hashes are checked up to
// the moderate limits, so a later version may raise the cost a step; anything
// dearer is refused before it is run, since a forged "m=" or "t=" could
// otherwise hang the dialog or exhaust memory.
constexpr unsigned long long MaxOpsLimit = crypto_pwhash_argon2id_OPSLIMIT_MODERATE;
constexpr unsigned long long MaxMemLimitKiB = crypto_pwhash_argon2id_MEMLIMIT_MODERATE / 1024;

void startSodium()
{
    // sodium_init() is safe to call more than once, but once is enough; the
    // static is initialised on first use only, and thread-safely.
    static const bool started = sodium_init() >= 0;
    if (!started)
        throw AppError(QStringLiteral("The password functions could not be started"));
}

// The password's bytes, wiped when no longer needed so they do not linger in
// freed memory.
class SecretBytes
{
public:
    explicit SecretBytes(const QString &text) : m_bytes(text.toUtf8()) {}
    ~SecretBytes() { sodium_memzero(m_bytes.data(), size_t(m_bytes.size())); }
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    const char *data() const { return m_bytes.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

// True for an Argon2id string of the form libsodium writes (a 16-byte salt
// and a 32-byte hash, unpadded base64) whose cost is within the limits above
// and whose salt and hash decode. The lengths are fixed so that a value cut
// short, which could still decode to a shorter hash, is not taken for a
// password that nothing would ever match.
bool isCheckableHash(const QString &stored)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\$argon2id\$v=19\$m=([0-9]{1,10}),t=([0-9]{1,10}),p=1)"
                       R"(\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43}$)"));
    const QRegularExpressionMatch match = form.match(stored);
    if (!match.hasMatch())
        return false;
    const qulonglong memKiB = match.captured(1).toULongLong();
    const qulonglong ops = match.captured(2).toULongLong();
    if (memKiB == 0 || memKiB > MaxMemLimitKiB || ops == 0 || ops > MaxOpsLimit)
        return false;
    const QByteArray ascii = stored.toLatin1();
    if (ascii.size() >= qsizetype(crypto_pwhash_STRBYTES))
        return false;
    startSodium();
    // -1: the salt or hash part does not decode (0 or 1 say it does).
    return crypto_pwhash_argon2id_str_needs_rehash(ascii.constData(), ops, size_t(memKiB) * 1024) !=
           -1;
}

} // namespace

QString hashPassword(const QString &password)
{
    startSodium();
    const SecretBytes secret(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_argon2id_str(out, secret.data(), secret.size(),
                                   crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                                   crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE) != 0)
        throw AppError(QStringLiteral("Not enough memory to store the password"));
    return QString::fromLatin1(out);
}

bool isPasswordSet(const QString &stored)
{
    return !stored.isEmpty() && isCheckableHash(stored);
}

bool passwordMatches(const QString &stored, const QString &typed)
{
    if (!isPasswordSet(stored))
        return typed.isEmpty();
    const QByteArray hash = stored.toLatin1();
    const SecretBytes secret(typed);
    return crypto_pwhash_argon2id_str_verify(hash.constData(), secret.data(), secret.size()) == 0;
}
