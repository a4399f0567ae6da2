#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

// The interface on the other end of a serial line, for tests: a
// pseudo-terminal pair made with openpty, whose far end the bench opens by
// its name. It reads the line as the serial rules cut it, checking the LRC
// of every frame by its own reckoning, and acknowledges each frame the bench
// sends unless told not to, and answers its LE with LE.
class SerialPeer : public QObject
{
    Q_OBJECT

public:
    explicit SerialPeer(QObject *parent = nullptr);
    ~SerialPeer() override;

    bool isOpen() const { return m_master >= 0; }
    // The bench's end of the line, and the link's port for it.
    QString deviceName() const { return m_deviceName; }
    QString port(const QString &settings = {}) const;

    void send(const QByteArray &bytes);
    // STX, the record, ETX and its LRC (a wrong one when asked).
    void sendRecord(const QString &record, bool rightChecksum = true);
    void sendControl(char control) { send(QByteArray(1, control)); }
    // Whether each frame the bench sends is answered ACK at once.
    void setAcknowledging(bool acknowledging) { m_acknowledging = acknowledging; }
    // The other end goes: as a cable pulled out.
    void closeLine();

    // The frames received, in order: their records, and whether each one's
    // LRC was right.
    QStringList records() const { return m_records; }
    QList<bool> checksumsRight() const { return m_checksumsRight; }
    // ACK, NAK and ENQ as they came, in order, spelled as words.
    QStringList answers() const { return m_answers; }
    void clear();
    bool waitForRecords(qsizetype count, int timeoutMs = 5000);
    bool waitForAnswers(qsizetype count, int timeoutMs = 5000);

private:
    void readLine();

    int m_master = -1;
    int m_slave = -1; // held open, so that the master reads nothing but data while the bench reopens
    QString m_deviceName;
    QSocketNotifier *m_notifier = nullptr;
    bool m_acknowledging = true;
    enum class State { Outside, InFrame, CheckByte } m_state = State::Outside;
    QByteArray m_frame;
    QStringList m_records;
    QList<bool> m_checksumsRight;
    QStringList m_answers;
};
