#pragma once

#include <QProcess>
#include <QStringList>
#include <QTest>

// The real Pmsbench program as a child process, read as a script reads it.
// PMSBENCH_BINARY is the program's path, given by the test's build.
class BenchProcess
{
public:
    BenchProcess() = default;
    BenchProcess(const BenchProcess &) = delete;
    BenchProcess &operator=(const BenchProcess &) = delete;
    ~BenchProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    void start(const QStringList &arguments) { process.start(QStringLiteral(PMSBENCH_BINARY), arguments); }

    void command(const QByteArray &line) { process.write(line + '\n'); }

    // Standard output's lines, as far as they have arrived.
    QStringList lines()
    {
        m_out += process.readAllStandardOutput();
        QStringList result = QString::fromUtf8(m_out).split(u'\n');
        result.removeLast(); // the unfinished rest
        return result;
    }

    QString errors()
    {
        m_err += process.readAllStandardError();
        return QString::fromUtf8(m_err);
    }

    bool waitForLine(const QString &line, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return lines().contains(line); }, timeoutMs);
    }

    bool waitForLines(int count, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return lines().size() >= count; }, timeoutMs);
    }

    // Forgets the lines read so far.
    void forgetLines() { m_out.clear(); }

    bool exitedWith(int status)
    {
        // waitForFinished is false for a process that has already finished.
        return (process.state() == QProcess::NotRunning || process.waitForFinished(5000))
            && process.exitStatus() == QProcess::NormalExit && process.exitCode() == status;
    }

    QProcess process;

private:
    QByteArray m_out;
    QByteArray m_err;
};
