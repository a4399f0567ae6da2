#pragma once

#include <vantrel/linkerror.h>
#include <vantrel/vantrelctl2_export.h>

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vantrel {

// The PMS side of one FIAS link: listens on a TCP port, accepts one peer at a
// time, frames records STX ... ETX, answers link start, ends the link on link
// end, turns received records into signals and method calls into records.
class VANTRELCTL2_EXPORT VANTREL2 : public QObject
{
    Q_OBJECT

public:
    explicit VANTREL2(QObject *parent = nullptr);
    ~VANTREL2() override;

    // The ten methods, in their interface order.
    void init(const QString &localport);
    void StopCom();
    void WakeupRequest(const QString &roomnumber, const QString &wkdate, const QString &wktime);
    void WakeupCancel(const QString &roomnumber, const QString &wkdate, const QString &wktime);
    void CheckinClient(const QString &roomno, const QString &guestname,
                       const QString &guestlanguage, bool guestshare);
    void guestchange();
    void CheckoutClient(const QString &roomno, bool guestshare);
    void SetDND(const QString &roomno, bool dnd);
    void SetPhoneBarring(const QString &roomno, const QString &barstatus);
    void SendMessageToPhone(const QString &roomno, const qint32 &messageno, const QString &message);

    // Shows the text of init's empty-port message. By default a modal message
    // box where the program has a QApplication, standard error otherwise.
    using MessageHook = std::function<void(const QString &text)>;
    void setMessageHook(MessageHook hook);

    // Stops handling what the peer sends while the host cannot take more
    // reports (the peer then waits in TCP's flow control); false goes on.
    void setReadingPaused(bool paused);

    // The local address that init listens on: an IPv4 or IPv6 address, or
    // empty for every address (the default). Throws LinkError for text that
    // is not an address; takes effect at the next init.
    void setListenAddress(const QString &address);

signals:
    void RoomstatusChange(const QString &roomnumber, const QString &Roomstatus);
    void WakeupRequestFromGuest(const QString &roomnumber, const QDateTime &wakeuptime);
    void WakeupCancelFromGuest(const QString &roomnumber, const QDateTime &wakeuptime);
    void WakeupAnswer(const QString &roomnumber, const QDateTime &wakeuptime, const QString &wksuccess);
    void PhoneChargeByValue(const QString &roomnumber, double charge, const QDateTime &calldate,
                            const QString &dialedDigits, qint32 PostingNo);
    void PhoneChargeByPMS(const QString &roomnumber, const QDateTime &calldate,
                          const QString &dialedDigits, qint32 duration);
    void PhoneChargeByPulses(const QString &roomnumber, qint32 pulses, const QDateTime &calldate,
                             const QString &dialedDigits, qint32 PostingNo);
    void MinibarCharge(const QString &roomnumber, const QString &articleno, qint32 amount,
                       const QDateTime &calldate, const QString &PostingNo);
    void CommunicationStarted();
    void EndOfCommunication();
    void CommunicationStopped();

    // Not one of the link's events: a record that a method did not queue
    // because too much already waits for a peer that does not read. Raised
    // from the event loop, after the method has returned.
    void RecordNotSent(const QString &record, const QString &reason);
    // Not link events either: the traffic, for hosts that show or check it.
    // A record handed to the peer, told from the event loop after the method
    // that sent it has returned; a record as it arrived, before it is handled.
    // Texts without STX and ETX. Raised only while something is connected.
    void RecordSent(const QString &record);
    void RecordReceived(const QString &record);

private:
    void sendRecord(const QString &record);
    void onPeerClosed();
    void drain();
    void scheduleDrain();
    void dispatch(const QByteArray &frame);
    void resetLink();

    // The control's state lives behind this pointer, so that it can grow
    // without changing the class's size for hosts built against an older
    // version of the library.
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace vantrel
