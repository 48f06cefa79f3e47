/*
 * Builds the patient, study and series rows from a study model and turns the choice of a series
 * row into the SeriesChosen signal. Fill keeps a pointer to each series in fSeries and puts its
 * position there into the row's data. The signal carries no argument, so a listener asks
 * CurrentSeries, which goes from the row's number back to the pointer.
 */
#include "TSeriesTree.h"

#include "TSliceOrder.h"
#include "TStudyModel.h"

#include <QHeaderView>

namespace calyxa {

namespace {

constexpr int kSeriesRole = Qt::UserRole + 1; // the position in fSeries, on series rows only

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

TSeriesTree::TSeriesTree(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("SeriesTree"));
    setColumnCount(1);
    header()->hide();
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(true);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && item->data(0, kSeriesRole).isValid())
            emit SeriesChosen();
    });
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // A click on the current series again shows it again (as the folder list does).
        if (item && item == currentItem() && item->data(0, kSeriesRole).isValid())
            emit SeriesChosen();
    });
}

void TSeriesTree::Fill(const TStudyModel& model)
{
    // Held until Fill returns: clearing or adding rows may change the current item, and
    // SeriesChosen would then go out while fSeries is half filled.
    const QSignalBlocker quiet(this);
    clear();
    fSeries.clear();
    for (const TStudyPatient& p : model.Patients()) {
        auto* patient = new QTreeWidgetItem(this, {Text(TStudyModel::PatientText(p))});
        QString tip = Text(p.Name);
        if (!p.BirthDate.empty() || !p.Sex.empty())
            tip += QStringLiteral("\nBorn %1  %2").arg(Text(TStudyModel::DateText(p.BirthDate)), Text(p.Sex));
        patient->setToolTip(0, tip);
        for (const TStudy& s : p.Studies) {
            auto* study = new QTreeWidgetItem(patient, {Text(TStudyModel::StudyText(s))});
            study->setToolTip(0,
                              QStringLiteral("Accession %1\nStudy UID %2").arg(Text(s.AccessionNumber), Text(s.UID)));
            // The loops go by reference because fSeries keeps the address of r; a copy would leave
            // it dangling.
            for (const TStudySeries& r : s.Series) {
                const std::string warnings = TSliceOrder::Warnings(r.Order);
                QString text = Text(TStudyModel::SeriesText(r));
                if (!warnings.empty())
                    text += QStringLiteral("  (!)");
                auto* series = new QTreeWidgetItem(study, {text});
                // Taken before the push_back below, so it is the index this series is about to
                // get: the first row gets 0, and the count runs on across studies and patients.
                series->setData(0, kSeriesRole, static_cast<int>(fSeries.size()));
                QString seriesTip = QStringLiteral("%1\nBody part %2\nIn order of %3\nSeries UID %4")
                                        .arg(Text(r.Folder.native()), Text(r.BodyPart),
                                             QString::fromLatin1(TSliceOrder::BasisName(r.Order.Basis)), Text(r.UID));
                if (!warnings.empty())
                    seriesTip += QStringLiteral("\nNote: ") + Text(warnings);
                series->setToolTip(0, seriesTip);
                fSeries.push_back(&r);
            }
        }
    }
    expandAll();
}

const TStudySeries* TSeriesTree::CurrentSeries() const
{
    const QTreeWidgetItem* item = currentItem();
    if (!item)
        return nullptr;
    // Patient and study rows give an invalid variant, whose toInt is 0 and would pass for the
    // first series, so validity is tested first.
    const QVariant v = item->data(0, kSeriesRole);
    if (!v.isValid() || v.toInt() < 0 || v.toInt() >= static_cast<int>(fSeries.size()))
        return nullptr;
    return fSeries[static_cast<size_t>(v.toInt())];
}

bool TSeriesTree::ChooseSeries(int index)
{
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if ((*it)->data(0, kSeriesRole).isValid() && (*it)->data(0, kSeriesRole).toInt() == index) {
            // Setting the row that is already current changes nothing and would emit nothing, so
            // the signal is sent here; otherwise the currentItemChanged handler sends it.
            if (currentItem() == *it)
                emit SeriesChosen();
            else
                setCurrentItem(*it);
            return true;
        }
    return false;
}

} // namespace calyxa
