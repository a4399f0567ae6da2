// Drives two standard links that share one hotel with what the input says:
// frames of arbitrary bytes or of well-formed records with arbitrary fields,
// the operator's changes of the hotel, clock ticks, connections coming and
// going, LDs with cryptograms right or wrong on the link that authenticates.
// After every step the bounds hold, nothing the bench sends could
// break its framing, and the hotel stays whole; after the whole input a new
// interface still gets an up link on each.
//
// Input layout: a sequence of steps, each one byte saying what comes and
// the bytes it takes (see step()).

#include "machine/linkmachine.h"
#include "standard/cryptogram.h"
#include "wire/wire.h"

#include <QSet>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vantrel;
using namespace vantrel::standard;

namespace {

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_standard: %s\n", what);
        std::abort();
    }
}

class Input
{
public:
    Input(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    { }
    bool atEnd() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    QByteArray bytes(size_t n)
    {
        n = std::min(n, m_size - std::min(m_at, m_size));
        QByteArray out(reinterpret_cast<const char *>(m_data) + m_at, qsizetype(n));
        m_at += n;
        return out;
    }
    template<typename T, size_t N>
    const T &pick(const std::array<T, N> &from)
    {
        return from[byte() % N];
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

constexpr std::array<const char *, 39> RecordTypes{
    "LS", "LA", "LD", "LR", "LE", "PS", "PA", "XR", "XM", "XD", "XL", "XT", "WR", "WC", "WA", "DR", "DS", "DE", "RE", "GI",
    "GO", "GC", "NS", "NE", "XI", "XB", "ZZ", "",   "PR", "PL", "XC", "KA", "KZ", "LO", "LF", "LP", "KR", "KD", "KM"};
constexpr std::array<const char *, 43> FieldIds{"RN", "DA", "TI", "P#", "PT", "TA", "DD", "DU", "MP", "M#", "MA",
                                                "G#", "GN", "GL", "GS", "RO", "MI", "MT", "AS", "CT", "RI", "FL",
                                                "IF", "V#", "CS", "DN", "ML", "RS", "SO", "XX", "PI", "MX", "WS",
                                                "PM", "BA", "S1", "T1", "D1", "$2", "KC", "KT", "LT", "GD"};
constexpr std::array<const char *, 24> Values{"101", "102", "", "260501", "120000", "991231", "235959", "1", "250",
                                              "00000000000000000000000000007", "-5", "999999999999999999999", "Y",
                                              "N", "OK", "C", "T", "M", "RNGNG#DATITA", "DATIRNP#PTTADDDU",
                                              "1.5", "\x7f\xff", "abc|de", "00"};
// The control refuses a command without a room before the hotel sees it.
constexpr std::array<const char *, 4> Rooms{"101", "102", "103", "205"};

// The hotel the links share, whole: every guest has a room and a G# of its
// own, and the rooms' index finds each one.
void requireHotelWhole(const Hotel &hotel)
{
    QSet<qint64> reservations;
    for (qsizetype i = 0; i < hotel.guests.size(); ++i) {
        const Guest &guest = hotel.guests[i];
        require(!guest.room.isEmpty(), "a guest without a room");
        require(!reservations.contains(guest.reservation), "two guests with one G#");
        reservations.insert(guest.reservation);
        require(guest.reservation <= hotel.lastReservation, "a G# beyond the last one given");
        require(hotel.guestIn(guest.room) >= 0, "the rooms' index misses a guest");
    }
}

void requireSendable(const QString &record)
{
    require(record.size() >= 3, "a record shorter than its type");
    require(!record.contains(QChar(STX)) && !record.contains(QChar(ETX)), "STX or ETX inside a record sent");
}

struct Link
{
    LinkMachine machine;
    bool closing = false;
};

// The second link authenticates its interface with this key.
const QByteArray FuzzKey = QByteArray::fromHex("8c2f4a9e13d07b65e1f04a3c9d2b7e58");

// An LD with RT and the cryptogram of the LS stamped at: made with the key and
// the IV given, or (with another key) one that does not decrypt.
QByteArray authenticatingDescription(const QDateTime &at, const QByteArray &key, const QByteArray &iv)
{
    const QString cryptogram = cryptogramOf(key, iv, at.toString(QStringLiteral("yyMMddHHmmss")));
    return "LD|IFfuzz|V#1.0|RT1|CG" + cryptogram.toLatin1() + "|DA260501|TI120000|";
}

class Bench
{
public:
    Bench()
    {
        links[1].machine.shareHotel(links[0].machine.sharedHotel());
        links[1].machine.setAuthKey(FuzzKey);
        for (Link &link : links)
            link.machine.setBusinessDate(now.date());
    }

    std::array<Link, 2> links;
    QDateTime now{QDate(2026, 5, 1), QTime(12, 0)};

    // What a host does with the actions: sends go out (a resync is handed
    // over whole), a close is followed by the connection going, and the
    // other link tells of what this one changed.
    void apply(Link &link, const Actions &actions, int depth = 0)
    {
        bool resync = false;
        for (const Action &action : actions) {
            if (const auto *send = std::get_if<Send>(&action)) {
                requireSendable(send->record);
                resync = resync || send->resync;
            } else if (std::holds_alternative<BillWaits>(action)) {
                handOverBill(link);
            } else if (std::holds_alternative<Close>(action)) {
                link.closing = true;
            } else if (const auto *tell = std::get_if<TellSharers>(&action)) {
                require(depth == 0, "telling the other link made it tell again");
                Link &other = &link == &links[0] ? links[1] : links[0];
                apply(other, other.machine.deliver({{}, tell->records}, true), depth + 1);
            }
        }
        if (resync)
            link.machine.resyncHandedOver();
        if (link.closing) {
            link.closing = false;
            apply(link, link.machine.disconnected(), depth);
        }
    }

    // A bill leaves whole: its XB carries the sum of the XI that went before
    // it, or refuses it with BA0 and no XI at all.
    void handOverBill(Link &link)
    {
        qint64 sum = 0;
        qsizetype items = 0;
        for (;;) {
            const BillRecord next = link.machine.nextBillRecord(now);
            requireSendable(next.record);
            const RecordFields f = RecordFields::of(next.record);
            if (!next.done) {
                require(f.type == u"XI", "a bill record before the XB that is no XI");
                require(++items <= Guest::MaxFolioItems, "a bill of more items than a folio holds");
                sum += f.text(u"TA").toLongLong();
                continue;
            }
            require(f.type == u"XB", "a bill that does not end with its XB");
            require(f.text(u"BA").toLongLong() == sum, "an XB whose balance is not the sum of its items");
            link.machine.billHandedOver();
            return;
        }
    }

    // As the control tells a change: a refused one changes nothing anywhere.
    void change(const HotelChange &change)
    {
        if (!change.refused.isEmpty())
            return;
        for (Link &link : links)
            apply(link, link.machine.deliver(change, true));
    }

    void requireBounds() const
    {
        for (const Link &link : links) {
            const LinkMachine &m = link.machine;
            require(m.heldCount() <= LinkMachine::MaxHeld, "more records held than the bound");
            require(m.delayedCount() <= LinkMachine::MaxDelayed, "more answers delayed than the bound");
            require(m.declaration().records().size() <= LinkMachine::MaxRecordTypes, "more record types declared than the bound");
            require(m.declaration().fieldCount() <= LinkMachine::MaxDeclaredFields, "more fields declared than the bound");
        }
        requireHotelWhole(links[0].machine.hotel());
        for (const QList<Key> &keys : links[0].machine.hotel().keys)
            require(keys.size() <= Hotel::MaxKeysPerRoom, "more keys in a room than the bound");
    }
};

QString record(Input &in)
{
    QString text = QString::fromLatin1(in.pick(RecordTypes));
    const int fields = in.byte() % 10;
    for (int i = 0; i < fields; ++i)
        text += QString::fromLatin1(in.pick(FieldIds)) + QString::fromLatin1(in.pick(Values)) + u'|';
    return text;
}

QByteArray frameOf(QByteArray body)
{
    // The framer never hands out a frame with STX or ETX inside.
    body.replace(char(STX), '?').replace(char(ETX), '?');
    return char(STX) + body + char(ETX);
}

void operatorChange(Bench &bench, Input &in)
{
    Hotel &hotel = *bench.links[0].machine.sharedHotel();
    const QString room = QString::fromLatin1(in.pick(Rooms));
    switch (in.byte() % 14) {
    case 0:
        bench.change(hotel.operatorRecord(QStringLiteral("GI|RN%1|GNGuest %2|GLEA|GS%3|")
                                              .arg(room)
                                              .arg(in.byte())
                                              .arg(in.byte() % 2 ? 'Y' : 'N')));
        break;
    case 1:
        bench.change(hotel.operatorRecord(QStringLiteral("GO|RN%1|GS%2|").arg(room).arg(in.byte() % 2 ? 'Y' : 'N')));
        break;
    case 2:
        bench.change(hotel.roomChange(room, QString::fromLatin1(in.pick(Rooms)), in.byte() % 2));
        break;
    case 3:
        bench.change(hotel.nameChange(room, QStringLiteral("Renamed %1").arg(in.byte()), QStringLiteral("GE")));
        break;
    case 4:
        bench.change(hotel.setEquipment(room, {in.byte() % 5, in.byte() % 2 == 0, std::nullopt}));
        break;
    case 5:
        bench.change(hotel.leaveMessage(room, in.byte() % 4, QStringLiteral("Call back"), bench.now));
        break;
    case 6:
        bench.change(hotel.deleteMessage(room, in.byte() % 4, bench.now));
        break;
    case 7:
        bench.change(hotel.auditStart(bench.now));
        break;
    case 8:
        bench.change(hotel.auditEnd(bench.now));
        break;
    case 9:
        (void)hotel.setNoPost(room, in.byte() % 2);
        break;
    case 10:
        bench.change(hotel.operatorRecord(QStringLiteral("WR|RN%1|DA260501|TI%2|").arg(room).arg(in.byte() % 24 * 10000, 6, 10, QChar(u'0'))));
        break;
    case 11: {
        const KeyOrder order{KeyOrder::Kind(in.byte() % 3), in.byte() % 10 + 1, QString::fromLatin1(in.pick(Values)),
                             QString::fromLatin1(in.pick(Values))};
        bench.change(in.byte() % 2 ? hotel.makeKeys(room, order, bench.now) : hotel.deleteKeys(room, order, bench.now));
        break;
    }
    case 12:
        bench.change(hotel.changeKeys(room, QString::fromLatin1(in.pick(Rooms)), QString::fromLatin1(in.pick(Values)),
                                      {KeyOrder::New, 1, QStringLiteral("1"), QStringLiteral("FD1")}, bench.now));
        break;
    case 13:
        (void)(in.byte() % 2
                   ? hotel.setLocator(room, QString::fromLatin1(in.pick(Values)), QTime(in.byte() % 24, 0), bench.now)
                   : hotel.clearLocator(room));
        break;
    }
}

void step(Bench &bench, Input &in)
{
    const uint8_t what = in.byte();
    Link &link = bench.links[(what >> 4) & 1];
    LinkMachine &m = link.machine;
    switch (what & 0x0f) {
    case 0: // a frame of whatever bytes
        bench.apply(link, m.received(frameOf(in.bytes(in.byte())), bench.now));
        break;
    case 1:
    case 2:
    case 3: // a well-formed record of arbitrary fields
        bench.apply(link, m.received(frameOf(record(in).toLatin1()), bench.now));
        break;
    case 4:
    case 5:
        operatorChange(bench, in);
        break;
    case 6: // the clock moves on, by seconds or by hours
        bench.now = bench.now.addSecs(in.byte() % 2 ? in.byte() : qint64(in.byte()) * 3600);
        for (Link &each : bench.links)
            bench.apply(each, each.machine.tick(bench.now));
        break;
    case 7:
        if (!m.isConnected())
            bench.apply(link, m.connected(bench.now));
        break;
    case 8:
        if (m.isConnected())
            bench.apply(link, m.disconnected());
        break;
    case 9:
        bench.apply(link, m.endLink(bench.now));
        break;
    case 10:
        bench.apply(link, m.dropLink());
        break;
    case 11:
        bench.apply(link, m.resync(bench.now));
        break;
    case 12: {
        AnswerMode mode;
        const uint8_t how = in.byte();
        mode.postings = how % 3 == 0 ? QString() : QString::fromLatin1(in.pick(Values));
        mode.postingsLeft = how % 4;
        mode.delaySeconds = (how >> 2) % 4;
        mode.silent = how >= 0xf0;
        m.setAnswerMode(mode);
        break;
    }
    case 13:
        m.setSilenceLimit(in.byte() % 8, in.byte() % 2);
        break;
    case 14: { // an LD with a cryptogram: of now's LS with the key, of another key, or of bytes
        const uint8_t how = in.byte();
        const QByteArray iv = in.bytes(16).leftJustified(16, '\0', true);
        const QByteArray record = how % 3 == 2
            ? "LD|IFfuzz|RT" + QByteArray::number(how) + "|CGFidCryptAB;" + in.bytes(in.byte()) + '|'
            : authenticatingDescription(bench.now, how % 3 == 0 ? FuzzKey : iv, iv);
        bench.apply(link, m.received(frameOf(record), bench.now));
        break;
    }
    default: // a frame of a whole valid posting, the commonest record there is
        bench.apply(link, m.received(frameOf(QByteArrayLiteral("PS|RN101|PTC|TA250|DA260501|TI120000|P#")
                                             + QByteArray::number(in.byte()) + '|'),
                                     bench.now));
        break;
    }
}

// A new interface on each link, after whatever came before, still gets
// its LS and an up link from LD and LA.
void requireLinkComesUp(Bench &bench)
{
    for (Link &link : bench.links) {
        if (link.machine.isConnected())
            bench.apply(link, link.machine.disconnected());
        const Actions opening = link.machine.connected(bench.now);
        bench.apply(link, opening);
        bool sentStart = false;
        for (const Action &action : opening) {
            if (const auto *send = std::get_if<Send>(&action))
                sentStart = sentStart || send->record.startsWith(QStringLiteral("LS|"));
        }
        require(sentStart, "a new connection got no LS");
        const bool authenticates = &link == &bench.links[1];
        bench.apply(link,
                    link.machine.received(
                        frameOf(authenticates ? authenticatingDescription(bench.now, FuzzKey, QByteArray(16, 'v'))
                                              : QByteArray("LD|IFfuzz|V#1.0|DA260501|TI120000|")),
                        bench.now));
        bench.apply(link, link.machine.received(frameOf("LA|DA260501|TI120000|"), bench.now));
        require(link.machine.isUp(), "LD and LA after a new connection left the link down");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    Bench bench;
    for (int steps = 0; !in.atEnd() && steps < 2000; ++steps) {
        step(bench, in);
        bench.requireBounds();
    }
    requireLinkComesUp(bench);
    bench.requireBounds();
    return 0;
}
