#include "wire/wirecodec.h"

#include <QList>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace vantrel {

namespace {

// iconv's names for the host's own UTF-32 and UTF-16, so no byte order mark is written or expected.
constexpr const char *Utf32 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-32LE" : "UTF-32BE";
constexpr const char *Utf16 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";

// One iconv conversion, closed when it goes out of scope.
class Iconv
{
public:
    Iconv(const char *to, const char *from)
        : m_cd(iconv_open(to, from))
    { }
    ~Iconv()
    {
        if (isOpen())
            iconv_close(m_cd);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    bool isOpen() const { return m_cd != iconv_t(-1); }
    // Back to the initial shift state, forgetting what was converted.
    void reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

    enum class Stop { Done, Unconvertible, Incomplete };

    // Converts as much of in as it can into out, which grows as needed;
    // in and the position in out move on past what was done.
    Stop convert(const char *&in, std::size_t &inLeft, QByteArray &out, qsizetype &outPos)
    {
        for (;;) {
            if (out.size() - outPos < 16)
                out.resize(std::max<qsizetype>(out.size() * 2, 64));
            char *outPtr = out.data() + outPos;
            std::size_t outLeft = std::size_t(out.size() - outPos);
            char *inPtr = const_cast<char *>(in);
            const std::size_t result = iconv(m_cd, in ? &inPtr : nullptr, &inLeft, &outPtr, &outLeft);
            const int error = errno;
            in = inPtr;
            outPos = outPtr - out.data();
            if (result != std::size_t(-1))
                return Stop::Done;
            if (error == EILSEQ)
                return Stop::Unconvertible;
            if (error == EINVAL)
                return Stop::Incomplete;
            // E2BIG: room was short; grow and go on.
            out.resize(out.size() * 2);
        }
    }

private:
    iconv_t m_cd;
};

QByteArray iconvEncode(const QByteArray &codePage, QStringView text)
{
    Iconv cd(codePage.constData(), Utf32);
    if (!cd.isOpen())
        return {};
    // toUcs4 makes a pair of surrogates one character, so it fails as one.
    const QList<uint> ucs4 = text.toUcs4();
    const char *in = reinterpret_cast<const char *>(ucs4.constData());
    std::size_t inLeft = std::size_t(ucs4.size()) * sizeof(uint);
    QByteArray out(qsizetype(inLeft / 4 + 16), Qt::Uninitialized);
    qsizetype outPos = 0;
    while (inLeft > 0) {
        if (cd.convert(in, inLeft, out, outPos) == Iconv::Stop::Done)
            break;
        // A character the code page cannot hold: "?" (ASCII, so the same byte
        // in every code page taken) in its place.
        if (out.size() == outPos)
            out.resize(out.size() * 2);
        out[outPos++] = '?';
        in += sizeof(uint);
        inLeft -= sizeof(uint);
    }
    const char *flush = nullptr; // back to the initial shift state
    std::size_t none = 0;
    cd.convert(flush, none, out, outPos);
    out.truncate(outPos);
    return out;
}

QString iconvDecode(const QByteArray &codePage, QByteArrayView bytes)
{
    Iconv cd(Utf16, codePage.constData());
    if (!cd.isOpen())
        return {};
    const char *in = bytes.data();
    std::size_t inLeft = std::size_t(bytes.size());
    QByteArray out(qsizetype(inLeft * 2 + 16), Qt::Uninitialized);
    qsizetype outPos = 0;
    const char16_t replacement = QChar::ReplacementCharacter;
    auto putReplacement = [&] {
        if (out.size() - outPos < 2)
            out.resize(out.size() * 2);
        std::copy_n(reinterpret_cast<const char *>(&replacement), 2, out.data() + outPos);
        outPos += 2;
    };
    while (inLeft > 0) {
        const Iconv::Stop stop = cd.convert(in, inLeft, out, outPos);
        if (stop == Iconv::Stop::Done)
            break;
        putReplacement();
        if (stop == Iconv::Stop::Incomplete)
            break; // the bytes end inside a character
        ++in; // a byte that does not decode: show it and go on after it
        --inLeft;
    }
    return QString(reinterpret_cast<const QChar *>(out.constData()), outPos / 2);
}

// Whether some character of the code page is written with more than one
// byte, one of them below 0x80. Each character of the Basic Multilingual
// Plane is converted alone from the initial state, its shift back to that
// state included; a character the code page cannot hold is passed over.
// About 64,000 small conversions: a few milliseconds, once per code page.
bool hidesAscii(const QByteArray &codePage)
{
    Iconv cd(codePage.constData(), Utf32);
    if (!cd.isOpen())
        return true;
    QByteArray out(64, Qt::Uninitialized);
    for (char32_t c = 0x80; c <= 0xffff; ++c) {
        if (c >= 0xd800 && c <= 0xdfff)
            continue;
        cd.reset();
        const char *in = reinterpret_cast<const char *>(&c);
        std::size_t inLeft = sizeof c;
        qsizetype outPos = 0;
        if (cd.convert(in, inLeft, out, outPos) != Iconv::Stop::Done)
            continue;
        const char *flush = nullptr;
        std::size_t none = 0;
        cd.convert(flush, none, out, outPos);
        const auto bytes = QByteArrayView(out).first(outPos);
        if (bytes.size() > 1 && std::any_of(bytes.begin(), bytes.end(), [](char b) { return uchar(b) < 0x80; }))
            return true;
    }
    return false;
}

bool hasSurrogates(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

// The text with each pair of surrogates, and each surrogate standing alone,
// made one U+FFFD: one character that a single-byte code page cannot hold.
QString withoutSurrogates(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isSurrogate()) {
            result.append(text[i]);
            continue;
        }
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        result.append(QChar(QChar::ReplacementCharacter));
    }
    return result;
}

} // namespace

WireCodec::WireCodec(Kind kind, QByteArray iconvName)
    : m_kind(kind)
    , m_iconvName(std::move(iconvName))
{ }

std::optional<WireCodec> WireCodec::forName(const QString &name)
{
    const QString upper = name.trimmed().toUpper();
    if (upper == u"ISO-8859-1" || upper == u"ISO8859-1" || upper == u"ISO_8859-1" || upper == u"LATIN1"
        || upper == u"LATIN-1")
        return WireCodec(Kind::Latin1, {});
    if (upper == u"UTF-8" || upper == u"UTF8")
        return WireCodec(Kind::Utf8, {});
    // iconv would read "//" as options (transliterate, ignore) rather than a name.
    const bool plainAscii
        = std::all_of(upper.begin(), upper.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
    if (upper.isEmpty() || !plainAscii || upper.contains(u'/'))
        return std::nullopt;
    const WireCodec codec(Kind::Iconv, upper.toLatin1());
    if (!Iconv(codec.m_iconvName.constData(), Utf32).isOpen() || !Iconv(Utf16, codec.m_iconvName.constData()).isOpen())
        return std::nullopt;
    QByteArray ascii;
    for (char c = 1; c < 0x7f; ++c)
        ascii.append(c);
    if (codec.encode(QString::fromLatin1(ascii)) != ascii || codec.decode(ascii) != QString::fromLatin1(ascii))
        return std::nullopt;
    WireCodec result = codec;
    result.m_asciiApart = !hidesAscii(codec.m_iconvName);
    return result;
}

QString WireCodec::name() const
{
    switch (m_kind) {
    case Kind::Latin1:
        return QStringLiteral("ISO-8859-1");
    case Kind::Utf8:
        return QStringLiteral("UTF-8");
    case Kind::Iconv:
        break;
    }
    return QString::fromLatin1(m_iconvName);
}

QByteArray WireCodec::encode(QStringView text) const
{
    switch (m_kind) {
    case Kind::Latin1:
        // Qt's converter makes each UTF-16 unit it cannot hold one "?"; a pair
        // of surrogates must give one, not two.
        return hasSurrogates(text) ? QStringView(withoutSurrogates(text)).toLatin1() : text.toLatin1();
    case Kind::Utf8:
        return text.toUtf8();
    case Kind::Iconv:
        break;
    }
    return iconvEncode(m_iconvName, text);
}

QString WireCodec::decode(QByteArrayView bytes) const
{
    switch (m_kind) {
    case Kind::Latin1:
        return QString::fromLatin1(bytes);
    case Kind::Utf8:
        return QString::fromUtf8(bytes);
    case Kind::Iconv:
        break;
    }
    return iconvDecode(m_iconvName, bytes);
}

} // namespace vantrel
