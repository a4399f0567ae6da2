#pragma once

#include "hotel/hotel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

// The standard link's hotel kept in an SQLite file, so that it outlives the
// run. The store only reads and writes Hotel values: whoever owns the hotel
// (today one link machine) loads it once and hands it over whenever it likes;
// the store writes what changed since the last save, in one transaction.
namespace vantrel {

class HotelStore
{
public:
    // The schema this build writes. A file of a later schema is refused: an
    // older bench would not know what it may drop. A file of an earlier
    // schema is brought up to this one as it is opened: 2 adds the folio
    // items' text, 3 the guests' data, 4 their virtual numbers and PINs (as
    // the EN and GP rows of the guests' data, which a bench of 3 would take
    // for damage).
    static constexpr int SchemaVersion = 4;
    // Marks the file as ours (SQLite's application id): "PMSB".
    static constexpr int ApplicationId = 0x504d5342;

    HotelStore(const HotelStore &) = delete;
    HotelStore &operator=(const HotelStore &) = delete;
    ~HotelStore();

    // Opens the hotel in path, creating the file (for its owner alone) when
    // there is none. A file that is not an SQLite database of ours, or of a
    // later schema, that holds values the run could not go on from, or that
    // could not be saved, is refused untouched: nothing is written to it.
    // Gives null and the reason then.
    // A file of more than LoadProgressStep guests tells how far its reading
    // got, every so many guests: guests read of all.
    using LoadProgress = std::function<void(qsizetype read, qsizetype all)>;
    static constexpr qsizetype LoadProgressStep = 25'000;
    static std::unique_ptr<HotelStore> open(const QString &path, QString *problem, const LoadProgress &progress = {});

    const QString &path() const { return m_path; }
    // The hotel as the file has it (as last saved).
    const standard::Hotel &load() const { return m_saved; }
    // Writes what differs from the last save, all of it or nothing. False and
    // problem() when the write failed, or when another program wrote into the
    // file since; the file keeps the last save, or what that program wrote.
    bool save(const standard::Hotel &hotel);
    const QString &problem() const { return m_problem; }
    // Rows written by the saves so far (guests, folio items, messages and the
    // rest): what a save costs.
    qint64 rowsWritten() const { return m_rowsWritten; }

private:
    // The file's size, times of change and header.
    struct FileMark
    {
        qint64 size = -1;
        qint64 modified = 0;
        qint64 changed = 0;
        QByteArray header;
        bool operator==(const FileMark &) const = default;
    };
    FileMark mark() const;

    HotelStore() = default;
    bool readHotel(const LoadProgress &progress);
    bool writeChanges(const standard::Hotel &hotel);
    bool writeRooms(const QSet<QString> &rooms);
    bool writeKeys(const QHash<QString, QList<standard::Key>> &keys);

    QString m_path;
    QString m_connection; // the name of our QSqlDatabase connection
    QString m_problem;
    standard::Hotel m_saved; // what the file holds
    qint64 m_rowsWritten = 0;
    // Each guest's place in the file's order (reservation -> place), as saved
    // and as the save under way makes it.
    QHash<qint64, qint64> m_places;
    QHash<qint64, qint64> m_pendingPlaces;
    qint64 m_lastPlace = 0;
    // The row of each wake-up of m_saved.wakeups, in its order, and as the
    // save under way makes them.
    QList<qint64> m_wakeupItems;
    QList<qint64> m_pendingWakeupItems;
    qint64 m_lastWakeupItem = 0;
    // The file as opened: a file removed or replaced meanwhile is not ours to
    // write any more.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    // The file as the last save left it: one that differs was written by
    // another program meanwhile, and a save would write into its data.
    FileMark m_mark;
    int m_fd = -1; // the file, read for its mark
};

} // namespace vantrel
