#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <deque>
#include <vector>

namespace vantrel { class VANTREL2; }

namespace pmsbench {

class LinkSet;

// What went over the links, for hosts that show or query it: every record
// sent and received, every record the bench dropped and every conformance
// warning, each with a number from one sequence. The sequence is also
// handed out to other events a host numbers beside these (nextSeq), so
// that "since N" means the same for all of them. Bounded: past the limit
// the oldest entries go, and dropped() counts them.
class Journal : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Received, Sent, Dropped, Warning };
    struct Entry
    {
        quint64 seq = 0;
        QDateTime time;
        QString link; // the link's name; empty while the bench has one link
        Kind kind = Kind::Received;
        QString record; // without STX and ETX; empty for a warning about no record
        QString rule;   // a warning's rule
        QString reason; // why a record was dropped, or what a warning is about

        // The record's type: its first two characters ("PS", "LS"...).
        QString type() const { return record.left(2); }
        // The value of a standard record's field, such as "RN"; empty
        // when the record has none (or is a classic one).
        QString field(QStringView id) const;
    };
    // A test session of a day's floods fits; a week's does not need to.
    static constexpr qsizetype DefaultLimit = 100000;

    explicit Journal(qsizetype limit = DefaultLimit, QObject *parent = nullptr);

    // Follows every link of the set from now on, or those from index first
    // on (links added to the set since it was watched).
    void watch(const LinkSet &links, qsizetype first = 0);
    void watch(const QString &linkName, vantrel::VANTREL2 &link);

    // The next number of the sequence, for an event that is not an entry.
    quint64 nextSeq() { return ++m_lastSeq; }
    quint64 lastSeq() const { return m_lastSeq; }

    const std::deque<Entry> &entries() const { return m_entries; }
    // The entries numbered after seq, oldest first.
    std::vector<Entry> since(quint64 seq) const;
    // The first of them, in entries(), without a copy.
    std::deque<Entry>::const_iterator after(quint64 seq) const;
    // Entries the bound let go since the last clear.
    quint64 dropped() const { return m_dropped; }
    qsizetype limit() const { return m_limit; }
    // Forgets the entries of the kinds given (the sequence goes on).
    void clear(std::initializer_list<Kind> kinds);

signals:
    void appended(const pmsbench::Journal::Entry &entry);

private:
    void append(Entry entry);
    // Now, in local time. The offset from UTC is looked up once a second:
    // the lookup costs a flood more than the rest of an entry.
    QDateTime now();
    qint64 m_offsetSecond = -1; // the second, since the epoch, m_offset was looked up in
    int m_offset = 0;
    qsizetype m_limit;
    std::deque<Entry> m_entries;
    quint64 m_lastSeq = 0;
    quint64 m_dropped = 0;
};

} // namespace pmsbench
