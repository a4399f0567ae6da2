#pragma once

#include "control/hotelstore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

// The hotel's file written on a thread of its own. The event loop hands over
// the hotel as it stands (a copy that shares its lists, taken in constant
// time), and the thread writes what changed since the last save. Changes
// made while a save runs go together in the next one: a flood of postings
// costs one transaction per save, not one per posting.
//
// Each change is known by the number of the save that holds it; an answer
// that tells the interface its posting is booked waits until that save is
// committed (committed()).
namespace vantrel {

class HotelSaver
{
public:
    // What a save takes: the hotel as it stands now, on the event loop.
    using Source = std::function<standard::Hotel()>;
    // Loading a large file (HotelStore::open): called on the save thread
    // while the caller waits.
    using Progress = HotelStore::LoadProgress;

    // Opens the hotel in path on the save thread and waits for it; null and
    // the reason as HotelStore::open gives it.
    static std::unique_ptr<HotelSaver> open(const QString &path, QString *problem, const Progress &progress = {});
    HotelSaver(const HotelSaver &) = delete;
    HotelSaver &operator=(const HotelSaver &) = delete;
    // Waits for the save under way, if any.
    ~HotelSaver();

    const QString &path() const { return m_path; }
    // The hotel as the file had it when opened, once.
    standard::Hotel takeLoaded() { return std::move(m_loaded); }
    void setSource(Source source) { m_source = std::move(source); }

    // The hotel may have changed: the number of the save that holds what it
    // is now. The save starts at once when none runs, else after it.
    quint64 changed();
    // Every save up to this one is in the file.
    quint64 committed() const { return m_committed; }
    // Empty while the file is kept; once a save failed, why, and nothing is
    // written any more.
    const QString &problem() const { return m_problem; }
    // Saves what the hotel is now and waits for it: at a link's end and when
    // the control goes. False once the file is no longer kept.
    bool saveNow();

    // Called on the event loop after each commit and after a failure, while
    // context lives.
    void listen(QObject *context, std::function<void()> told);
    // Rows written so far, as HotelStore::rowsWritten.
    qint64 rowsWritten() const { return m_rowsWritten; }

private:
    HotelSaver() = default;
    void start();
    // On the thread: empty, or why the hotel was not saved.
    QString saveOnThread(const standard::Hotel &hotel);
    void finished(quint64 save, const QString &problem, qint64 rows);
    void tell();

    QString m_path;
    standard::Hotel m_loaded;
    Source m_source;
    // Lives on the thread, and so does the store's connection.
    QThread m_thread;
    QObject *m_worker = nullptr; // on m_thread
    // Used on m_thread only, or while the event loop waits for it.
    std::unique_ptr<HotelStore> m_store;
    QString m_storeProblem; // why m_store is gone
    qint64 m_rowsSaved = 0;
    QObject m_home; // on the event loop: where the thread's reports arrive
    quint64 m_wanted = 0; // the last number changed() gave
    quint64 m_started = 0; // the last save handed to the thread
    quint64 m_committed = 0;
    bool m_running = false;
    QString m_problem;
    qint64 m_rowsWritten = 0;
    struct Listener
    {
        QPointer<QObject> context;
        std::function<void()> told;
    };
    std::vector<Listener> m_listeners;
};

} // namespace vantrel
