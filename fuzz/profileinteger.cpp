// The integer reader behind every number and flag of the settings file, and the colour values
// built on it. parseProfileInteger is held against a reading of the same grammar written the
// long way, on any UTF-16 text (taken both from UTF-8 and as raw code units); every int must read
// back from each form the program or a person writes it in; colours must go there and back.

#include "FuzzSupport.h"

#include "platform/ColorValue.h"
#include "platform/ProfileFile.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace {

std::optional<int> slowParse(const QString &text)
{
    // Only ASCII can be part of a number.
    std::string ascii;
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
        ascii += char(c.unicode());
    }
    bool negative = false;
    std::string body = ascii;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        negative = body[0] == '-';
        body.erase(0, 1);
    }
    std::string digits;
    int base = 10;
    if (!body.empty() && body[0] == '$') {
        base = 16;
        digits = body.substr(1);
    } else if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        base = 16;
        digits = body.substr(2);
    } else {
        digits = body;
    }
    if (digits.empty())
        return std::nullopt;
    // Leading zeros do not count against the limits; a long run of them is still a number.
    std::size_t first = digits.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? "0" : digits.substr(first);
    for (const char c : digits) {
        const bool isDigit = (c >= '0' && c <= '9') ||
                             (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!isDigit)
            return std::nullopt;
    }
    if (base == 16) {
        if (significant.size() > 8)
            return std::nullopt;
        const auto bits = std::uint32_t(std::stoull(significant, nullptr, 16));
        return int(negative ? std::uint32_t(0) - bits : bits);
    }
    if (significant.size() > 10)
        return std::nullopt;
    const long long value = std::stoll(significant);
    if (negative ? value > 2147483648LL : value > 2147483647LL)
        return std::nullopt;
    return int(negative ? -value : value);
}

void checkParse(const QString &text)
{
    const std::optional<int> parsed = parseProfileInteger(text);
    const std::optional<int> expected = slowParse(text);
    VN_FUZZ_CHECK(parsed.has_value() == expected.has_value());
    if (parsed)
        VN_FUZZ_CHECK(*parsed == *expected);
}

void checkWrittenForms(int value)
{
    const auto bits = std::uint32_t(value);
    VN_FUZZ_CHECK(parseProfileInteger(QString::number(value)) == value);
    VN_FUZZ_CHECK(parseProfileInteger(QStringLiteral("+") + QString::number(bits)) ==
                  (value >= 0 ? std::optional<int>(value) : std::nullopt));
    VN_FUZZ_CHECK(parseProfileInteger(QStringLiteral("0x") + QString::number(bits, 16)) == value);
    VN_FUZZ_CHECK(parseProfileInteger(QStringLiteral("$") + QString::number(bits, 16).toUpper()) ==
                  value);
    VN_FUZZ_CHECK(parseProfileInteger(QStringLiteral("-$") + QString::number(bits, 16)) ==
                  int(std::uint32_t(0) - bits));
    // Blanks around a number make it no number; the settings file trims values before this.
    VN_FUZZ_CHECK(!parseProfileInteger(QStringLiteral(" ") + QString::number(value)));
    VN_FUZZ_CHECK(!parseProfileInteger(QString::number(value) + QStringLiteral("L")));
}

void checkColor(int value)
{
    const QColor color = ColorValue::toColor(value);
    VN_FUZZ_CHECK(color.isValid());
    const int stored = ColorValue::fromColor(color);
    VN_FUZZ_CHECK(stored >= 0 && stored <= 0xFFFFFF);
    if (value >= 0) {
        // Only the low 24 bits name a colour; the byte above them is not part of it.
        VN_FUZZ_CHECK(stored == (value & 0xFFFFFF));
        VN_FUZZ_CHECK(ColorValue::toColor(stored) == color);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    checkParse(QString::fromUtf8(bytes, qsizetype(size)));
    QString units;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units += QChar(char16_t(data[i] | (data[i + 1] << 8)));
    checkParse(units);

    FuzzInput input(data, size);
    const auto value = int(input.u32());
    checkWrittenForms(value);
    checkColor(value);
    return 0;
}
