// The protocol core and the log lines on their own, and back to back over the
// flood's bytes in memory: the limit of the work itself, without a socket or
// an event loop.
#include "classic/timestamps.h"
#include "countalloc.h"
#include "flood.h"
#include "log/logline.h"
#include "machine/linkmachine.h"
#include "rules/conformance.h"
#include "wire/framer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

namespace {

constexpr int FloodRecords = 200'000;

const flood::Flood &theFlood()
{
    static const flood::Flood flood = flood::make(FloodRecords);
    return flood;
}

// Bytes per second the framer cuts into frames, fed in the control's read size.
void BM_Framer(benchmark::State &state)
{
    const QByteArray &bytes = theFlood().bytes;
    for (auto _ : state) {
        vantrel::Framer framer;
        qsizetype frames = 0;
        for (qsizetype at = 0; at < bytes.size(); at += vantrel::ReadChunkSize) {
            framer.feed(bytes.sliced(at, std::min<qsizetype>(vantrel::ReadChunkSize, bytes.size() - at)));
            while (framer.hasFrame()) {
                benchmark::DoNotOptimize(framer.takeFrame());
                ++frames;
            }
        }
        if (frames != FloodRecords)
            state.SkipWithError("the framer lost frames");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations() * FloodRecords);
}
BENCHMARK(BM_Framer)->Unit(benchmark::kMillisecond);

// Lines per second of each kind of log line, made and written as UTF-8 into
// a batch as the headless bench writes them, with the values a decoded record gives.
template <typename MakeLine>
void logLine(benchmark::State &state, MakeLine makeLine)
{
    QByteArray batch;
    int inBatch = 0;
    const pmsbench::LineForms forms(QLocale::c());
    for (auto _ : state) {
        makeLine().appendTo(batch, forms);
        batch += '\n';
        if (++inBatch == 256) {
            benchmark::DoNotOptimize(batch.data());
            batch.resize(0);
            inBatch = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

const QString room = QStringLiteral("204");
const QDateTime when(QDate(2015, 6, 14), QTime(9, 30, 5), Qt::UTC);

using namespace pmsbench;
BENCHMARK_CAPTURE(logLine, room_status, [] { return logline::roomStatus(room, QStringLiteral("2")); });
BENCHMARK_CAPTURE(logLine, wakeup_request, [] { return logline::wakeupRequest(room, when); });
BENCHMARK_CAPTURE(logLine, wakeup_cancel, [] { return logline::wakeupCancel(room, when); });
BENCHMARK_CAPTURE(logLine, wakeup_answer, [] { return logline::wakeupAnswer(room, when, QStringLiteral("OK")); });
BENCHMARK_CAPTURE(logLine, phone_charge,
                  [] { return logline::phoneCharge(room, 12.5, when, QStringLiteral("0612345678"), 317); });
BENCHMARK_CAPTURE(logLine, minibar_charge,
                  [] { return logline::minibarCharge(room, QStringLiteral("0012"), 2, when, QStringLiteral("0319")); });

// Records per second through framer, decoder and log lines, back to back.
void BM_PureWork(benchmark::State &state)
{
    const flood::Flood &flood = theFlood();
    for (auto _ : state) {
        qsizetype characters = 0;
        const qsizetype lines = flood::pureWork(flood.bytes, [&](QByteArrayView line) { characters += line.size(); });
        benchmark::DoNotOptimize(characters);
        if (lines != FloodRecords)
            state.SkipWithError("records gave no line");
    }
    state.SetItemsProcessed(state.iterations() * FloodRecords);
}
BENCHMARK(BM_PureWork)->Unit(benchmark::kMillisecond);

// The standard mode's received path over a well-behaved interface's flood:
// the records as the checker and the link machine meet them. Every record
// has its own moment, 10 ms after the one before, and every 40,000th is a
// link check (LS) stamped with that moment: a few checks, each more than five
// minutes after the last.
namespace standardflood {

using namespace vantrel::standard;

constexpr int LinkCheckEvery = 40'000;
constexpr qint64 MillisecondsApart = 10;

struct Received
{
    QString text;
    RecordFields fields;
    QByteArray frame;
    QDateTime now;
    bool wakeupAnswer = false;
};

// The flood over the rooms of so many guests, made once for each number.
const std::vector<Received> &flood(int guests)
{
    static std::map<int, std::vector<Received>> made;
    std::vector<Received> &all = made[guests];
    if (!all.empty())
        return all;
    const flood::StandardFlood data = flood::makeStandard(FloodRecords, guests);
    const QDateTime start = QDateTime::currentDateTime();
    for (qsizetype i = 0; i < data.records.size(); ++i) {
        const QDateTime now = start.addMSecs(i * MillisecondsApart);
        if (i > 0 && i % LinkCheckEvery == 0) {
            const QString ls = QStringLiteral("LS|DA%1|TI%2|")
                                   .arg(now.toString(QStringLiteral("yyMMdd")), now.toString(QStringLiteral("HHmmss")));
            all.push_back({ls, RecordFields::of(ls), flood::framedRecord(ls), now, false});
        }
        const QString &text = data.records[i];
        all.push_back({text, RecordFields::of(text), flood::framedRecord(text), now, text.startsWith(u"WA")});
    }
    return all;
}

Declaration declaration()
{
    Declaration declared(QStringLiteral("FloodInterface"), QStringLiteral("1.0"));
    for (const QString &lr : flood::standardDescription()) {
        const RecordFields f = RecordFields::of(lr);
        if (f.type != u"LR")
            continue;
        RecordDeclaration record{f.text(u"RI"), {}};
        const QString list = f.text(u"FL");
        for (qsizetype i = 0; i + 1 < list.size(); i += 2)
            record.fieldIds.append(list.mid(i, 2));
        declared.declare(record);
    }
    return declared;
}

Hotel hotel(int guests)
{
    Hotel h;
    for (int g = 0; g < guests; ++g)
        h.guests.append(Guest{flood::guestRoom(g),
                              QStringLiteral("Guest %1").arg(g),
                              QStringLiteral("EN"),
                              false,
                              ++h.lastReservation,
                              false,
                              {},
                              {}});
    h.reindex();
    return h;
}

// The pending wake-up a WA answers: the WR just before it.
Wakeup wakeupOf(const RecordFields &f)
{
    return {f.text(u"RN"), *vantrel::timestamps::readDateTimeFields(f.bytes(u"DA"), f.bytes(u"TI"))};
}

QString stamped(const char *type, const QDateTime &now)
{
    return QLatin1StringView(type) + QStringLiteral("|DA") + now.toString(QStringLiteral("yyMMdd"))
        + QStringLiteral("|TI") + now.toString(QStringLiteral("HHmmss")) + u'|';
}

// A link machine with the flood's description, up, and with the hotel's guests checked in.
void handshake(LinkMachine &machine, const QDateTime &now)
{
    machine.connected(now);
    for (QString record : flood::standardDescription()) {
        record += stamped("", now).sliced(1);
        machine.received(flood::framedRecord(record), now);
    }
    machine.received(flood::framedRecord(stamped("LA", now)), now);
}

} // namespace standardflood

// Records per second of the conformance checker alone over the standard
// flood, each record split into fields as the link machine hands them over
// (the split is the harness's, taken off with it): the checker is the first
// to read a record's timestamp, which its fields then keep. The hotel has
// state.range(0) guests.
void BM_ConformanceReceived(benchmark::State &state)
{
    using namespace standardflood;
    const std::vector<Received> &records = flood(int(state.range(0)));
    const Declaration declared = declaration();
    Hotel h = hotel(int(state.range(0)));
    h.wakeups.append(Wakeup{});
    Warnings warnings;
    for (auto _ : state) {
        Conformance rules;
        rules.connected();
        const Conformance::LinkState link{true, false, declared, h};
        for (const Received &r : records) {
            // The link machine keeps the pending wake-up; here it is set by hand.
            if (r.wakeupAnswer)
                h.wakeups[0] = wakeupOf(r.fields);
            rules.received(RecordFields::of(r.text), r.text, link, r.now, warnings);
        }
        if (!warnings.empty()) {
            static std::string message;
            message = ("a warning on a well-behaved flood: " + QString::fromLatin1(ruleId(warnings[0].rule)) + u' '
                       + warnings[0].detail + u' ' + warnings[0].record)
                          .toStdString();
            state.SkipWithError(message.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(records.size()));
}
BENCHMARK(BM_ConformanceReceived)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same: setting the pending wake-up and splitting each record as the
// checker's benchmark does, and nothing else, to take from it.
void BM_ConformanceHarness(benchmark::State &state)
{
    using namespace standardflood;
    const std::vector<Received> &records = flood(100);
    Hotel h = hotel(100);
    h.wakeups.append(Wakeup{});
    for (auto _ : state) {
        for (const Received &r : records) {
            if (r.wakeupAnswer)
                h.wakeups[0] = wakeupOf(r.fields);
            const RecordFields fields = RecordFields::of(r.text);
            benchmark::DoNotOptimize(&fields);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * qint64(records.size()));
}
BENCHMARK(BM_ConformanceHarness)->Unit(benchmark::kMillisecond);

// Records per second of the whole link machine over the same records framed,
// on an up link with the flood's description and the hotel's guests: decoding,
// the events, the answers to link checks and the checker's part. Each pass is
// a link of its own (LE, then the handshake again), so that its P#s are new.
void BM_LinkMachineReceived(benchmark::State &state)
{
    using namespace standardflood;
    const std::vector<Received> &records = flood(int(state.range(0)));
    LinkMachine machine;
    const QDateTime start = records.front().now;
    handshake(machine, start);
    // The operator's check-ins as the program makes them: the hotel first,
    // then the link tells of it.
    for (int g = 0; g < state.range(0); ++g)
        machine.deliver(machine.sharedHotel()->operatorRecord(
            QStringLiteral("GI|RN%1|GNGuest %2|GLEN|GSN|").arg(flood::guestRoom(g)).arg(g)));
    // Every data record must be taken (an event that is no Dropped) and none warned about.
    const auto dataRecords = qint64(
        std::count_if(records.begin(), records.end(), [](const Received &r) { return r.fields.type != u"LS"; }));
    bool warned = false;
    for (auto _ : state) {
        qint64 taken = 0;
        for (const Received &r : records) {
            const Actions actions = machine.received(r.frame, r.now);
            for (const Action &action : actions) {
                const auto *notice = std::get_if<Notice>(&action);
                warned = warned || (notice && std::holds_alternative<Warning>(*notice));
                const auto *raised = std::get_if<Raise>(&action);
                taken += raised && !std::holds_alternative<vantrel::inbound::Dropped>(raised->event);
            }
        }
        if (warned || taken != dataRecords) {
            state.SkipWithError(warned ? "a warning on a well-behaved flood" : "the link machine dropped records");
            break;
        }
        state.PauseTiming();
        machine.endLink(start);
        machine.disconnected();
        handshake(machine, start);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * qint64(records.size()));
}
BENCHMARK(BM_LinkMachineReceived)->Arg(100)->Unit(benchmark::kMillisecond);

// A day of the hotel at its size, as the operator's commands and the
// interface's records make it: state.range(0) guests check in and then out,
// in an order that takes them from all over the list; state.range(0)
// wake-ups are asked for and then cancelled, likewise. The lookups take the
// same time whatever the size; what grows with it is closing up the list
// after one from its middle goes, a single move of what follows it.
using vantrel::standard::Hotel;
using vantrel::standard::RecordFields;

std::vector<int> spreadOrder(int count)
{
    std::vector<int> order(std::size_t(count), 0);
    for (int i = 0; i < count; ++i)
        order[std::size_t(i)] = int((qint64(i) * 7919) % count); // 7919 is prime: a permutation for these counts
    return order;
}

// A point-of-sale's inquiry on a hotel of state.range(0) guests: the
// guests of a room, then the names that begin with the text, each a pass
// over the guests (a name can begin anywhere in the list).
void BM_InquiryMatches(benchmark::State &state)
{
    Hotel hotel;
    for (int g = 0; g < state.range(0); ++g)
        hotel.operatorRecord(QStringLiteral("GI|RN%1|GNGuest %1|GLEN|GSN|").arg(g));
    const QString room = QString::number(state.range(0) / 2);
    const QString name = QStringLiteral("guest 1");
    for (auto _ : state) {
        benchmark::DoNotOptimize(hotel.guestsMatching(room, 9));
        benchmark::DoNotOptimize(hotel.guestsMatching(name, 9));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_InquiryMatches)->Arg(100)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_HotelCheckInsAndOuts(benchmark::State &state)
{
    const int count = int(state.range(0));
    QStringList checkIns;
    QStringList checkOuts;
    for (int g = 0; g < count; ++g)
        checkIns.append(QStringLiteral("GI|RN%1|GNGuest %1|GLEN|GSN|").arg(g));
    for (const int g : spreadOrder(count))
        checkOuts.append(QStringLiteral("GO|RN%1|GSN|").arg(g));
    for (auto _ : state) {
        Hotel hotel;
        for (const QString &record : checkIns)
            benchmark::DoNotOptimize(hotel.operatorRecord(record));
        for (const QString &record : checkOuts)
            benchmark::DoNotOptimize(hotel.operatorRecord(record));
        if (!hotel.guests.isEmpty())
            state.SkipWithError("a guest stayed");
    }
    state.SetItemsProcessed(state.iterations() * count * 2);
}
BENCHMARK(BM_HotelCheckInsAndOuts)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

// What a save of the hotel's file (--hotel) costs the event loop: the copy
// handed to the save thread shares the hotel's lists, and the next posting
// booked makes the guests' list the event loop's own again, one copy of
// every guest's handles. This happens once a save, whatever the postings
// the save takes together.
void BM_HotelSaveTurn(benchmark::State &state)
{
    const int count = int(state.range(0));
    Hotel hotel;
    for (int g = 0; g < count; ++g)
        hotel.checkIn(
            {QString::number(10000 + g), QStringLiteral("Guest"), QStringLiteral("EN"), false, g + 1, false, {}, {}});
    qint64 booked = 0;
    for (auto _ : state) {
        const Hotel handedOver = hotel;
        benchmark::DoNotOptimize(hotel.guests[qsizetype(booked++ % count)].book(
            {QStringLiteral("charge"), 150, 0, std::nullopt, QDateTime(), {}}));
        benchmark::DoNotOptimize(handedOver.guests.constData());
    }
}
BENCHMARK(BM_HotelSaveTurn)->Arg(100)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_HotelWakeups(benchmark::State &state)
{
    const int count = int(state.range(0));
    const bool cancel = state.range(1) != 0;
    const QDateTime first(QDate(2024, 3, 16), QTime(0, 0), Qt::UTC);
    const auto wakeup = [&](const char *type, int i) {
        return RecordFields::of(QLatin1StringView(type) + QStringLiteral("|RN%1|").arg(i % 500)
                                + first.addSecs(i).toString(QStringLiteral("'DA'yyMMdd'|TI'HHmmss|")));
    };
    std::vector<RecordFields> asked;
    std::vector<RecordFields> cancelled;
    for (int i = 0; i < count; ++i)
        asked.push_back(wakeup("WR", i));
    for (const int i : spreadOrder(count))
        cancelled.push_back(wakeup("WC", i));
    for (auto _ : state) {
        Hotel hotel;
        for (const RecordFields &record : asked)
            hotel.trackWakeups(record);
        if (hotel.wakeups.size() != count)
            state.SkipWithError("a wake-up was lost");
        if (!cancel)
            continue;
        for (const RecordFields &record : cancelled)
            hotel.trackWakeups(record);
        if (!hotel.wakeups.isEmpty())
            state.SkipWithError("a wake-up stayed");
    }
    state.SetItemsProcessed(state.iterations() * count * (cancel ? 2 : 1));
}
// Asked for only, then asked for and cancelled.
BENCHMARK(BM_HotelWakeups)->ArgsProduct({{10'000, 40'000}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The benchmark claims to measure the bench's own work: check that it gives
    // the bench's lines, and count the allocations it makes on the way (the
    // check itself allocates nothing).
    std::vector<QByteArray> expected;
    for (const QString &line : theFlood().lines)
        expected.push_back(line.toUtf8());
    std::size_t next = 0;
    bool same = true;
    const unsigned long allocationsBefore = countalloc_allocations();
    flood::pureWork(theFlood().bytes, [&](QByteArrayView line) {
        same = same && next < expected.size() && line == expected[next];
        ++next;
    });
    const unsigned long allocations = countalloc_allocations() - allocationsBefore;
    if (!same || next != theFlood().lines.size()) {
        std::fprintf(stderr, "bench_core: the pure work does not give the flood's lines\n");
        return 1;
    }
    std::printf("pure_work_allocations_per_record %.3f\n", double(allocations) / FloodRecords);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
