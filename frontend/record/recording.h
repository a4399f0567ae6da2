#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <variant>

// A recorded session: one JSON object per line. The first line says which
// version of the format it is, which version of the bench wrote it, the
// options the bench ran with and its links;
// every further line is one record sent or received, one operator command or
// one link event, keyed by the name of its link.
namespace pmsbench::recording {

// The format this bench writes and reads.
inline constexpr int Version = 1;

// A link's name in a recording: a bench's one link without a name of its
// own has the command language's name for it.
QString recordedName(const QString &name);

// A recording is one session of a person's work: minutes to hours. Beyond
// this size a file is no recording of such a session, and reading it whole
// would only fill the memory.
inline constexpr qsizetype MaxRecordingSize = 256 * 1024 * 1024;

enum class Kind { Sent, Received, Command, Link };

struct Entry
{
    qint64 t = 0; // milliseconds since the recording started
    QString wall; // the local time, ISO 8601
    QString link; // the name of the link
    Kind kind = Kind::Sent;
    QString text; // the record as decoded from the wire, the command line, or the link event
    int line = 0; // in the file
};

struct LinkInfo
{
    QString name;
    QString mode; // classic or standard
    QString encoding;
    QString port; // where it listened
    bool operator==(const LinkInfo &) const = default;
};

struct Header
{
    int version = Version;
    QString program; // the version of the bench that recorded it; empty in a recording of a bench before it
    QStringList options; // the command line, without the program
    QList<LinkInfo> links;
};

struct Recording
{
    QString fileName;
    Header header;
    QList<Entry> entries;
    QStringList warnings; // "FILE:LINE: ..." for what was left out
};

// Why a file cannot be read as a recording: "FILE:LINE: problem".
struct RecordingError
{
    QString message;
};

QString kindName(Kind kind);

// The first line, with its line end.
QByteArray headerLine(const Header &header);
// Appends one entry's line, with its line end. Escapes only what JSON must,
// and writes the rest as UTF-8, so that a flood costs little.
void appendEntry(QByteArray &out, qint64 t, QStringView wall, QStringView link, Kind kind, QStringView text);

std::variant<Recording, RecordingError> parseRecording(const QString &fileName, const QByteArray &content);
// Reads at most MaxRecordingSize bytes.
std::variant<Recording, RecordingError> readRecording(const QString &fileName);

// The link's entry in the header, or nullptr.
const LinkInfo *linkNamed(const Header &header, const QString &name);

// Where the link listened when the interface came: the port of the last
// start command before the interface's first record (the window's operator
// may have typed another port), or else the header's.
QString listenedPort(const Recording &recording, const QString &link);

// The texts of the entries of one kind, per link, in their order.
QMap<QString, QStringList> textsByLink(const QList<Entry> &entries, Kind kind);

} // namespace pmsbench::recording
