#include "control/hotelstore.h"

#include "control/hoteldamage.h"
#include "standard/readers.h"
#include "wire/wire.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

using standard::FolioItem;
using standard::Guest;
using standard::Hotel;
using standard::Message;
using standard::Key;
using standard::Locator;
using standard::RoomEquipment;
using standard::Wakeup;

namespace {

const char *const Schema[] = {
    "CREATE TABLE hotel (id INTEGER PRIMARY KEY CHECK (id = 1), last_reservation INTEGER NOT NULL, "
    "last_message INTEGER NOT NULL, business_date TEXT, audit_running INTEGER NOT NULL)",
    // place keeps the check-in order: it grows along the list, with gaps
    // where guests left, so that a check-out renumbers nobody.
    "CREATE TABLE guests (reservation INTEGER PRIMARY KEY, place INTEGER NOT NULL, room TEXT NOT NULL, "
    "name TEXT NOT NULL, language TEXT NOT NULL, share INTEGER NOT NULL, no_post INTEGER NOT NULL)",
    "CREATE TABLE folio (reservation INTEGER NOT NULL, item INTEGER NOT NULL, kind TEXT NOT NULL, "
    "amount REAL NOT NULL, units INTEGER NOT NULL, posting_no TEXT NOT NULL, at TEXT, text TEXT, "
    "PRIMARY KEY (reservation, item))",
    "CREATE TABLE messages (reservation INTEGER NOT NULL, item INTEGER NOT NULL, id INTEGER NOT NULL, "
    "text TEXT NOT NULL, at TEXT, read INTEGER NOT NULL, PRIMARY KEY (reservation, item))",
    "CREATE TABLE wakeups (item INTEGER PRIMARY KEY, room TEXT NOT NULL, at TEXT)",
    "CREATE TABLE equipment (room TEXT PRIMARY KEY, class_of_service INTEGER NOT NULL, dnd INTEGER NOT NULL, "
    "lamp INTEGER NOT NULL)",
    "INSERT INTO hotel VALUES (1, 0, 0, NULL, 0)",
};

// A guest's data by field ID (GA, GV, ...), one row a field; schema 3 on.
// From schema 4 its virtual number and PIN are rows of their own there.
const char GuestDataTable[] = "CREATE TABLE guest_data (reservation INTEGER NOT NULL, field TEXT NOT NULL, "
                              "value TEXT NOT NULL, PRIMARY KEY (reservation, field))";

const QLatin1StringView VirtualNumberRow("EN");
const QLatin1StringView VirtualPinRow("GP");

// The rooms the hotel knows came after schema 2, in a table of their own
// that any file takes as it opens: a bench before them leaves it alone.
const char RoomsTable[] = "CREATE TABLE IF NOT EXISTS rooms (room TEXT PRIMARY KEY)";
// The keys the encoders made per room, in the order made: a table of their
// own in the same way.
const char KeysTable[] = "CREATE TABLE IF NOT EXISTS room_keys (room TEXT NOT NULL, item INTEGER NOT NULL, "
                         "type TEXT NOT NULL, reservation INTEGER NOT NULL, encoder TEXT NOT NULL, "
                         "station TEXT NOT NULL, at TEXT, PRIMARY KEY (room, item))";
// The guests' locators, one a guest, likewise.
const char LocatorsTable[] = "CREATE TABLE IF NOT EXISTS locators (reservation INTEGER PRIMARY KEY, "
                             "text TEXT NOT NULL, at TEXT)";

// A moment of the hotel is a calendar value without zone: written as its
// date and time of day read, "2024-03-15T10:17:00.000".
QVariant moment(const QDateTime &at)
{
    if (!at.isValid())
        return QVariant(QMetaType(QMetaType::QString));
    return QVariant(at.date().toString(Qt::ISODate) + u'T' + at.time().toString(Qt::ISODateWithMs));
}
QDateTime momentOf(const QVariant &value)
{
    const QString text = value.toString();
    const qsizetype t = text.indexOf(u'T');
    if (value.isNull() || t < 0)
        return {};
    const QDate date = QDate::fromString(text.left(t), Qt::ISODate);
    const QTime time = QTime::fromString(text.sliced(t + 1), Qt::ISODateWithMs);
    return date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
}
// A P# is kept as its number, written as digits; a file may hold it as the
// interface wrote it, with leading zeros. Empty, or anything but a P#, is none.
std::optional<qint32> postingNumberOf(const QVariant &value)
{
    const standard::Reading number = standard::readDigits(value.toString(), standard::Sign::Unsigned);
    if (number.status != standard::Reading::Read || number.value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(number.value);
}

// Rows of one table inserted many to a statement: SQLite's work per row is a
// fraction of a statement's.
class RowInserter
{
public:
    static constexpr int RowsPerStatement = 64;

    RowInserter(const QSqlDatabase &db, const char *table, int columns)
        : m_db(db)
        , m_table(QLatin1StringView(table))
        , m_columns(columns)
        , m_full(db)
    { }
    bool add(std::initializer_list<QVariant> row, QString *problem)
    {
        m_values.append(row);
        return m_values.size() < qsizetype(RowsPerStatement) * m_columns || flush(problem);
    }
    bool flush(QString *problem)
    {
        const int rows = int(m_values.size() / m_columns);
        if (rows == 0)
            return true;
        QSqlQuery partial(m_db);
        QSqlQuery &query = rows == RowsPerStatement ? m_full : partial;
        if ((rows < RowsPerStatement || !m_fullPrepared) && !query.prepare(statement(rows))) {
            *problem = query.lastError().text();
            return false;
        }
        m_fullPrepared = m_fullPrepared || rows == RowsPerStatement;
        for (qsizetype i = 0; i < m_values.size(); ++i)
            query.bindValue(int(i), m_values[i]);
        m_values.clear();
        if (query.exec())
            return true;
        *problem = query.lastError().text();
        return false;
    }

private:
    QString statement(int rows) const
    {
        QString one = QStringLiteral("(?");
        for (int c = 1; c < m_columns; ++c)
            one += QStringLiteral(", ?");
        one += u')';
        return QStringLiteral("INSERT INTO %1 VALUES %2")
            .arg(m_table, QStringList(rows, one).join(QStringLiteral(", ")));
    }

    QSqlDatabase m_db;
    QString m_table;
    int m_columns;
    QSqlQuery m_full;
    bool m_fullPrepared = false;
    QVariantList m_values;
};

bool sameItem(const FolioItem &a, const FolioItem &b)
{
    return a.kind == b.kind && a.amount == b.amount && a.units == b.units && a.postingNo == b.postingNo && a.at == b.at
        && a.text == b.text;
}
bool sameMessages(const QList<Message> &a, const QList<Message> &b)
{
    return a.isSharedWith(b)
        || std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Message &x, const Message &y) {
               return x.id == y.id && x.text == y.text && x.at == y.at && x.read == y.read;
           });
}
bool sameWakeups(const QList<Wakeup> &a, const QList<Wakeup> &b)
{
    return a.isSharedWith(b)
        || std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Wakeup &x, const Wakeup &y) { return x.room == y.room && x.at == y.at; });
}
bool sameEquipment(const RoomEquipment &a, const RoomEquipment &b)
{
    return a.classOfService == b.classOfService && a.doNotDisturb == b.doNotDisturb && a.messageLamp == b.messageLamp;
}
bool sameGuestFields(const Guest &a, const Guest &b)
{
    return a.room == b.room && a.name == b.name && a.language == b.language && a.share == b.share
        && a.noPost == b.noPost;
}

QString connectionName()
{
    static QAtomicInteger<int> opened;
    return QStringLiteral("vantrel-hotel-%1").arg(opened.fetchAndAddRelaxed(1));
}

bool identity(const QString &path, quint64 *device, quint64 *inode)
{
    struct stat info
    { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    *device = quint64(info.st_dev);
    *inode = quint64(info.st_ino);
    return true;
}

// Runs one statement; false and the reason in problem when it fails.
bool run(QSqlQuery &query, QString *problem)
{
    if (query.exec())
        return true;
    *problem = query.lastError().text();
    return false;
}

// One prepared statement per kind of row, kept for one save.
struct Statements
{
    explicit Statements(const QSqlDatabase &db)
        : insertGuest(db)
        , updateGuest(db)
        , deleteGuest(db)
        , deleteFolio(db)
        , insertMessage(db)
        , deleteMessages(db)
        , insertData(db)
        , deleteData(db)
        , insertLocator(db)
        , deleteLocator(db)
    { }
    bool prepare(QString *problem)
    {
        const std::pair<QSqlQuery *, const char *> all[] = {
            {&insertGuest, "INSERT INTO guests VALUES (?, ?, ?, ?, ?, ?, ?)"},
            {&updateGuest,
             "UPDATE guests SET place = ?, room = ?, name = ?, language = ?, share = ?, no_post = ? "
             "WHERE reservation = ?"},
            {&deleteGuest, "DELETE FROM guests WHERE reservation = ?"},
            {&deleteFolio, "DELETE FROM folio WHERE reservation = ?"},
            {&insertMessage, "INSERT INTO messages VALUES (?, ?, ?, ?, ?, ?)"},
            {&deleteMessages, "DELETE FROM messages WHERE reservation = ?"},
            {&insertData, "INSERT INTO guest_data VALUES (?, ?, ?)"},
            {&deleteData, "DELETE FROM guest_data WHERE reservation = ?"},
            {&insertLocator, "INSERT INTO locators VALUES (?, ?, ?)"},
            {&deleteLocator, "DELETE FROM locators WHERE reservation = ?"},
        };
        for (const auto &[query, text] : all) {
            if (!query->prepare(QLatin1StringView(text))) {
                *problem = query->lastError().text();
                return false;
            }
        }
        return true;
    }
    QSqlQuery insertGuest, updateGuest, deleteGuest, deleteFolio, insertMessage, deleteMessages, insertData,
        deleteData, insertLocator, deleteLocator;
};

// Whether an SQLite file without our marks holds nothing yet, judged
// without the right to write; problem says why not, after the file's name.
bool isEmptyDatabase(const QString &path, QString *problem)
{
    const QString name = connectionName();
    bool empty = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=0"));
        QSqlQuery query(db.open() ? db : QSqlDatabase());
        if (!db.isOpen()) {
            *problem = QStringLiteral("cannot be opened: %1").arg(db.lastError().text());
        } else if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next()) {
            *problem = QStringLiteral("is damaged or not an SQLite database (%1); it is left as it is")
                           .arg(query.lastError().text());
        } else if (query.value(0).toLongLong() != 0) {
            *problem = QStringLiteral("is an SQLite database of another program, not a hotel of Pmsbench; it is "
                                      "left as it is");
        } else {
            empty = true;
        }
    }
    QSqlDatabase::removeDatabase(name);
    return empty;
}


} // namespace

// Another program that writes into the file changes one of these: its
// header holds SQLite's count of changes, and the time the inode changed
// is one no program can set back.
HotelStore::FileMark HotelStore::mark() const
{
    FileMark mark;
    struct stat info
    { };
    if (::fstat(m_fd, &info) != 0)
        return mark;
    mark.size = qint64(info.st_size);
    mark.modified = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    mark.changed = qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    mark.header.resize(100);
    const ssize_t read = ::pread(m_fd, mark.header.data(), size_t(mark.header.size()), 0);
    mark.header.resize(read < 0 ? 0 : qsizetype(read));
    return mark;
}

HotelStore::~HotelStore()
{
    if (!m_connection.isEmpty()) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    // Only now: closing any descriptor of the file would drop SQLite's lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<HotelStore> HotelStore::open(const QString &path, QString *problem, const LoadProgress &progress)
{
    const auto refuse = [&](const QString &why) {
        *problem = QStringLiteral("%1 %2").arg(path, why);
        return nullptr;
    };
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return refuse(QStringLiteral("cannot be used: Qt's SQLite driver is not installed (libqt6sql6-sqlite)"));
    QFileInfo file(path);
    if (file.exists() && !file.isFile())
        return refuse(QStringLiteral("is not a file"));
    // The guests' data is for the owner's eyes; SQLite would create the
    // file readable to all. Its journals take the file's mode.
    if (!file.exists()) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return refuse(QStringLiteral("cannot be created: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        ::close(fd);
        file.refresh();
    }
    // What the file is, judged from its header before SQLite sees it, so
    // that a file that is refused stays as it was to the byte. An empty file
    // is an empty database to SQLite.
    bool fresh = !file.exists() || file.size() == 0;
    quint32 version = 0; // user_version
    if (!fresh) {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            return refuse(QStringLiteral("cannot be read: %1").arg(probe.errorString()));
        const QByteArray header = probe.read(100);
        if (!header.startsWith(QByteArrayView("SQLite format 3\0", 16)))
            return refuse(QStringLiteral("is not a hotel file of Pmsbench (not an SQLite database); it is left as "
                                         "it is"));
        if (header.size() < 100)
            return refuse(QStringLiteral("is damaged (its header is cut short); it is left as it is"));
        const auto word = [&](int at) { return qFromBigEndian<quint32>(header.constData() + at); };
        version = word(60);
        const quint32 application = word(68); // application_id
        if (application == 0 && version == 0) {
            // Ours only when nothing is in it yet.
            if (!isEmptyDatabase(path, problem))
                return refuse(*problem);
            fresh = true;
        } else if (application != quint32(ApplicationId)) {
            return refuse(QStringLiteral("is an SQLite database of another program, not a hotel of Pmsbench; it is "
                                         "left as it is"));
        } else if (version > quint32(SchemaVersion)) {
            return refuse(QStringLiteral("was written by a later Pmsbench (hotel schema %1; this one knows up to %2); "
                                         "it is left as it is")
                              .arg(version)
                              .arg(SchemaVersion));
        } else if (version < 1) {
            return refuse(QStringLiteral("is damaged (no schema version); it is left as it is"));
        }
    }

    // A file that can be read but never saved would lose the run's hotel:
    // SQLite writes the file and a journal beside it in its folder.
    // Why a name cannot be written, or 0.
    const auto unwritable = [](const QString &name) {
        return ::faccessat(AT_FDCWD, QFile::encodeName(name).constData(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
    };
    if (const int error = unwritable(path))
        return refuse(QStringLiteral("cannot be saved: the file is read-only (%1)")
                          .arg(QString::fromLocal8Bit(std::strerror(error))));
    if (const int error = unwritable(file.absolutePath()))
        return refuse(QStringLiteral("cannot be saved: its folder %1 is not writable (%2)")
                          .arg(file.absolutePath(), QString::fromLocal8Bit(std::strerror(error))));

    std::unique_ptr<HotelStore> store(new HotelStore);
    store->m_path = path;
    store->m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (store->m_fd < 0)
        return refuse(QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    store->m_connection = connectionName();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), store->m_connection);
    db.setDatabaseName(path);
    // Another bench on the same file would save over this one's hotel: the
    // file is this store's alone while it is open.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    if (!db.open())
        return refuse(QStringLiteral("cannot be opened: %1").arg(db.lastError().text()));
    QSqlQuery query(db);
    // Taking the lock also finishes what a bench that was killed while it
    // saved left behind (SQLite rolls its save back); nothing else is written.
    if (!query.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"))
        || !query.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
        const QSqlError error = query.lastError();
        if (error.nativeErrorCode() == u"5") // SQLITE_BUSY
            return refuse(QStringLiteral("is in use by another program (another Pmsbench?); it is left as it is"));
        return refuse(QStringLiteral("cannot be opened: %1").arg(error.text()));
    }
    if (fresh) {
        bool made = true;
        for (const char *statement : Schema)
            made = made && query.exec(QLatin1StringView(statement));
        made = made && query.exec(QLatin1StringView(GuestDataTable)) && query.exec(QLatin1StringView(RoomsTable))
            && query.exec(QLatin1StringView(KeysTable)) && query.exec(QLatin1StringView(LocatorsTable))
            && query.exec(QStringLiteral("PRAGMA application_id = %1").arg(ApplicationId))
            && query.exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
        const QString why = made ? QString() : query.lastError().text();
        if (!made || !query.exec(QStringLiteral("COMMIT"))) {
            query.exec(QStringLiteral("ROLLBACK"));
            return refuse(QStringLiteral("cannot be created: %1").arg(why.isEmpty() ? query.lastError().text() : why));
        }
    } else {
        // Schema 1 had no folio text: the items it kept read as their kind.
        // Before schema 3 the guests kept no data of their own: they read
        // with none, and keep what they are given from then on.
        const bool read = (version >= 2 || query.exec(QStringLiteral("ALTER TABLE folio ADD COLUMN text TEXT")))
            && (version >= 3 || query.exec(QLatin1StringView(GuestDataTable)))
            && (version == SchemaVersion
                || query.exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion)))
            && query.exec(QLatin1StringView(RoomsTable)) && query.exec(QLatin1StringView(KeysTable))
            && query.exec(QLatin1StringView(LocatorsTable)) && store->readHotel(progress);
        // A file refused is left as it was.
        query.exec(read ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
        if (!read)
            return refuse(QStringLiteral("is damaged (%1); it is left as it is").arg(store->m_problem));
    }
    if (!identity(path, &store->m_device, &store->m_inode))
        return refuse(QStringLiteral("is gone"));
    store->m_mark = store->mark();
    return store;
}

bool HotelStore::readHotel(const LoadProgress &progress)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    Hotel hotel;
    if (!query.exec(QStringLiteral("SELECT last_reservation, last_message, business_date, audit_running FROM hotel"))
        || !query.next()) {
        m_problem = query.lastError().isValid() ? query.lastError().text() : QStringLiteral("no hotel row");
        return false;
    }
    hotel.lastReservation = query.value(0).toLongLong();
    hotel.lastMessage = query.value(1).toLongLong();
    hotel.businessDate = query.value(2).isNull() ? QDate() : QDate::fromString(query.value(2).toString(), Qt::ISODate);
    if (!query.value(2).isNull() && !hotel.businessDate.isValid()) {
        m_problem = QStringLiteral("the business date \"%1\" is not a date").arg(query.value(2).toString());
        return false;
    }
    hotel.auditRunning = query.value(3).toBool();

    // A moment as moment() writes it comes back as the same text through
    // SQLite's calendar (the "+0 days" makes it count the days again); any
    // other (a day past the month's end, no time) would be taken for no
    // moment at all.
    for (const char *table : {"folio", "messages", "wakeups", "room_keys", "locators"}) {
        if (!query.exec(QStringLiteral("SELECT at FROM %1 WHERE at IS NOT NULL AND "
                                       "strftime('%Y-%m-%dT%H:%M:%f', at, '+0 days') IS NOT at LIMIT 1")
                            .arg(QLatin1StringView(table)))) {
            m_problem = query.lastError().text();
            return false;
        }
        if (query.next()) {
            m_problem = QStringLiteral("the moment \"%1\" in %2 is not one")
                            .arg(showControls(query.value(0).toString()), QLatin1StringView(table));
            return false;
        }
    }

    QHash<qint64, qsizetype> guestAt; // reservation -> place in hotel.guests
    qsizetype guests = 0;
    if (progress) {
        if (!query.exec(QStringLiteral("SELECT count(*) FROM guests")) || !query.next()) {
            m_problem = query.lastError().text();
            return false;
        }
        guests = qsizetype(query.value(0).toLongLong());
    }
    const bool told = progress && guests > LoadProgressStep;
    if (told)
        progress(0, guests);
    if (!query.exec(QStringLiteral(
            "SELECT reservation, room, name, language, share, no_post, place FROM guests ORDER BY place"))) {
        m_problem = query.lastError().text();
        return false;
    }
    while (query.next()) {
        Guest g;
        g.reservation = query.value(0).toLongLong();
        g.room = query.value(1).toString();
        g.name = query.value(2).toString();
        g.language = query.value(3).toString();
        g.share = query.value(4).toBool();
        g.noPost = query.value(5).toBool();
        guestAt.insert(g.reservation, hotel.guests.size());
        const qint64 place = query.value(6).toLongLong();
        m_places.insert(g.reservation, place);
        m_lastPlace = std::max(m_lastPlace, place);
        hotel.guests.append(std::move(g));
        if (told && hotel.guests.size() % LoadProgressStep == 0)
            progress(hotel.guests.size(), guests);
    }
    if (!query.exec(QStringLiteral(
            "SELECT reservation, kind, amount, units, posting_no, at, text FROM folio ORDER BY reservation, item"))) {
        m_problem = query.lastError().text();
        return false;
    }
    while (query.next()) {
        const auto at = guestAt.constFind(query.value(0).toLongLong());
        if (at == guestAt.cend())
            continue; // of a guest who is gone
        // The file keeps an amount in currency units (1.5 is 1.50); the
        // hotel keeps hundredths, and a value it could not bill is damage.
        const double amount = query.value(2).toDouble() * 100;
        if (!std::isfinite(amount) || std::abs(amount) > double(standard::MaxAmount)) {
            m_problem = QStringLiteral("a folio amount of %1 is beyond what a posting carries")
                            .arg(query.value(2).toString());
            return false;
        }
        Guest &guest = hotel.guests[*at];
        const QString refused = guest.book(FolioItem{query.value(1).toString(), qRound64(amount),
                                                     query.value(3).toLongLong(), postingNumberOf(query.value(4)),
                                                     momentOf(query.value(5)), query.value(6).toString()});
        if (!refused.isEmpty()) {
            m_problem = QStringLiteral("the folio of G# %1: %2").arg(guest.reservation).arg(refused);
            return false;
        }
    }
    if (!query.exec(
            QStringLiteral("SELECT reservation, id, text, at, read FROM messages ORDER BY reservation, item"))) {
        m_problem = query.lastError().text();
        return false;
    }
    while (query.next()) {
        const auto at = guestAt.constFind(query.value(0).toLongLong());
        if (at == guestAt.cend())
            continue;
        hotel.guests[*at].messages.append(Message{query.value(1).toLongLong(), query.value(2).toString(),
                                                  momentOf(query.value(3)), query.value(4).toBool()});
    }
    if (!query.exec(QStringLiteral("SELECT reservation, field, value FROM guest_data"))) {
        m_problem = query.lastError().text();
        return false;
    }
    while (query.next()) {
        const auto at = guestAt.constFind(query.value(0).toLongLong());
        if (at == guestAt.cend())
            continue;
        Guest &g = hotel.guests[*at];
        const QString field = query.value(1).toString();
        if (field == VirtualNumberRow)
            g.virtualNumber = query.value(2).toString();
        else if (field == VirtualPinRow)
            g.virtualPin = query.value(2).toString();
        else
            g.data.insert(field, query.value(2).toString());
    }
    if (!query.exec(QStringLiteral("SELECT reservation, text, at FROM locators"))) {
        m_problem = query.lastError().text();
        return false;
    }
    while (query.next()) {
        const auto at = guestAt.constFind(query.value(0).toLongLong());
        if (at != guestAt.cend())
            hotel.guests[*at].locator = Locator{query.value(1).toString(), momentOf(query.value(2))};
    }
    if (!query.exec(QStringLiteral("SELECT room, at, item FROM wakeups ORDER BY item"))) {
        m_problem = query.lastError().text();
        return false;
    }
    while (query.next()) {
        hotel.wakeups.append(Wakeup{query.value(0).toString(), momentOf(query.value(1))});
        m_wakeupItems.append(query.value(2).toLongLong());
        m_lastWakeupItem = std::max(m_lastWakeupItem, m_wakeupItems.last());
    }
    if (!query.exec(QStringLiteral("SELECT room, class_of_service, dnd, lamp FROM equipment"))) {
        m_problem = query.lastError().text();
        return false;
    }
    while (query.next())
        hotel.equipment.insert(query.value(0).toString(),
                               RoomEquipment{query.value(1).toInt(), query.value(2).toBool(), query.value(3).toBool()});
    if (!query.exec(QStringLiteral("SELECT room FROM rooms"))) {
        m_problem = query.lastError().text();
        return false;
    }
    while (query.next())
        hotel.rooms.insert(query.value(0).toString());
    if (!query.exec(QStringLiteral("SELECT room, type, reservation, encoder, station, at FROM room_keys "
                                   "ORDER BY room, item"))) {
        m_problem = query.lastError().text();
        return false;
    }
    while (query.next())
        hotel.keys[query.value(0).toString()].append(Key{query.value(1).toString(), query.value(2).toLongLong(),
                                                         query.value(3).toString(), query.value(4).toString(),
                                                         momentOf(query.value(5))});
    m_problem = damageIn(hotel);
    if (m_problem.isEmpty() && (m_lastPlace > MostStoredNumber || m_lastWakeupItem > MostStoredNumber))
        m_problem = QStringLiteral("a row's number is past %1").arg(MostStoredNumber);
    if (!m_problem.isEmpty())
        return false;
    m_saved = std::move(hotel);
    return true;
}

bool HotelStore::save(const Hotel &hotel)
{
    // Nothing changed: the lists are still the ones saved.
    if (hotel.guests.isSharedWith(m_saved.guests) && hotel.wakeups.isSharedWith(m_saved.wakeups)
        && hotel.equipment.isSharedWith(m_saved.equipment) && hotel.keys.isSharedWith(m_saved.keys)
        && hotel.lastReservation == m_saved.lastReservation
        && hotel.lastMessage == m_saved.lastMessage && hotel.businessDate == m_saved.businessDate
        && hotel.auditRunning == m_saved.auditRunning && hotel.rooms == m_saved.rooms)
        return true;
    quint64 device = 0;
    quint64 inode = 0;
    if (!identity(m_path, &device, &inode) || device != m_device || inode != m_inode) {
        m_problem = QStringLiteral("the file was removed or replaced");
        return false;
    }
    if (mark() != m_mark) {
        m_problem = QStringLiteral("another program wrote into the file, which is left as that program wrote it");
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) {
        m_problem = db.lastError().text();
        return false;
    }
    const qint64 rowsBefore = m_rowsWritten;
    if (!writeChanges(hotel) || !db.commit()) {
        if (m_problem.isEmpty())
            m_problem = db.lastError().text();
        db.rollback();
        m_rowsWritten = rowsBefore;
        return false;
    }
    m_mark = mark();
    m_saved = hotel;
    m_places = std::move(m_pendingPlaces);
    m_wakeupItems = std::move(m_pendingWakeupItems);
    return true;
}

bool HotelStore::writeChanges(const Hotel &hotel)
{
    m_problem.clear();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    QString *problem = &m_problem;

    if (hotel.lastReservation != m_saved.lastReservation || hotel.lastMessage != m_saved.lastMessage
        || hotel.businessDate != m_saved.businessDate || hotel.auditRunning != m_saved.auditRunning) {
        query.prepare(QStringLiteral("UPDATE hotel SET last_reservation = ?, last_message = ?, business_date = ?, "
                                     "audit_running = ? WHERE id = 1"));
        query.addBindValue(hotel.lastReservation);
        query.addBindValue(hotel.lastMessage);
        query.addBindValue(hotel.businessDate.isValid() ? QVariant(hotel.businessDate.toString(Qt::ISODate))
                                                        : QVariant(QMetaType(QMetaType::QString)));
        query.addBindValue(hotel.auditRunning);
        if (!run(query, problem))
            return false;
        ++m_rowsWritten;
    }

    if (!hotel.guests.isSharedWith(m_saved.guests)) {
        Statements s(db);
        if (!s.prepare(problem))
            return false;
        QHash<qint64, qsizetype> before; // reservation -> place in m_saved.guests, made when needed
        const auto savedGuest = [&](qsizetype i, qint64 reservation) -> const Guest * {
            // Mostly the guest is where it was, or a few places before it.
            if (i < m_saved.guests.size() && m_saved.guests[i].reservation == reservation)
                return &m_saved.guests[i];
            if (before.isEmpty()) {
                for (qsizetype j = 0; j < m_saved.guests.size(); ++j)
                    before.insert(m_saved.guests[j].reservation, j);
            }
            const auto at = before.constFind(reservation);
            return at == before.cend() ? nullptr : &m_saved.guests[*at];
        };
        RowInserter items(db, "folio", 8);
        const auto writeFolio = [&](qint64 reservation, const QList<FolioItem> &folio, qsizetype from) {
            for (qsizetype i = from; i < folio.size(); ++i) {
                const FolioItem &item = folio[i];
                if (!items.add({reservation, qint64(i), item.kind, double(item.amount) / 100, item.units,
                                // A posting without P# has none: an empty text, not NULL.
                                item.postingNo ? QString::number(*item.postingNo) : QStringLiteral(""), moment(item.at),
                                item.text},
                               problem))
                    return false;
                ++m_rowsWritten;
            }
            return true;
        };
        const auto writeMessages = [&](qint64 reservation, const QList<Message> &messages) {
            for (qsizetype i = 0; i < messages.size(); ++i) {
                const Message &m = messages[i];
                for (const QVariant &value : {QVariant(reservation), QVariant(qint64(i)), QVariant(m.id),
                                              QVariant(m.text), moment(m.at), QVariant(m.read)})
                    s.insertMessage.addBindValue(value);
                if (!run(s.insertMessage, problem))
                    return false;
                ++m_rowsWritten;
            }
            return true;
        };
        const auto writeData = [&](const Guest &g) {
            QList<std::pair<QString, QString>> rows;
            for (auto it = g.data.cbegin(); it != g.data.cend(); ++it)
                rows.append({it.key(), it.value()});
            for (const auto &[field, value] : {std::pair{QString(VirtualNumberRow), &g.virtualNumber},
                                               std::pair{QString(VirtualPinRow), &g.virtualPin}}) {
                if (!value->isEmpty())
                    rows.append({field, *value});
            }
            for (const auto &[field, value] : std::as_const(rows)) {
                for (const QVariant &bound : {QVariant(g.reservation), QVariant(field), QVariant(value)})
                    s.insertData.addBindValue(bound);
                if (!run(s.insertData, problem))
                    return false;
                ++m_rowsWritten;
            }
            return true;
        };
        const auto writeLocator = [&](qint64 reservation, const std::optional<Locator> &locator) {
            if (!locator)
                return true;
            for (const QVariant &value : {QVariant(reservation), QVariant(locator->text), moment(locator->until)})
                s.insertLocator.addBindValue(value);
            ++m_rowsWritten;
            return run(s.insertLocator, problem);
        };
        const auto removeRows = [&](QSqlQuery &statement, qint64 reservation) {
            statement.addBindValue(reservation);
            ++m_rowsWritten;
            return run(statement, problem);
        };

        // The guests' places only grow along the list: a guest whose place
        // would not gets the next one, and so keeps the order on reading.
        QHash<qint64, qint64> places = m_places;
        qint64 lastPlace = 0;
        QSet<qint64> present;
        present.reserve(hotel.guests.size());
        for (qsizetype i = 0; i < hotel.guests.size(); ++i) {
            const Guest &g = hotel.guests[i];
            present.insert(g.reservation);
            const Guest *old = savedGuest(i, g.reservation);
            qint64 place = places.value(g.reservation, 0);
            const bool newPlace = old == nullptr || place <= lastPlace;
            if (newPlace) {
                place = ++m_lastPlace;
                places.insert(g.reservation, place);
            }
            lastPlace = place;
            if (old == nullptr) {
                for (const QVariant &value :
                     {QVariant(g.reservation), QVariant(place), QVariant(g.room), QVariant(g.name),
                      QVariant(g.language), QVariant(g.share), QVariant(g.noPost)})
                    s.insertGuest.addBindValue(value);
                if (!run(s.insertGuest, problem) || !writeFolio(g.reservation, g.folio, 0)
                    || !writeMessages(g.reservation, g.messages) || !writeData(g)
                    || !writeLocator(g.reservation, g.locator))
                    return false;
                ++m_rowsWritten;
                continue;
            }
            if (newPlace || !sameGuestFields(g, *old)) {
                for (const QVariant &value : {QVariant(place), QVariant(g.room), QVariant(g.name), QVariant(g.language),
                                              QVariant(g.share), QVariant(g.noPost), QVariant(g.reservation)})
                    s.updateGuest.addBindValue(value);
                if (!run(s.updateGuest, problem))
                    return false;
                ++m_rowsWritten;
            }
            if (!g.folio.isSharedWith(old->folio)) {
                // Postings are booked at the end: only the new ones are written.
                const bool grown = g.folio.size() >= old->folio.size()
                    && std::equal(old->folio.begin(), old->folio.end(), g.folio.begin(), sameItem);
                if (!grown && !removeRows(s.deleteFolio, g.reservation))
                    return false;
                if (!writeFolio(g.reservation, g.folio, grown ? old->folio.size() : 0))
                    return false;
            }
            if (!sameMessages(g.messages, old->messages)
                && (!removeRows(s.deleteMessages, g.reservation) || !writeMessages(g.reservation, g.messages)))
                return false;
            const bool dataChanged
                = g.data != old->data || g.virtualNumber != old->virtualNumber || g.virtualPin != old->virtualPin;
            if (dataChanged && (!removeRows(s.deleteData, g.reservation) || !writeData(g)))
                return false;
            if (g.locator != old->locator
                && ((old->locator && !removeRows(s.deleteLocator, g.reservation))
                    || !writeLocator(g.reservation, g.locator)))
                return false;
        }
        for (const Guest &g : m_saved.guests) {
            if (present.contains(g.reservation))
                continue;
            places.remove(g.reservation);
            if (!removeRows(s.deleteGuest, g.reservation) || !removeRows(s.deleteFolio, g.reservation)
                || !removeRows(s.deleteMessages, g.reservation) || !removeRows(s.deleteData, g.reservation)
                || (g.locator && !removeRows(s.deleteLocator, g.reservation)))
                return false;
        }
        // A folio written again goes after its old rows have gone.
        if (!items.flush(problem))
            return false;
        m_pendingPlaces = std::move(places);
    } else {
        m_pendingPlaces = m_places;
    }

    if (!sameWakeups(hotel.wakeups, m_saved.wakeups)) {
        // Wake-ups leave from anywhere and come at the end: those still in
        // the list in the same order keep their rows, the rest go, and what
        // follows the last kept one is written after it.
        QSqlQuery remove(db);
        QSqlQuery insert(db);
        if (!remove.prepare(QStringLiteral("DELETE FROM wakeups WHERE item = ?"))
            || !insert.prepare(QStringLiteral("INSERT INTO wakeups VALUES (?, ?, ?)"))) {
            *problem = remove.lastError().text() + insert.lastError().text();
            return false;
        }
        QList<qint64> items;
        items.reserve(hotel.wakeups.size());
        qsizetype j = 0;
        for (qsizetype i = 0; i < m_saved.wakeups.size(); ++i) {
            const Wakeup &old = m_saved.wakeups[i];
            if (j < hotel.wakeups.size() && hotel.wakeups[j].room == old.room && hotel.wakeups[j].at == old.at) {
                items.append(m_wakeupItems[i]);
                ++j;
                continue;
            }
            remove.addBindValue(m_wakeupItems[i]);
            if (!run(remove, problem))
                return false;
            ++m_rowsWritten;
        }
        for (; j < hotel.wakeups.size(); ++j) {
            items.append(++m_lastWakeupItem);
            insert.addBindValue(items.last());
            insert.addBindValue(hotel.wakeups[j].room);
            insert.addBindValue(moment(hotel.wakeups[j].at));
            if (!run(insert, problem))
                return false;
            ++m_rowsWritten;
        }
        m_pendingWakeupItems = std::move(items);
    } else {
        m_pendingWakeupItems = m_wakeupItems;
    }

    if (hotel.rooms != m_saved.rooms && !writeRooms(hotel.rooms))
        return false;
    if (!hotel.keys.isSharedWith(m_saved.keys) && !writeKeys(hotel.keys))
        return false;

    if (!hotel.equipment.isSharedWith(m_saved.equipment)) {
        QSqlQuery put(db);
        QSqlQuery remove(db);
        if (!put.prepare(QStringLiteral("INSERT OR REPLACE INTO equipment VALUES (?, ?, ?, ?)"))
            || !remove.prepare(QStringLiteral("DELETE FROM equipment WHERE room = ?"))) {
            *problem = put.lastError().text();
            return false;
        }
        for (auto it = hotel.equipment.cbegin(); it != hotel.equipment.cend(); ++it) {
            const auto old = m_saved.equipment.constFind(it.key());
            if (old != m_saved.equipment.cend() && sameEquipment(*old, it.value()))
                continue;
            put.addBindValue(it.key());
            put.addBindValue(it->classOfService);
            put.addBindValue(it->doNotDisturb);
            put.addBindValue(it->messageLamp);
            if (!run(put, problem))
                return false;
            ++m_rowsWritten;
        }
        for (auto it = m_saved.equipment.cbegin(); it != m_saved.equipment.cend(); ++it) {
            if (hotel.equipment.contains(it.key()))
                continue;
            remove.addBindValue(it.key());
            if (!run(remove, problem))
                return false;
            ++m_rowsWritten;
        }
    }
    return true;
}

// A room's keys go whole where they changed: a room has a few.
bool HotelStore::writeKeys(const QHash<QString, QList<Key>> &keys)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery put(db);
    QSqlQuery remove(db);
    if (!put.prepare(QStringLiteral("INSERT INTO room_keys VALUES (?, ?, ?, ?, ?, ?, ?)"))
        || !remove.prepare(QStringLiteral("DELETE FROM room_keys WHERE room = ?"))) {
        m_problem = put.lastError().text();
        return false;
    }
    const auto forget = [&](const QString &room) {
        remove.addBindValue(room);
        ++m_rowsWritten;
        return run(remove, &m_problem);
    };
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        if (m_saved.keys.value(it.key()) == it.value())
            continue;
        if (m_saved.keys.contains(it.key()) && !forget(it.key()))
            return false;
        qint64 item = 0;
        for (const Key &key : it.value()) {
            for (const QVariant &value : {QVariant(it.key()), QVariant(++item), QVariant(key.type),
                                          QVariant(key.reservation), QVariant(key.encoder), QVariant(key.station),
                                          moment(key.made)})
                put.addBindValue(value);
            if (!run(put, &m_problem))
                return false;
            ++m_rowsWritten;
        }
    }
    for (auto it = m_saved.keys.cbegin(); it != m_saved.keys.cend(); ++it) {
        if (!keys.contains(it.key()) && !forget(it.key()))
            return false;
    }
    return true;
}

// The hotel forgets no room: those it has come to know go in.
bool HotelStore::writeRooms(const QSet<QString> &rooms)
{
    QSqlQuery insert(QSqlDatabase::database(m_connection, false));
    if (!insert.prepare(QStringLiteral("INSERT OR IGNORE INTO rooms VALUES (?)"))) {
        m_problem = insert.lastError().text();
        return false;
    }
    for (const QString &room : rooms) {
        if (m_saved.rooms.contains(room))
            continue;
        insert.addBindValue(room);
        if (!run(insert, &m_problem))
            return false;
        ++m_rowsWritten;
    }
    return true;
}

} // namespace vantrel
