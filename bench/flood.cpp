#include "flood.h"

#include "classic/decoder.h"
#include "linetexts.h"
#include "log/logline.h"
#include "wire/framer.h"

namespace flood {

namespace {

// What the control takes from its socket at a time.

QByteArray framed(const QByteArray &record)
{
    return vantrel::STX + record + vantrel::ETX;
}

QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Every record differs a little from its neighbours, so that a record lost,
// repeated or swapped shows in the lines.
QDateTime momentOf(int i)
{
    return QDateTime(QDate(2024, 1 + i % 12, 1 + i % 28), QTime(i % 24, i % 60, (i / 60) % 60), Qt::UTC);
}

QString dateOf(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyMMdd"));
}

QString timeOf(const QDateTime &when)
{
    return two(when.time().hour()) + two(when.time().minute()) + two(when.time().second());
}

// The i-th record's telephone posting by value, with the line it gives.
QString phoneCharge(int i, qint32 postingNo, const QString &room, const QDateTime &when, std::vector<QString> &lines)
{
    const int euros = i % 1000, cents = i % 100;
    lines.push_back(
        pmsbench::phoneChargeLine(room, euros + cents / 100.0, when, QStringLiteral("0612345678"), postingNo));
    return QStringLiteral("PS|PTC|RN%1|P#%2|DA%3|TI%4|DD0612345678|DU000142|TA%5%6|")
        .arg(room)
        .arg(postingNo)
        .arg(dateOf(when), timeOf(when))
        .arg(euros)
        .arg(two(cents));
}

} // namespace

QByteArray linkStart()
{
    return framed("LS|");
}

Flood make(int records)
{
    Flood flood;
    flood.bytes.reserve(qsizetype(records) * 64);
    flood.lines.reserve(size_t(records));
    for (int i = 0; i < records; ++i) {
        const QString room = QString::number(100 + i % 900);
        const QDateTime when = momentOf(i);
        const QString da = dateOf(when);
        const QString ti = timeOf(when);
        QString record;
        switch (i % 5) {
        case 0:
            record = phoneCharge(i, i, room, when, flood.lines);
            break;
        case 1: {
            const QString article = QStringLiteral("%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
            const QString posting = QStringLiteral("%1").arg(i % 100000, 5, 10, QLatin1Char('0'));
            record = QStringLiteral("PS|PTM|RN%1|P#%2|DA%3|TI%4|MA%5|M#%6|")
                         .arg(room, posting, da, ti, article)
                         .arg(1 + i % 9);
            flood.lines.push_back(pmsbench::minibarChargeLine(room, article, 1 + i % 9, when, posting));
            break;
        }
        case 2:
            record = QStringLiteral("WR|RN%1|DA%2|TI%3|").arg(room, da, ti);
            flood.lines.push_back(pmsbench::wakeupRequestLine(room, when));
            break;
        case 3: {
            const QString answer = i % 2 ? QStringLiteral("OK") : QStringLiteral("NR");
            record = QStringLiteral("WA|RN%1|DA%2|TI%3|AS%4|").arg(room, da, ti, answer);
            flood.lines.push_back(pmsbench::wakeupAnswerLine(room, when, answer));
            break;
        }
        default: {
            const QString status = QString::number(1 + i % 6);
            record = QStringLiteral("RE|RN%1|CS%2|").arg(room, status);
            flood.lines.push_back(pmsbench::roomStatusLine(room, status));
            break;
        }
        }
        flood.bytes += framed(record.toLatin1());
    }
    return flood;
}

QByteArray framedRecord(const QString &record)
{
    return framed(record.toLatin1());
}

QString guestRoom(int guest)
{
    return QString::number(101 + guest);
}

StandardFlood makeStandard(int records, int guests)
{
    StandardFlood flood;
    flood.bytes.reserve(qsizetype(records) * 64);
    flood.lines.reserve(size_t(records));
    QString wakeupRoom;
    QDateTime wakeupAt;
    for (int i = 0; i < records; ++i) {
        const QString room = guestRoom(i % guests);
        const QDateTime when = momentOf(i);
        const QString da = dateOf(when);
        const QString ti = timeOf(when);
        QString record;
        switch (i % 5) {
        // Posting numbers run from 1, as an interface's do.
        case 0:
            record = phoneCharge(i, i + 1, room, when, flood.lines);
            break;
        case 1: {
            const QString article = QStringLiteral("%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
            record = QStringLiteral("PS|PTM|RN%1|P#%2|DA%3|TI%4|MA%5|M#%6|")
                         .arg(room)
                         .arg(i + 1)
                         .arg(da, ti, article)
                         .arg(1 + i % 9);
            flood.lines.push_back(pmsbench::minibarChargeLine(room, article, 1 + i % 9, when, QString::number(i + 1)));
            break;
        }
        case 2:
            // Wake-up times carry no clock: any date will do.
            record = QStringLiteral("WR|RN%1|DA%2|TI%3|").arg(room, da, ti);
            flood.lines.push_back(pmsbench::wakeupRequestLine(room, when));
            wakeupRoom = room;
            wakeupAt = when;
            break;
        case 3: {
            // The answer to the request just before it.
            const QString answer = i % 2 ? QStringLiteral("OK") : QStringLiteral("NR");
            const QDateTime at = wakeupAt;
            record = QStringLiteral("WA|RN%1|DA%2|TI%3|AS%4|").arg(wakeupRoom, dateOf(at), timeOf(at), answer);
            flood.lines.push_back(pmsbench::wakeupAnswerLine(wakeupRoom, at, answer));
            break;
        }
        default: {
            const QString status = QString::number(1 + i % 6);
            record = QStringLiteral("RE|RN%1|RS%2|").arg(room, status);
            flood.lines.push_back(pmsbench::roomStatusLine(room, status));
            break;
        }
        }
        flood.bytes += framed(record.toLatin1());
        flood.records.append(record);
    }
    return flood;
}

StandardFlood makePostings(int first, int count, int guests)
{
    StandardFlood flood;
    flood.bytes.reserve(qsizetype(count) * 80);
    flood.lines.reserve(size_t(count));
    for (int i = first; i < first + count; ++i) {
        const QString record = phoneCharge(i, i + 1, guestRoom(i % guests), momentOf(i), flood.lines);
        flood.bytes += framed(record.toLatin1());
        flood.records.append(record);
    }
    return flood;
}

StandardFlood makePointOfSale(int sales, int guests)
{
    StandardFlood flood;
    flood.lines.reserve(size_t(sales) * 2);
    for (int i = 0; i < sales; ++i) {
        const QString room = guestRoom(i % guests);
        const QString reservation = QString::number(1 + i % guests);
        const QDateTime when = momentOf(i);
        const QString stamp = QStringLiteral("DA%1|TI%2|").arg(dateOf(when), timeOf(when));
        const QString amount = QString::number(100 + i % 5000);
        for (const QString &record :
             {QStringLiteral("PR|WSPOS1|PMROOM|PI%1|%2P#%3|").arg(room, stamp).arg(2 * i + 1),
              QStringLiteral("PR|WSPOS1|PMROOM|RN%1|G#%2|TA%3|%4P#%5|")
                  .arg(room, reservation, amount, stamp)
                  .arg(2 * i + 2)}) {
            flood.bytes += framed(record.toLatin1());
            flood.records.append(record);
        }
        flood.lines.push_back(pmsbench::logline::postingInquiry(QStringLiteral("POS1"), room, 1, QStringLiteral("OK"), {})
                                  .text());
        flood.lines.push_back(pmsbench::logline::postingRequest(QStringLiteral("POS1"), room, reservation,
                                                                QStringLiteral("ROOM"), amount.toDouble() / 100,
                                                                QStringLiteral("OK"), {})
                                  .text());
    }
    return flood;
}

QStringList standardDescription()
{
    return {QStringLiteral("LD|IFFloodInterface|V#1.0|"),
            QStringLiteral("LR|RIPS|FLRNPTP#DATIDDDUTAMAM#|"),
            QStringLiteral("LR|RIRE|FLRNRS|"),
            QStringLiteral("LR|RIWR|FLRNDATI|"),
            QStringLiteral("LR|RIWA|FLRNDATIAS|"),
            QStringLiteral("LR|RIGI|FLRNGNGLGS|")};
}

QStringList standardRecordTypes()
{
    return {QStringLiteral("PS"), QStringLiteral("RE"), QStringLiteral("WR"), QStringLiteral("WA"),
            QStringLiteral("GI")};
}

qsizetype pureWork(QByteArrayView bytes, const std::function<void(QByteArrayView line)> &onLine)
{
    using namespace vantrel::inbound;
    using namespace pmsbench;
    vantrel::Framer framer;
    QByteArray batch;
    const LineForms forms{QLocale()};
    qsizetype lines = 0;
    for (qsizetype at = 0; at < bytes.size(); at += vantrel::ReadChunkSize) {
        framer.feed(bytes.sliced(at, std::min<qsizetype>(vantrel::ReadChunkSize, bytes.size() - at)).toByteArray());
        while (framer.hasFrame()) {
            const Event event = decodeRecord(framer.takeFrame());
            LogLine line;
            if (const auto *e = std::get_if<ChargeByValue>(&event))
                line = logline::phoneCharge(e->roomnumber, e->charge, e->calldate, e->dialedDigits, e->postingNo);
            else if (const auto *e = std::get_if<MinibarPosting>(&event))
                line = logline::minibarCharge(e->roomnumber, e->articleno, e->amount, e->calldate, e->postingNo);
            else if (const auto *e = std::get_if<WakeupRequested>(&event))
                line = logline::wakeupRequest(e->roomnumber, e->wakeuptime);
            else if (const auto *e = std::get_if<WakeupAnswered>(&event))
                line = logline::wakeupAnswer(e->roomnumber, e->wakeuptime, e->wksuccess);
            else if (const auto *e = std::get_if<RoomStatus>(&event))
                line = logline::roomStatus(e->roomnumber, e->status);
            else
                continue;
            line.appendTo(batch, forms);
            batch += '\n';
        }
        // As the headless bench does: the lines of one read leave together.
        for (QByteArrayView rest = batch; !rest.isEmpty();) {
            const qsizetype end = rest.indexOf('\n');
            onLine(rest.first(end));
            rest = rest.sliced(end + 1);
            ++lines;
        }
        batch.resize(0);
    }
    return lines;
}

} // namespace flood
