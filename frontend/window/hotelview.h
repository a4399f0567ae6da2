#pragma once

#include <vantrel/vantrel2.h>

#include <QWidget>

#include <functional>

class QLabel;
class QTableView;
class QTimer;

namespace pmsbench {

class HotelModel;

// The hotel of the standard link in a window of its own: the business date,
// whether the night audit runs, and a row per guest with the columns of the
// `guests` command. It reads the hotel again when told that it may have
// changed, at most every RefreshMs and only while it is shown, so that a
// flood of postings spends its time on the postings rather than on redrawing;
// a row's cells are made only when the row is drawn, so that a hotel of
// thousands of guests costs no more to show than the rows in sight.
class HotelView : public QWidget
{
    Q_OBJECT

public:
    using Source = std::function<vantrel::HotelState()>;
    static constexpr int RefreshMs = 250;

    // source gives the hotel as it stands.
    explicit HotelView(Source source, QWidget *parent = nullptr);
    ~HotelView() override;

    // The hotel may have changed: it is read again within RefreshMs.
    void hotelChanged();
    // Reads the hotel and shows it now.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Source m_source;
    QLabel *m_summary;
    QTableView *m_table;
    HotelModel *m_model;
    QTimer *m_refresh;
    bool m_stale = true; // changed since it was last read
    bool m_columnsSized = false;
};

} // namespace pmsbench
