// The About box: a borderless picture with the product's web address, shown modally over the main
// window. Clicking the address opens it with the desktop's default handler and closes the box;
// clicking the picture closes it. Esc does not.
#pragma once

#include "TPictureDialog.h"

#include <QUrl>

#include <functional>

class QLabel;

namespace calyxa {

// The product's home page, shown and opened by the About box.
inline constexpr const char* kWebAddress = "https://calyxa.example.org";

class TAboutForm : public TPictureDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);
    ~TAboutForm() override;

    QLabel* AddressBack = nullptr; // the black shadow of Address, one pixel right and down, beneath it
    QLabel* Address = nullptr;     // the web address; a click opens it

    // Opens an address with the desktop's default handler (QDesktopServices::openUrl). Replaceable,
    // so that tests can see what would be opened.
    std::function<bool(const QUrl& url)> OpenUrl;

public slots:
    void FormActivate(); // the box became active: the shadow takes the address' text
    void AddressClick(); // opens the address, then closes the box
    void Image1Click();  // closes the box

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PlaceAddress();
};

// The About box made at start-up, while it exists.
extern TAboutForm* AboutForm;

} // namespace calyxa
