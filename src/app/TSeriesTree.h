// The series list: a tree of patients, their studies (date, description) and the studies' series
// ("2  AXIAL 5mm  CT  12"), in the study model's order. Choosing a series (a click, or moving to it
// with the keyboard) reports it; a series whose order has gaps or duplicate positions is marked and
// says so in its tooltip.
#pragma once

#include <QTreeWidget>

namespace calyxa {

class TStudyModel;
struct TStudySeries;

class TSeriesTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TSeriesTree(QWidget* parent = nullptr);

    // Lists the model's series; the model must outlive the rows (Fill again or Clear first).
    void Fill(const TStudyModel& model);
    // The series of the current row; null on a patient or study row or without rows.
    const TStudySeries* CurrentSeries() const;
    // Makes the series row `index` (from 0, in tree order) current, reporting it.
    bool ChooseSeries(int index);
    int SeriesRowCount() const { return static_cast<int>(fSeries.size()); }

signals:
    void SeriesChosen();

private:
    std::vector<const TStudySeries*> fSeries;
};

} // namespace calyxa
