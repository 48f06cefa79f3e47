// One archive's settings: its name, and either a DICOMweb service (base URL, authentication none,
// basic with a user and password, or a bearer token) or a DIMSE peer (called AE title, host, port,
// our AE title, the port of our storage service for C-MOVE). OK checks the fields through the
// archive list's rules and keeps the dialog open, saying what is wrong, until they can be kept.
#pragma once

#include "TArchiveList.h"
#include "TArchiveServer.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;

namespace calyxa {

class TArchiveEditDialog : public QDialog {
    Q_OBJECT
public:
    // list: the archives kept, for the rules (a name used twice); id: the entry edited, empty for a
    // new one. hasSecret: a secret is kept already (an empty password field keeps it).
    TArchiveEditDialog(const archive::TArchiveList& list, const std::string& id, const archive::TArchiveServer& server,
                       bool hasSecret, QWidget* parent = nullptr);

    // The server as the fields say, with the secret typed (empty: none typed).
    archive::TArchiveServer Server() const;

    QLineEdit* NameEdit = nullptr;
    QComboBox* KindBox = nullptr; // DICOMweb, DIMSE
    QLineEdit* UrlEdit = nullptr;
    QComboBox* AuthBox = nullptr; // None, Basic, Bearer
    QLineEdit* UserEdit = nullptr;
    QLineEdit* SecretEdit = nullptr;
    QLineEdit* CalledAetEdit = nullptr;
    QLineEdit* HostEdit = nullptr;
    QSpinBox* PortBox = nullptr;
    QLineEdit* CallingAetEdit = nullptr;
    QSpinBox* StorePortBox = nullptr; // 0: C-GET only
    QLabel* ProblemLabel = nullptr;

public slots:
    void accept() override;

private:
    void KindChange();
    void AuthChange();

    const archive::TArchiveList& fList;
    std::string fId;
    bool fHasSecret;
    QStackedWidget* fPages = nullptr;
    QLabel* fUserLabel = nullptr;
    QLabel* fSecretLabel = nullptr;
};

} // namespace calyxa
