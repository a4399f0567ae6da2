#pragma once

#include <QString>

namespace pmsbench {

// A file the bench writes what it saw to: the recording, the log file, the
// report of a script. It holds guests' data, so a new one is its owner's
// alone (an existing one keeps its mode). A symbolic link of another user
// (neither ours, nor root's, nor the folder owner's) is not followed: in a
// shared folder such as /tmp it may point at any file of ours. And a start
// that is refused leaves the file as it was: what it held goes only once
// the bench runs (keep()), and a file made for a start that is refused is
// removed again.
class OutputFile
{
public:
    enum class Mode { Replace, Append };

    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    // Closes the file; removes it when this one made it and never kept it.
    ~OutputFile();

    // Opens the file for writing, creating it when there is none, and
    // changes nothing in it yet; false, with errorString() saying why, when
    // it cannot.
    bool open(const QString &path, Mode mode);
    QString errorString() const { return m_error; }
    // The open file's descriptor, or -1.
    int descriptor() const { return m_fd; }

    // The bench runs: a file to be replaced is emptied now. False, with
    // errorString(), when it cannot be.
    bool keep();

private:
    QString m_path;
    int m_fd = -1;
    Mode m_mode = Mode::Replace;
    bool m_created = false;
    bool m_kept = false;
    QString m_error;
};

} // namespace pmsbench
