// The archives the user keeps: a list with Add, Edit, Remove, and Test, which asks the chosen archive
// for a C-ECHO or a QIDO answer on a worker and says what happened. The list goes to the settings on
// each change; secrets go to the secret store (TArchiveLogin), never to the settings.
#pragma once

#include "TArchiveList.h"
#include "TArchiveServer.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

namespace calyxa {

namespace archive {
class TArchiveLogin;
class TArchiveTask;
} // namespace archive

class TArchivesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TArchivesDialog(archive::TArchiveLogin& login, QWidget* parent = nullptr);
    // Waits for a test still running.
    ~TArchivesDialog() override;

    const archive::TArchiveList& Archives() const { return fList; }
    // Makes the archive with the id the current row.
    void Choose(const std::string& id);
    // The id of the current row; empty without one.
    std::string CurrentId() const;
    // Whether a test is running.
    bool Testing() const;

    QListWidget* ListBox = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* EditBtn = nullptr;
    QPushButton* RemoveBtn = nullptr;
    QPushButton* TestBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QLabel* OutcomeLabel = nullptr; // what a test found, a secret kept for the session only

    // --- Replaceable dialogs (tests put stand-ins here) -------------------------------------------
    // The editor of one archive (id empty: a new one); nothing when the user cancels.
    std::function<std::optional<archive::TArchiveServer>(const std::string& id, const archive::TArchiveServer& server,
                                                         bool hasSecret)>
        EditServer;
    // Asks whether to remove the archive named.
    std::function<bool(const QString& name)> ConfirmRemove;

signals:
    // The list was changed and saved.
    void ArchivesChanged();

public slots:
    void AddClick();
    void EditClick();
    void RemoveClick();
    void TestClick();

private:
    void Fill(const std::string& current);
    void Keep(const std::string& id, const archive::TArchiveServer& server);
    void TestTick();
    void SetOutcome(const QString& text, bool bad);

    archive::TArchiveLogin& fLogin;
    archive::TArchiveList fList;
    std::unique_ptr<archive::TArchiveTask> fTest;
    std::string fTestId;
    std::shared_ptr<std::string> fTestAnswer;
    QString fTestName;
    QTimer* fPoll = nullptr;
};

} // namespace calyxa
