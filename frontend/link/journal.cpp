/*
 * Keeps a bounded, numbered record of what the watched links report. watch connects four signals
 * of a link to handlers that build an entry, and append numbers it, makes room, stores it and
 * announces it. The lookups by number rely on append being the only way in, which keeps the
 * numbers rising along the deque.
 */
#include "link/journal.h"

#include "link/linkset.h"

#include <vantrel/vantrel2.h>

#include <algorithm>

namespace pmsbench {

QString Journal::Entry::field(QStringView id) const
{
    // "XX|RN101|G#7|": fields after the type, each led by its two-letter id.
    const QStringView text(record);
    // For "RN" in the record above, at is 2 and end is 8, so the piece is "RN101" and the value
    // "101". The first match wins, and a last field without its closing bar is still read.
    qsizetype at = text.indexOf(u'|');
    while (at >= 0 && at + 3 <= text.size()) {
        const qsizetype end = text.indexOf(u'|', at + 1);
        const QStringView piece = text.mid(at + 1, (end < 0 ? text.size() : end) - at - 1);
        if (piece.size() >= 2 && piece.first(2) == id)
            return piece.sliced(2).toString();
        at = end;
    }
    return {};
}

// At least 1: with a limit of 0, append would pop from an empty deque.
Journal::Journal(qsizetype limit, QObject *parent) : QObject(parent), m_limit(std::max<qsizetype>(limit, 1)) {}

void Journal::watch(const LinkSet &links, qsizetype first)
{
    // Watching a link twice would connect it twice and double its entries; first is there to skip
    // those already followed.
    for (qsizetype i = first; i < links.size(); ++i)
        watch(links.shownName(i), *links.at(i).control);
}

void Journal::watch(const QString &linkName, vantrel::VANTREL2 &link)
{
    using vantrel::VANTREL2;
    // The name is copied into the handlers, so entries keep the name the link had when it was
    // watched.
    const auto entry = [this, linkName](Kind kind, const QString &record) {
        Entry e;
        e.time = now();
        e.link = linkName;
        e.kind = kind;
        e.record = record;
        return e;
    };
    connect(&link, &VANTREL2::RecordSent, this,
            [this, entry](const QString &record) { append(entry(Kind::Sent, record)); });
    connect(&link, &VANTREL2::RecordReceived, this,
            [this, entry](const QString &record) { append(entry(Kind::Received, record)); });
    connect(&link, &VANTREL2::RecordDropped, this, [this, entry](const QString &record, const QString &reason) {
        Entry e = entry(Kind::Dropped, record);
        e.reason = reason;
        append(std::move(e));
    });
    connect(&link, &VANTREL2::ConformanceWarning, this,
            [this, entry](const QString &rule, const QString &detail, const QString &record, qsizetype) {
                Entry e = entry(Kind::Warning, record);
                e.rule = rule;
                e.reason = detail;
                append(std::move(e));
            });
}

QDateTime Journal::now()
{
    const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
    if (msecs / 1000 != m_offsetSecond) {
        m_offsetSecond = msecs / 1000;
        m_offset = QDateTime::fromMSecsSinceEpoch(msecs).offsetFromUtc();
    }
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, m_offset);
}

// Gaps do no harm: with entries 3, 5 and 9, asking after 5 or after 7 both give 9.
std::deque<Journal::Entry>::const_iterator Journal::after(quint64 seq) const
{
    // Numbers rise along the deque: find the first one past seq.
    return std::upper_bound(m_entries.begin(), m_entries.end(), seq,
                            [](quint64 s, const Entry &e) { return s < e.seq; });
}

std::vector<Journal::Entry> Journal::since(quint64 seq) const
{
    return {after(seq), m_entries.end()};
}

void Journal::clear(std::initializer_list<Kind> kinds)
{
    std::erase_if(m_entries, [&](const Entry &e) { return std::find(kinds.begin(), kinds.end(), e.kind) != kinds.end(); });
    // Starts again from 0 even when only some kinds are cleared.
    m_dropped = 0;
}

void Journal::append(Entry entry)
{
    entry.seq = nextSeq();
    if (m_entries.size() >= size_t(m_limit)) {
        m_entries.pop_front();
        ++m_dropped;
    }
    m_entries.push_back(std::move(entry));
    // Passes the stored entry by reference, which holds until the entry is dropped or cleared.
    emit appended(m_entries.back());
}

} // namespace pmsbench
