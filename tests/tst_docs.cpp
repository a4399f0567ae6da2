#include "headless/scriptgrammar.h"

#include "testpeer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A block of a guide's page: lines indented by four blanks, up to a blank
// line, with the paragraph before it.
struct Block
{
    QString where; // "docs/window.md:12"
    QStringList lines; // without their indent
    QString before; // the paragraph before the block
};

QList<Block> blocksOf(const QString &root, const QString &page)
{
    QFile file(root + u'/' + page);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(page));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QList<Block> blocks;
    QString paragraph;
    bool inBlock = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.startsWith(QLatin1String("    ")) && (inBlock || i == 0 || lines[i - 1].trimmed().isEmpty())) {
            if (!inBlock)
                blocks.append({QStringLiteral("%1:%2").arg(page).arg(i + 1), {}, paragraph});
            inBlock = true;
            blocks.last().lines.append(line.mid(4));
            continue;
        }
        inBlock = false;
        if (line.trimmed().isEmpty())
            paragraph.clear();
        else
            paragraph += line + u' ';
    }
    return blocks;
}

// The README and every page of docs/.
QStringList pages(const QString &root)
{
    QStringList pages{QStringLiteral("README.md")};
    for (const QString &name : QDir(root + QStringLiteral("/docs")).entryList({QStringLiteral("*.md")}, QDir::Files))
        pages.append(QStringLiteral("docs/") + name);
    return pages;
}

// Words as a shell splits them, quotes taken away; empty for a line that is
// more than one plain command (a pipe, a redirection, a job in the background).
QStringList shellWords(const QString &line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (const QChar c : line) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            inWord = true;
        } else if (c == u'|' || c == u'>' || c == u'<' || c == u'&' || c == u';' || c == u'$' || c == u'(') {
            return {};
        } else if (c.isSpace()) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

const QString Program = QStringLiteral("build/frontend/Pmsbench");

// Options that need an interface to do what the example shows, or more
// ports than a test may take: such examples are read, not run.
bool needsAnInterface(const QStringList &words)
{
    for (const char *option : {"--script", "--replay", "--hotels"})
        if (words.contains(QLatin1String(option)))
            return true;
    return false;
}

// Runs without a window: headless, or an option that prints and ends.
bool runsHeadless(const QStringList &words)
{
    for (const char *option : {"--headless", "--to-script", "--rules", "--version", "--help"})
        if (words.contains(QLatin1String(option)))
            return true;
    return false;
}

// A synopsis names what to give in capitals or brackets; an example gives it.
bool isSynopsis(const QString &line)
{
    static const QRegularExpression placeholder(QStringLiteral("\\[|\\.\\.\\.|\\b[A-Z][A-Z_]+\\b(?![=,])"));
    // Code pages and the program's name are no placeholders.
    QString text = line;
    text.remove(QRegularExpression(QStringLiteral("\\b(?:CP\\d+|UTF-8|ISO-8859-\\d+)\\b")));
    return placeholder.match(text.mid(Program.size())).hasMatch();
}

bool isScriptLine(const QString &line)
{
    static const QRegularExpression expectation(
        QStringLiteral("^(expect|expect-sent|expect-received|expect-warning|expect-no-warning|wait-link|locale)( |$)"));
    return expectation.match(line).hasMatch();
}

} // namespace

// The examples of the guide, as a reader pastes them: every headless session
// runs and shows the lines the guide shows, every scenario script reads, a
// script said to be a file of examples/ is that file, and the build's step
// counts are today's.
class TestDocs : public QObject
{
    Q_OBJECT

    const QString m_root = QStringLiteral(PMSBENCH_SOURCE_DIR);

private slots:
    void sessionsRun_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("shown"); // the first lines of standard output
        int rows = 0;
        for (const QString &page : pages(m_root)) {
            for (const Block &block : blocksOf(m_root, page)) {
                for (qsizetype i = 0; i < block.lines.size(); ++i) {
                    QString line = block.lines[i];
                    const bool prompt = line.startsWith(QLatin1String("$ "));
                    if (prompt)
                        line = line.mid(2);
                    if (!line.startsWith(Program + u' ') || isSynopsis(line))
                        continue;
                    const QStringList words = shellWords(line);
                    if (words.isEmpty() || needsAnInterface(words) || !runsHeadless(words))
                        continue;
                    // What the session shows: the lines after the prompt's, up to the next one.
                    QStringList shown;
                    for (qsizetype j = i + 1; prompt && j < block.lines.size() && !block.lines[j].startsWith(u'$'); ++j)
                        shown.append(block.lines[j]);
                    QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(block.where, line))) << words.mid(1) << shown;
                    ++rows;
                }
            }
        }
        QVERIFY(rows >= 3);
    }

    // Each on free ports, in a folder of its own for the files it writes; an
    // example that names a file of the repository gets it, and one whose
    // file is not there is left out.
    void sessionsRun()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, shown);
        QTemporaryDir dir;
        static const QRegularExpression linkPort(QStringLiteral("^([A-Za-z0-9_-]+=)\\d+"));
        // A file or device the example reads: a path, alone or after "=".
        static const QRegularExpression path(QStringLiteral("^(?:[A-Za-z0-9_-]+=)?((?:/|[\\w.-]+/)[^,\\s]*)"));
        const auto takesPort = [](const QString &option) {
            return option == u"--link" || option == u"--port" || option.endsWith(QLatin1String("-port"));
        };
        QList<quint16> ports = freePorts(std::count_if(arguments.begin(), arguments.end(), takesPort));
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            QString &word = arguments[i];
            const QString option = i > 0 ? arguments[i - 1] : QString();
            if (takesPort(option) && option != u"--link") {
                word = QString::number(ports.takeFirst());
                continue;
            }
            if (option == u"--link")
                word.replace(linkPort, QStringLiteral("\\1") + QString::number(ports.takeFirst()));
            // What the bench writes goes into the folder; what it reads is the repository's.
            const bool written
                = option == u"--record" || option == u"--hotel" || option == u"--log-file" || option == u"--junit";
            const QRegularExpressionMatch named = path.match(word);
            if (written || !named.hasMatch())
                continue;
            const QString file = named.captured(1);
            const QString found = QDir::isAbsolutePath(file) ? file : m_root + u'/' + file;
            if (!QFileInfo::exists(found))
                QSKIP(qPrintable(file + " is not here"));
            word.replace(named.capturedStart(1), file.size(), found);
        }
        QProcess bench;
        bench.setWorkingDirectory(dir.path());
        bench.start(QStringLiteral(PMSBENCH_BINARY), arguments);
        QVERIFY2(bench.waitForStarted(), qPrintable(bench.errorString()));
        if (!shown.isEmpty()) {
            QStringList lines;
            while (lines.size() < shown.size() && bench.waitForReadyRead(10'000)) {
                while (bench.canReadLine())
                    lines.append(QString::fromUtf8(bench.readLine()).chopped(1));
            }
            QCOMPARE(lines.mid(0, shown.size()), shown);
        }
        bench.write("quit\n");
        bench.closeWriteChannel();
        QVERIFY2(bench.waitForFinished(20'000), "the example did not end at quit");
        QVERIFY2(bench.exitStatus() == QProcess::NormalExit && bench.exitCode() == 0,
                 qPrintable(QStringLiteral("status %1: %2")
                                .arg(bench.exitCode())
                                .arg(QString::fromUtf8(bench.readAllStandardError()))));
    }

    void scriptsRead_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("file"); // the file of examples/ that the guide says it is, or empty
        static const QRegularExpression exampleFile(QStringLiteral("`(examples/[^`]+\\.scenario)`"));
        int rows = 0;
        for (const QString &page : pages(m_root)) {
            for (const Block &block : blocksOf(m_root, page)) {
                if (!std::any_of(block.lines.begin(), block.lines.end(), isScriptLine))
                    continue;
                // The script is the block up to the command line that runs it.
                QStringList script;
                for (const QString &line : block.lines) {
                    if (line.startsWith(Program) || line.startsWith(u'$'))
                        break;
                    script.append(line);
                }
                while (!script.isEmpty() && script.last().isEmpty())
                    script.removeLast();
                const QRegularExpressionMatch named = exampleFile.match(block.before);
                QTest::newRow(qPrintable(block.where))
                    << script.join(u'\n') + u'\n' << (named.hasMatch() ? named.captured(1) : QString());
                ++rows;
            }
        }
        QVERIFY(rows >= 2);
    }

    void scriptsRead()
    {
        QFETCH(QString, script);
        QFETCH(QString, file);
        const auto read = pmsbench::parseScript(QStringLiteral("example.scenario"), script);
        const auto *error = std::get_if<pmsbench::ScriptError>(&read);
        QVERIFY2(!error, qPrintable(error ? error->message : QString()));
        if (file.isEmpty())
            return;
        QFile example(m_root + u'/' + file);
        QVERIFY2(example.open(QIODevice::ReadOnly), qPrintable(file));
        QStringList lines = QString::fromUtf8(example.readAll()).split(u'\n');
        for (QString &line : lines) {
            while (line.endsWith(u' '))
                line.chop(1);
        }
        QCOMPARE(script, lines.join(u'\n'));
    }

    // Every page of the guide is in the README's map, and every picture a
    // page shows is there.
    void everyPageIsFound()
    {
        QFile readme(m_root + QStringLiteral("/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString map = QString::fromUtf8(readme.readAll());
        static const QRegularExpression picture(QStringLiteral("!\\[[^\\]]*\\]\\(([^)]+)\\)"));
        for (const QString &page : pages(m_root)) {
            if (page != u"README.md")
                QVERIFY2(map.contains(u'(' + page + u')'), qPrintable(page + " is not in the README's map"));
            QFile file(m_root + u'/' + page);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString folder = QFileInfo(page).path();
            for (const QRegularExpressionMatch &shown : picture.globalMatch(QString::fromUtf8(file.readAll())))
                QVERIFY2(QFileInfo::exists(m_root + u'/' + folder + u'/' + shown.captured(1)),
                         qPrintable(page + " shows " + shown.captured(1) + ", which is not there"));
        }
    }

    // The steps the README gives are the ones the build shows as [done/all].
    void stepCountsAreCurrent_data()
    {
        QTest::addColumn<QString>("said"); // how the README says it, the count in brackets
        QTest::addColumn<QStringList>("targets");
        QTest::newRow("scripts/run") << "builds only the program and its library (N steps)" << QStringList{"Pmsbench"};
#ifdef PMSBENCH_EVERY_TARGET
        QTest::newRow("scripts/test") << "(N steps: the tests, benchmarks" << QStringList{};
#endif
    }

    void stepCountsAreCurrent()
    {
        QFETCH(QString, said);
        QFETCH(QStringList, targets);
        QFile readme(m_root + QStringLiteral("/README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text
            = QString::fromUtf8(readme.readAll()).replace(QRegularExpression(QStringLiteral("\\s+")), " ");
        QString pattern = QRegularExpression::escape(said);
        pattern.replace(QStringLiteral("N"), QStringLiteral("(\\d+)"));
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
        QVERIFY2(match.hasMatch(), qPrintable("the README no longer says " + said));
        QProcess ninja;
        ninja.start(QStringLiteral("ninja"),
                    QStringList{QStringLiteral("-C"), QStringLiteral(PMSBENCH_BUILD_DIR), QStringLiteral("-t"),
                                QStringLiteral("commands")}
                        + targets);
        if (!ninja.waitForFinished(30'000) || ninja.exitCode() != 0)
            QSKIP("the build is not one of ninja");
        const qsizetype steps = ninja.readAllStandardOutput().count('\n');
        QCOMPARE(match.captured(1).toLongLong(), steps);
    }
};

QTEST_GUILESS_MAIN(TestDocs)
#include "tst_docs.moc"
