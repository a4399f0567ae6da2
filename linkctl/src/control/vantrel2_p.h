#pragma once

// What only VANTREL2 itself knows: its state, grouped by job, and the
// helpers its parts share. Each job's definitions live in a file of its own:
// receiving.cpp (reading the socket), outgoing.cpp (the outgoing queue,
// resync pacing and stalls), ticker.cpp (the shared clock), standardglue.cpp
// (the standard link's actions, the hotel's news and its file), signals.cpp
// (events and notices as the control's signals) and classiclink.cpp (the
// classic link's own rules).

#include <vantrel/vantrel2.h>

#include "base/overloaded.h"
#include "control/hotelsaver.h"
#include "control/linksocket.h"
#include "machine/linkmachine.h"
#include "wire/framer.h"
#include "wire/wirecodec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcWire)

namespace vantrel {

// Emits the signal of a received event. A dropped record only goes to the
// wire trace, and what the link records themselves ask of the link (an
// answer, a close) is the caller's: the modes differ there.
void emitEvent(VANTREL2 &control, const inbound::Event &event);
void emitNotice(VANTREL2 &control, const standard::Notice &notice);
// Why the classic link cannot use a code page that hides ASCII bytes inside
// its characters.
QString classicCodePageProblem(const QString &codePage);

struct VANTREL2::Private
{
    // The control as a whole.
    VANTREL2 *q;
    LinkMode mode = LinkMode::Classic;
    WireCodec codec; // both modes, at the socket's edge
    QString encodingName = codec.name(); // the codec's, as the received observer is told it
    ReceivedObserver receivedObserver;
    ReceivedObserver sentObserver;
    MessageHook messageHook; // init's empty-port message
    bool ending = false; // the control is being destroyed

    // The socket, and reading what arrives on it (receiving.cpp).
    LinkSocket *socket;
    QHostAddress listenAddress; // null: every address
    quint16 port = 0; // where init listens
    Framer framer;
    QTimer *drainTimer; // the next batch of received records
    quint64 generation = 0; // bumped whenever our side closes the link
    bool draining = false;
    bool peerClosed = false;
    bool stoppedRaised = false;
    bool readingPaused = false;
    bool reportReceived = false; // whether anyone takes RecordReceived, asked once a batch

    // Standard mode: records that wait for room at the peer, in the order
    // they were sent (outgoing.cpp). A resync goes through here whole, and
    // whatever is sent while it goes out follows it. A bill waits here as
    // one entry, whose records the machine builds as they leave.
    struct Outgoing
    {
        // Booked: a PA that tells the interface its posting is booked,
        // which waits until the hotel's file holds it (--hotel).
        enum Kind { Record, ResyncRecord, ResyncEnd, Bill, Booked } kind;
        QString record; // Record, ResyncRecord, Booked
        qsizetype guests = 0; // ResyncEnd: the guests of the resync
        quint64 save = 0; // Booked: the save of the hotel's file that holds the booking
    };
    QList<Outgoing> outgoing; // no memory while empty, as it is on an idle link
    qint64 outgoingBytes = 0; // of the Records and Booked in outgoing, bounded as the socket's queue is
    qsizetype resyncRecordsSent = 0; // of the resync going out: DS and GI handed over so far
    QTimer *feedTimer = nullptr; // the next records of outgoing, as the peer takes what it has; made when needed
    int resyncPace = 0; // resync records a second; 0: as fast as the peer takes them
    QElapsedTimer lastPaced; // when the last paced resync record went

    // A stall (StallLink, outgoing.cpp): nothing is read and nothing leaves
    // until the timer runs out; what is sent meanwhile waits here, framed,
    // in order.
    struct Stalled
    {
        QString record;
        QByteArray frame;
    };
    QTimer *stallTimer = nullptr; // made with the first stall
    std::vector<Stalled> stalledFrames;
    qint64 stalledBytes = 0;

    // The standard link (standardglue.cpp).
    standard::LinkMachine machine; // the link and its hotel, for the run
    bool ticking = false; // the clock runs, while the link listens (Ticker)
    QTimer *endTimer = nullptr; // our LE's wait for the interface's; made with the first
    // An interface was not authentic: connections are closed as they come,
    // until the operator enables the link again.
    bool linkOff = false;

    // The other links that tell of the operator's commands given to this
    // one, as the host chose them for the command at hand.
    QList<QPointer<VANTREL2>> audience;
    // Every link on this link's hotel, this one among them, once it shares
    // one: they all tell of what an interface changed in it.
    std::shared_ptr<QList<QPointer<VANTREL2>>> sharers;

    // Where the hotel is kept beyond the run, if anywhere (standardglue.cpp):
    // this link's own file, or that of the link whose hotel it shares.
    // Changes are written as they come, on the saver's thread.
    std::unique_ptr<HotelSaver> saver;
    QPointer<VANTREL2> hotelOwner; // shareHotelWith()
    bool notSavedTold = false; // the host heard that the file is not kept

    // What linkState() tells (signals.cpp): the classic link is up once LS
    // came, and an interface that went leaves the link gone until the next
    // one connects.
    bool classicStarted = false;
    bool interfaceLeft = false;
    LinkState shownState = LinkState::Closed;
    bool stateChangePending = false; // LinkStateChanged is on its way
    bool hotelChangePending = false; // HotelChanged is on its way

    explicit Private(VANTREL2 *control);

    bool isStandard() const { return mode == LinkMode::Standard; }

    // receiving.cpp
    // Reading waits while replies back up, or while a resync goes out as fast
    // as it can; a paced resync is read through, for what the interface
    // sends meanwhile. Once the peer has gone, what it sent is read to the
    // end all the same.
    // Answers that wait for the hotel's file let reading go on while they
    // are few, so that the next save takes what comes meanwhile.
    bool sendingBackedUp() const
    {
        return socket->isSendingBackedUp()
            || (!outgoing.empty() && socket->isConnected() && resyncPace == 0
                && (outgoing.front().kind != Outgoing::Booked || outgoingBytes >= HeldAnswersMark));
    }
    static constexpr qint64 HeldAnswersMark = 256 * 1024;

    // outgoing.cpp
    LinkSocket::SendResult transmit(const QString &record);
    LinkSocket::SendResult sendFrame(const QByteArray &frame, const QString &record);
    // frame: as it would have gone, for the wire trace; the record's text when null.
    void notSent(const QString &record, const QString &reason, const QByteArray &frame = {});
    // save: a Booked answer's save, 0 for any other record.
    void queue(const standard::Send &send, quint64 save = 0);
    void feed();
    void cutResync(const QString &why);
    // lastLeft: as LinkMachine::billCut, for the first bill.
    void cutBills(const QString &why, bool lastLeft = true);
    void dropOutgoing(const QString &why);
    bool stalled() const { return stallTimer && stallTimer->isActive(); }
    // Ends a stall: what waited leaves now, or (send false) is told as not sent.
    void unstall(bool send);
    // The timers that few links ever use are made on their first use: a
    // bench may hold a thousand idle links.
    QTimer &feedTimerMade();
    QTimer &stallTimerMade();

    // standardglue.cpp
    // A stalled link's clock waits with it: the interface is not silent
    // while we do not read it.
    void startClock();
    void stopClock();
    // frame: the received record that the actions answer, for the wire trace.
    void apply(const standard::Actions &actions, bool fromMethod, QByteArrayView frame = {});
    standard::Hotel &hotel() { return *machine.sharedHotel(); }
    // Tells what a command of the operator's changed in the hotel on this
    // link and its audience; or why it changed nothing.
    QString tell(const standard::HotelChange &change);
    // The one way a change of the hotel reaches other links: each of links
    // but this one that holds a standard link tells of it, where declared.
    void tellOthers(const QList<QPointer<VANTREL2>> &links, const standard::HotelChange &change);
    // Tells on this link of a change that another link of its hotel made.
    void relay(const standard::HotelChange &change);
    // A connection was taken; one that replaces another ends what belonged
    // to that one first. While the link is off it is closed at once.
    void linkConnected();
    // While our LE waits for the interface's, the wait ends on time.
    void watchEnding();
    void linkGone(bool fromMethod = false);
    void listenAgain();
    void endStandardLink();
    // Reads until the interface's LE comes, for at most its time.
    void awaitLinkEnd();
    // The answers of OK waiting for the hotel's file, once it holds them.
    void sendBookedAnswers();
    // The file of this link's hotel, if it is kept in one.
    HotelSaver *hotelSaver() const;
    // The save that holds what the hotel is now, 0 without a file kept.
    quint64 hotelChanged();
    // Waits until the hotel as it is now is in its file.
    void saveHotel();
    // A save was committed or failed: answers waiting for it may go.
    void hotelSaved();
    // Once the file is no longer kept: postings are refused, and the host
    // is told, once.
    void noticeNotSaved();
    void keepHotelIn(const QString &path, const HotelSaver::Progress &progress);
    // This link tells of owner's hotel from now on, and takes its postings.
    void shareHotelWith(Private &owner);

    // signals.cpp
    LinkState state() const;
    // Tell the host, from the event loop and once for a burst, that the
    // link's state or the hotel may have changed.
    void stateTouched();
    void hotelTouched();

    // serialglue.cpp
    // Opens the serial line that init was given (text: DEVICE[,BAUD][,LINE])
    // and hears what it tells.
    void openSerialLine(QStringView text);

    // classiclink.cpp
    // A record of the classic link, as it has always been handled.
    void classicReceived(QByteArrayView frame);
    // The classic link's connection ends from our side: as after a peer
    // that went, nothing listens any more.
    void classicGone();
};

} // namespace vantrel
