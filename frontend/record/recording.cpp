/*
 * Turns a session into lines of JSON and reads such lines back. headerLine makes the first line
 * and appendEntry each later one, both through writeString, which escapes and encodes in one pass
 * into room made beforehand. readRecording loads a file up to a size limit and gives it to
 * parseRecording, which checks the header first, since the entries are checked against its links.
 * The first fault ends the reading with the file and line, save for a last line that was cut off.
 * The remaining functions look things up in a parsed recording.
 */
#include "record/recording.h"

#include "commands/commands.h"
#include "link/linksetup.h"
#include "wire/wire.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

namespace pmsbench::recording {

namespace {

// Indexed by the number of a Kind, both to write a name and, in kindNamed, to get the Kind back:
// the order here must follow the enumerators, and the 4 in that loop the length.
constexpr const char *KindNames[] = {"sent", "received", "command", "link"};

// Declared ahead because appendString needs it; the unnamed namespace further down is the same
// one, so its definition there is this function.
char *writeString(char *p, QStringView text);

void appendString(QByteArray &out, QStringView text)
{
    // Makes room for the longest outcome, then cuts back to what was written: "ab" gets 14 bytes
    // and keeps 4.
    const qsizetype start = out.size();
    out.resize(start + 6 * text.size() + 2);
    out.resize(writeString(out.data() + start, text) - out.constData());
}

// A thousand years: longer than any session, and far within qint64.
constexpr double MostMilliseconds = 1000.0 * 366 * 24 * 3600 * 1000;

// Digits of a port, as the bench writes it.
bool isPortNumber(QStringView text)
{
    // The length is checked before toInt, so the number cannot overflow: 65535 passes, 65536 does
    // not. Only ASCII digits count, as QChar knows others.
    return !text.isEmpty() && text.size() <= 5
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })
        && text.toInt() <= 65535;
}

// Where a link was: a port, or a serial line that reads as the bench writes one.
bool isLinkPort(const QString &text)
{
    // serialPortOf is asked only about a text that isSerialPort has accepted, without its first
    // seven characters, and only the first alternative of its answer counts as a port.
    return isPortNumber(text) || (isSerialPort(text) && serialPortOf(text.mid(7)).index() == 0);
}

// The match is exact, case included. A missing or unknown name gives nothing, which parseRecording
// reports.
std::optional<Kind> kindNamed(const QString &name)
{
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1StringView(KindNames[i]))
            return Kind(i);
    return std::nullopt;
}

} // namespace

QString kindName(Kind kind)
{
    return QLatin1StringView(KindNames[int(kind)]);
}

QByteArray headerLine(const Header &header)
{
    // Written by hand, so that the members keep the documented order.
    QByteArray line = "{\"version\":" + QByteArray::number(header.version) + ",\"program\":";
    appendString(line, header.program);
    line += ",\"options\":[";
    for (qsizetype i = 0; i < header.options.size(); ++i) {
        if (i > 0)
            line += ',';
        appendString(line, header.options[i]);
    }
    line += "],\"links\":[";
    for (qsizetype i = 0; i < header.links.size(); ++i) {
        const LinkInfo &link = header.links[i];
        line += i > 0 ? ",{\"name\":" : "{\"name\":";
        appendString(line, link.name);
        line += ",\"mode\":";
        appendString(line, link.mode);
        line += ",\"encoding\":";
        appendString(line, link.encoding);
        line += ",\"port\":";
        appendString(line, link.port);
        line += '}';
    }
    // The newline belongs to the line, so the first entry can be appended straight after it.
    line += "]}\n";
    return line;
}

namespace {

// The most bytes a text of n UTF-16 units takes in a JSON string: an escape
// (\u001f) is six bytes for one unit, UTF-8 at most three.
constexpr qsizetype mostBytes(qsizetype n)
{
    // The two more are the quotation marks. A surrogate pair stays within the bound as well, with
    // four bytes for two units.
    return 6 * n + 2;
}

// Writes the text as a JSON string at p, and gives the end. One pass over
// the units, no call per character: this runs for every record of a flood.
char *writeString(char *p, QStringView text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    *p++ = '"';
    const char16_t *u = text.utf16();
    const char16_t *const end = u + text.size();
    while (u < end) {
        // The value of the unit picks its form: é (U+00E9) becomes the two bytes c3 a9, and €
        // (U+20AC) the three bytes e2 82 ac.
        const char16_t c = *u++;
        if (c >= 0x20 && c < 0x7f) {
            if (c == u'"' || c == u'\\')
                *p++ = '\\';
            *p++ = char(c);
        } else if (c < 0x20 || c == 0x7f) {
            p = std::copy_n("\\u00", 4, p);
            *p++ = Hex[c >> 4];
            *p++ = Hex[c & 0xf];
        } else if (c < 0x800) {
            *p++ = char(0xc0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && u < end && QChar::isLowSurrogate(*u)) {
            // Takes the second unit of the pair too: d83d and de00 make U+1F600, written as f0 9f
            // 98 80.
            const char32_t code = QChar::surrogateToUcs4(c, *u++);
            *p++ = char(0xf0 | (code >> 18));
            *p++ = char(0x80 | ((code >> 12) & 0x3f));
            *p++ = char(0x80 | ((code >> 6) & 0x3f));
            *p++ = char(0x80 | (code & 0x3f));
        } else {
            // A lone surrogate has no UTF-8: the replacement character stands for it.
            const char16_t code = QChar::isSurrogate(c) ? char16_t(QChar::ReplacementCharacter) : c;
            *p++ = char(0xe0 | (code >> 12));
            *p++ = char(0x80 | ((code >> 6) & 0x3f));
            *p++ = char(0x80 | (code & 0x3f));
        }
    }
    *p++ = '"';
    // No zero is written at the end; the callers cut their buffer at this pointer.
    return p;
}

template <std::size_t N>
char *writeLiteral(char *p, const char (&text)[N])
{
    // N counts the closing zero of the literal, which must not reach the file: {"t": has N = 6 and
    // gives 5 bytes.
    return std::copy_n(text, N - 1, p);
}

} // namespace

void appendEntry(QByteArray &out, qint64 t, QStringView wall, QStringView link, Kind kind, QStringView text)
{
    const qsizetype start = out.size();
    const qsizetype most = start + 64 + mostBytes(wall.size()) + mostBytes(link.size()) + mostBytes(text.size());
    // Grows as a list does, so that a line costs no allocation of its own.
    if (out.capacity() < most)
        out.reserve(std::max(most, 2 * out.capacity()));
    out.resize(most);
    // Taken after the resize, which may move the buffer; an earlier pointer could be left
    // dangling.
    char *p = out.data() + start;
    p = writeLiteral(p, "{\"t\":");
    // to_chars follows no locale, so no group separators get into the number.
    p = std::to_chars(p, p + 20, t).ptr;
    p = writeLiteral(p, ",\"wall\":");
    p = writeString(p, wall);
    p = writeLiteral(p, ",\"link\":");
    p = writeString(p, link);
    p = writeLiteral(p, ",\"kind\":\"");
    // Copied without escaping, as the names in KindNames are plain letters.
    const char *name = KindNames[int(kind)];
    p = std::copy(name, name + std::strlen(name), p);
    p = writeLiteral(p, "\",\"text\":");
    p = writeString(p, text);
    p = writeLiteral(p, "}\n");
    // Cuts off the room that the escapes did not need, so the next entry starts right after this
    // newline.
    out.resize(p - out.constData());
}

std::variant<Recording, RecordingError> parseRecording(const QString &fileName, const QByteArray &content)
{
    Recording recording{fileName, {}, {}, {}};
    QList<QByteArrayView> lines;
    // The lines are views into content, not copies. A newline ends a line and does not start an
    // empty one: "a\nb" gives two lines and "a\n" gives one.
    for (qsizetype at = 0; at < content.size();) {
        const qsizetype end = content.indexOf('\n', at);
        lines.append(QByteArrayView(content).sliced(at, (end < 0 ? content.size() : end) - at));
        at = end < 0 ? content.size() : end + 1;
    }
    const bool lastEnded = content.endsWith('\n');
    const auto problem = [&](qsizetype number, const QString &message) {
        return RecordingError{QStringLiteral("%1:%2: %3").arg(fileName).arg(number).arg(message)};
    };
    if (lines.isEmpty())
        return problem(1, QStringLiteral("the file is empty; a recording starts with its version"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i + 1);
        QByteArrayView text = lines[i];
        if (text.endsWith('\r'))
            text.chop(1);
        // Skipped lines still count, so the numbers in messages and entries are those an editor
        // shows.
        if (text.trimmed().isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text.toByteArray(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            // The bench stopped in the middle of a line: the rest is still good.
            if (i == lines.size() - 1 && !lastEnded && i > 0) {
                // Forgiven only for a last line without its newline, and not for the header,
                // without which nothing can be read. A last line that lacks just the newline but
                // is whole JSON is kept as an entry.
                recording.warnings.append(
                    QStringLiteral("%1:%2: the last line is cut off; it is left out").arg(fileName).arg(number));
                break;
            }
            return problem(
                number,
                error.error != QJsonParseError::NoError
                    ? QStringLiteral("not JSON (%1 at column %2)").arg(error.errorString()).arg(error.offset + 1)
                    : QStringLiteral("not a JSON object"));
        }
        const QJsonObject object = document.object();
        // The header is looked for on the first line alone; what it says about links must stand
        // before an entry can be checked.
        if (i == 0) {
            const QJsonValue version = object.value(QStringLiteral("version"));
            if (!version.isDouble())
                return problem(number, QStringLiteral("not a recording: its first line has no \"version\""));
            // Compared as a double, so that a fraction is not cut down to a version that can be
            // read.
            if (version.toDouble() != Version)
                return problem(number,
                               QStringLiteral("version %1 is not one this bench reads (it reads %2)")
                                   .arg(version.toVariant().toString())
                                   .arg(Version));
            recording.header.version = Version;
            recording.header.program = object.value(QStringLiteral("program")).toString();
            for (const QJsonValue option : object.value(QStringLiteral("options")).toArray())
                recording.header.options.append(option.toString());
            const QJsonValue links = object.value(QStringLiteral("links"));
            if (!links.isArray() || links.toArray().isEmpty())
                return problem(number, QStringLiteral("the header names no link"));
            for (const QJsonValue value : links.toArray()) {
                const QJsonObject link = value.toObject();
                // The port goes through a variant, so that a JSON number is taken as well as a
                // string: 5010 and "5010" read the same.
                LinkInfo info{link.value(QStringLiteral("name")).toString(),
                              link.value(QStringLiteral("mode")).toString(),
                              link.value(QStringLiteral("encoding")).toString(),
                              link.value(QStringLiteral("port")).toVariant().toString()};
                // The names, code pages and ports go into scripts and command
                // lines made of the recording: each must stand as the word
                // the bench itself wrote there.
                if (info.name.isEmpty())
                    return problem(number, QStringLiteral("a link of the header has no name"));
                if (!isLinkName(info.name))
                    return problem(number,
                                   QStringLiteral("\"%1\" is no link name (letters, digits, \"-\" and \"_\")")
                                       .arg(vantrel::showControls(info.name)));
                if (info.mode != u"classic" && info.mode != u"standard")
                    return problem(number,
                                   QStringLiteral("link %1: \"%2\" is no link mode (classic or standard)")
                                       .arg(info.name, vantrel::showControls(info.mode)));
                // linkSetupOf answers with a text when it refuses the pair. The code page must
                // also come back exactly as it was written, so a name that is resolved to another
                // one is refused.
                if (const auto setup = linkSetupOf(info.mode, info.encoding);
                    std::holds_alternative<QString>(setup) || std::get<LinkSetup>(setup).encoding != info.encoding)
                    return problem(number,
                                   QStringLiteral("link %1: \"%2\" is no code page of this mode")
                                       .arg(info.name, vantrel::showControls(info.encoding)));
                // An empty port is allowed and means that the header tells none.
                if (!info.port.isEmpty() && !isLinkPort(info.port))
                    return problem(number,
                                   QStringLiteral("link %1: \"%2\" is no port number")
                                       .arg(info.name, vantrel::showControls(info.port)));
                recording.header.links.append(info);
            }
            continue;
        }
        // A missing member reads as undefined, or as an empty string once converted, so the checks
        // below catch absent members along with wrong ones.
        const QJsonValue t = object.value(QStringLiteral("t"));
        const auto kind = kindNamed(object.value(QStringLiteral("kind")).toString());
        const QString link = object.value(QStringLiteral("link")).toString();
        // Beyond any session's length, and within the exact whole numbers of a double.
        if (!t.isDouble() || t.toDouble() < 0 || t.toDouble() > MostMilliseconds)
            return problem(number, QStringLiteral("\"t\" is not a number of milliseconds"));
        if (!kind)
            return problem(number, QStringLiteral("\"kind\" is none of sent, received, command and link"));
        // An empty text is fine, but the member must be there and be a string.
        if (!object.value(QStringLiteral("text")).isString())
            return problem(number, QStringLiteral("\"text\" is missing"));
        // Of several links, a command given to every one of them names none.
        const bool everyLink = link.isEmpty() && *kind == Kind::Command && recording.header.links.size() > 1;
        if (!everyLink && !linkNamed(recording.header, link))
            return problem(number, QStringLiteral("link \"%1\" is not one of the header's").arg(link));
        // A fraction of a millisecond is cut off: 12.7 becomes 12. Times are not compared with
        // those of earlier entries, so a caller that needs them in order must see to it.
        recording.entries.append({qint64(t.toDouble()), object.value(QStringLiteral("wall")).toString(), link, *kind,
                                  object.value(QStringLiteral("text")).toString(), number});
    }
    // A header without entries is a valid recording with an empty list.
    return recording;
}

std::variant<Recording, RecordingError> readRecording(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return RecordingError{QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString())};
    // One byte more than allowed is asked for, which tells a file at the limit from a larger one
    // without loading the whole of it.
    const QByteArray content = file.read(MaxRecordingSize + 1);
    // Checked before the size, since a failed read may leave content short and would pass as a
    // cut-off recording.
    if (file.error() != QFileDevice::NoError)
        return RecordingError{QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString())};
    if (content.size() > MaxRecordingSize)
        return RecordingError{QStringLiteral("cannot read %1: it is larger than %2 bytes, the most a recording may be")
                                  .arg(fileName)
                                  .arg(MaxRecordingSize)};
    return parseRecording(fileName, content);
}

QString recordedName(const QString &name)
{
    return name.isEmpty() ? QString::fromLatin1(DefaultLinkName) : name;
}

// Gives the first link of that name, or null. The pointer leads into header.links, so it holds
// only while the header lives and its list is unchanged.
const LinkInfo *linkNamed(const Header &header, const QString &name)
{
    for (const LinkInfo &link : header.links)
        if (link.name == name)
            return &link;
    return nullptr;
}

QString listenedPort(const Recording &recording, const QString &link)
{
    const LinkInfo *info = linkNamed(recording.header, link);
    // The header's port is where the search begins; a later start command may replace it.
    QString port = info ? info->port : QString();
    for (const Entry &entry : recording.entries) {
        if (entry.link != link)
            continue;
        // Once a record has come in, the port it came through is settled. With 5010 in the header,
        // a start on 5020 before that record gives 5020, and a start on 5030 after it changes
        // nothing.
        if (entry.kind == Kind::Received)
            break;
        if (entry.kind != Kind::Command)
            continue;
        const ParsedLine parsed = parseCommand(entry.text);
        if (const auto *command = std::get_if<Command>(&parsed))
            // A start on no port number listened nowhere.
            if (const auto *start = std::get_if<command::Start>(command);
                start && start->port && isLinkPort(*start->port))
                port = *start->port;
    }
    return port;
}

// Texts keep the order of the entries. A link without an entry of this kind has no key, and
// commands given to every link stand under the empty name.
QMap<QString, QStringList> textsByLink(const QList<Entry> &entries, Kind kind)
{
    QMap<QString, QStringList> texts;
    for (const Entry &entry : entries)
        if (entry.kind == kind)
            texts[entry.link].append(entry.text);
    return texts;
}

} // namespace pmsbench::recording
