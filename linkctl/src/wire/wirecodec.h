#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace vantrel {

// The code page of the wire: record text <-> bytes, both ways, in one place.
//
// A character the code page cannot hold is sent as one "?" (a character
// outside the Basic Multilingual Plane too, though it takes two UTF-16 units),
// and bytes that do not decode are shown as U+FFFD instead of being dropped.
// ISO 8859-1 and UTF-8 go through Qt's converters, every other code page
// through iconv. Only code pages that keep ASCII as it is are taken, since
// the framing and the field identifiers are ASCII.
//
// A plain value: copy it freely. The iconv converters are opened for each
// call, so copies share nothing and each call starts in the initial state.
class WireCodec
{
public:
    // ISO 8859-1, the default of the wire.
    WireCodec() = default;

    // The code page by name, case-insensitive: ISO-8859-1 (also latin1,
    // ISO8859-1), UTF-8, and whatever iconv knows, such as CP850, CP437,
    // CP1252 or windows-1252. Nothing for a name that is not known, that
    // carries iconv options ("//"), or whose code page changes ASCII.
    static std::optional<WireCodec> forName(const QString &name);

    // The name as it is shown: ISO-8859-1, UTF-8, or the given name in capitals.
    QString name() const;
    // ISO 8859-1: every byte is the character of the same number.
    bool isLatin1() const { return m_kind == Kind::Latin1; }
    // Whether a byte below 0x80 is always the ASCII character itself: true
    // for single-byte code pages and UTF-8; false where a character is
    // written with several bytes of which one may be an ASCII byte (a trail
    // byte 0x7C in CP932, BIG5, GBK or GB18030, an ESC shift in ISO-2022-JP),
    // so that a "|" or STX can be found in the bytes of a character.
    bool keepsAsciiApart() const { return m_asciiApart; }

    QByteArray encode(QStringView text) const;
    QString decode(QByteArrayView bytes) const;

private:
    enum class Kind { Latin1, Utf8, Iconv };
    WireCodec(Kind kind, QByteArray iconvName);

    Kind m_kind = Kind::Latin1;
    QByteArray m_iconvName; // for Kind::Iconv
    bool m_asciiApart = true;
};

} // namespace vantrel
