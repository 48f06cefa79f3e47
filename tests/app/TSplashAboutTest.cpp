// The splash window, the About box, the start-up order and the pictures they show, driven offscreen.
#include "CalyxaApplication.h"
#include "CalyxaCommandLine.h"
#include "CalyxaPictures.h"
#include "CalyxaStartup.h"
#include "MainUnit.h"
#include "QtTestMain.h"
#include "TAboutForm.h"
#include "TImageView.h"
#include "TSplashForm.h"
#include "TThumbGrid.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace calyxa {

namespace {

// Runs check once the event loop is idle, while a modal window's exec() runs.
void WhileModal(QObject* context, std::function<void()> check) { QTimer::singleShot(0, context, std::move(check)); }

} // namespace

// Each slot builds its own forms, drives them with synthetic events or direct slot calls, and
// reads back public members and the globals SplashForm, AboutForm, Form1, SplashTicks and
// SaveFolder. Qt Test runs init before and cleanup after each slot, once per data row where a slot
// has data. Forms live in local smart pointers or in a local CalyxaStartup, so they are gone when
// cleanup demands null globals. The start-up tests wrap the hooks of one CalyxaStartup around
// those of a second, untouched one, to watch the real steps in order.
class TSplashAboutTest : public QObject {
    Q_OBJECT

private:
    // Messages that the handler installed by init collects instead of showing a box. An unexpected
    // one fails the test in cleanup, even if the slot itself did not look.
    QStringList fExceptions;

    // Shows the splash without blocking, as active as the platform lets it be, with the count
    // started by exactly one activation.
    std::unique_ptr<TSplashForm> ShownSplash()
    {
        auto splash = std::make_unique<TSplashForm>();
        splash->show();
        // Only a warning, because QVERIFY returns without a value and so cannot stand in a
        // function that returns the splash.
        if (!QTest::qWaitForWindowExposed(splash.get()))
            qWarning("splash not exposed");
        // Any activation the platform sends has to arrive during this wait. One arriving later
        // would set SplashTicks back to 3 in the middle of a test that counts ticks by hand.
        QTest::qWait(300); // past the start of the count on showing
        splash->FormActivate();
        return splash;
    }

private slots:
    void init()
    {
        fExceptions.clear();
        QSettings().clear(); // each test starts without remembered settings
        // The lambda holds this object, while ShowException is static and would outlive it;
        // cleanup therefore has to put the usual handler back.
        CalyxaApplication::ShowException = [this](const QString& m) { fExceptions << m; };
    }

    void cleanup()
    {
        // Restored before the checks: a failing QCOMPARE or QVERIFY returns at once, and the line
        // would be skipped if it stood below them.
        CalyxaApplication::ShowException = &CalyxaApplication::ShowExceptionBox;
        QCOMPARE(fExceptions, QStringList());
        // The slot's locals are destroyed by now, so a pointer that is still set means that a form
        // outlived its test or left its global behind. The next test relies on starting from null.
        QVERIFY(!SplashForm);
        QVERIFY(!AboutForm);
        QVERIFY(!Form1);
    }

    // ---- The pictures -------------------------------------------------------------------------------

    void picturesAreBuiltInWithTheirSizesAndFormats()
    {
        struct Case {
            const char* name;
            QSize size;
            QByteArray format;
        };
        // The format is the name QImageReader gives, so the file ending in jpg is expected as
        // "jpeg".
        for (const Case& c : {Case{"splash.jpg", {500, 349}, "jpeg"}, Case{"about.png", {500, 349}, "png"},
                              Case{"logo.png", {83, 76}, "png"}, Case{"badge.png", {120, 30}, "png"}}) {
            QImageReader reader(CalyxaPictures::Path(c.name));
            // Asked before read(), while the reader still stands at the start of the data. A
            // missing resource gives an empty format and fails here already.
            QCOMPARE(reader.format(), c.format);
            const QImage img = reader.read();
            QVERIFY2(!img.isNull(), c.name);
            QCOMPARE(img.size(), c.size);
        }
        QCOMPARE(CalyxaPictures::Splash().size(), QSize(500, 349));
        QCOMPARE(CalyxaPictures::About().size(), QSize(500, 349));

        for (const auto g : {CalyxaPictures::Glyph::Open, CalyxaPictures::Glyph::Next, CalyxaPictures::Glyph::Previous,
                             CalyxaPictures::Glyph::Play, CalyxaPictures::Glyph::Exit}) {
            const QIcon icon = CalyxaPictures::ButtonGlyph(g);
            QVERIFY(!icon.isNull());
            // QIcon may hand out a smaller pixmap than asked for but does not scale one up, so an
            // exact 16 by 16 shows that the glyph really has that many pixels.
            QCOMPARE(icon.pixmap(QSize(16, 16)).size(), QSize(16, 16));
        }
        const QIcon app = CalyxaPictures::AppIcon();
        QVERIFY(app.availableSizes().contains(QSize(48, 48)));
        QVERIFY(app.availableSizes().contains(QSize(256, 256)));
        // QIcon has no equality operator; the list of sizes stands in for comparing the
        // application-wide icon with the built-in one.
        QCOMPARE(QGuiApplication::windowIcon().availableSizes(), app.availableSizes());
    }

    void mainWindowShowsThePicturesAndGlyphs()
    {
        // The form is not shown here: pictures, glyphs and layout direction have to be in place
        // once the constructor returns.
        auto f = std::make_unique<TForm1>();
        QCOMPARE(f->Image2->pixmap().size(), QSize(83, 76));
        QCOMPARE(f->Image1->pixmap().size(), QSize(120, 30));
        for (QPushButton* b : {f->BitBtn1, f->NextBtn, f->PrevBtn, f->BitBtn2, f->ExitButon})
            QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
        QVERIFY(f->SaveImageBtn->icon().isNull());
        QCOMPARE(f->NextBtn->layoutDirection(), Qt::RightToLeft); // glyph right of "Next"
    }

    // ---- The splash window --------------------------------------------------------------------------

    void splashIsABorderlessPictureCentredInTheWorkArea()
    {
        auto splash = std::make_unique<TSplashForm>();
        QVERIFY(SplashForm == splash.get());
        QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(splash->size(), QSize(500, 349));
        QCOMPARE(splash->Image1->geometry(), QRect(0, 0, 500, 349));
        QCOMPARE(splash->Image1->pixmap().size(), QSize(500, 349));
        QCOMPARE(splash->Timer1->interval(), 1000);
        // The timer has its interval but stays idle until the first activation, so a splash that
        // is built early loses none of its time on screen.
        QVERIFY(!splash->Timer1->isActive());
        QVERIFY(!splash->isVisible());

        splash->show();
        QVERIFY(QTest::qWaitForWindowExposed(splash.get()));
        const QRect area = splash->screen()->availableGeometry();
        // Both halves are integer divisions. In a work area of 800 by 600 the offsets are (800 -
        // 500) / 2 = 150 and (600 - 349) / 2 = 125, the odd half pixel being dropped. Adding the
        // area's top left keeps the sum right where a panel or a second screen shifts it.
        QCOMPARE(splash->geometry().center(),
                 QRect(area.topLeft(), QSize(500, 349))
                     .translated((area.width() - 500) / 2, (area.height() - 349) / 2)
                     .center());
        splash.reset();
    }

    void activationStartsTheCountAtThree()
    {
        auto splash = std::make_unique<TSplashForm>();
        // A value the count does not reach by itself, so the 3 checked below can only come from
        // the activation.
        SplashTicks = -7;
        // Through the window's own activation event, as the platform delivers it.
        QEvent activate(QEvent::WindowActivate);
        // sendEvent delivers before it returns, so the result can be checked without running the
        // event loop, and the event may live on the stack.
        QCoreApplication::sendEvent(splash.get(), &activate);
        QCOMPARE(SplashTicks, 3);
        QVERIFY(splash->Timer1->isActive());
        QCOMPARE(splash->Timer1->interval(), 1000);
    }

    void theThirdTickClosesTheSplash()
    {
        auto splash = ShownSplash();
        // The ticks are called by hand and the event loop does not run in between, so the real
        // one-second timer cannot add one. The count goes 3, 2, 1 and the splash still stands at
        // 1.
        splash->Timer1Timer();
        splash->Timer1Timer();
        QCOMPARE(SplashTicks, 1);
        QVERIFY(splash->isVisible());
        QVERIFY(splash->Timer1->isActive());

        // From 1 to 0: this tick has to both hide the window and stop the timer, or later ticks
        // would run on a closed splash.
        splash->Timer1Timer();
        QCOMPARE(SplashTicks, 0);
        QVERIFY(!splash->isVisible());
        QVERIFY(!splash->Timer1->isActive());
    }

    void reactivationStartsTheCountAgainAndKeepsTheRhythm()
    {
        auto splash = ShownSplash();
        // Restarting a QTimer registers it anew, normally under another id, so the id tells a
        // restart from a timer left running.
        const int timerId = splash->Timer1->timerId();
        splash->Timer1Timer();
        splash->Timer1Timer();
        QCOMPARE(SplashTicks, 1);

        splash->FormActivate(); // the window lost the focus and got it back
        QCOMPARE(SplashTicks, 3);
        QCOMPARE(splash->Timer1->timerId(), timerId); // the running timer was not restarted
        // The count is back at 3, so two more ticks leave 1 and the window stays up. Only the
        // third one, the fifth since showing, closes it.
        splash->Timer1Timer();
        splash->Timer1Timer();
        QVERIFY(splash->isVisible());
        splash->Timer1Timer();
        QVERIFY(!splash->isVisible());
    }

    void clicksKeysAndCloseRequestsDoNotCloseTheSplash()
    {
        auto splash = ShownSplash();
        QTest::mouseClick(splash->Image1, Qt::LeftButton, {}, QPoint(250, 170));
        QTest::mouseClick(splash->Image1, Qt::RightButton, {}, QPoint(10, 10));
        QTest::mouseDClick(splash->Image1, Qt::LeftButton, {}, QPoint(250, 170));
        QTest::keyClick(splash.get(), Qt::Key_Escape);
        QTest::keyClick(splash.get(), Qt::Key_Return);
        // close() would hide an ordinary window at once; the splash has to refuse the request and
        // go only when its count ends.
        splash->close();
        QVERIFY(splash->isVisible());
        QCOMPARE(SplashTicks, 3);
        QVERIFY(splash->Timer1->isActive());
    }

    void modalShowingEndsOnTheThirdTick()
    {
        auto splash = std::make_unique<TSplashForm>();
        // Shortens the three seconds to about 60 ms. Activation must leave this interval alone,
        // and it has to set the count itself, as SplashTicks starts at 0 here.
        splash->Timer1->setInterval(20);
        SplashTicks = 0;
        int ticks = 0;
        // An emission reaches all slots connected to the signal, even if the form's own slot
        // closes the splash and stops the timer first. The closing tick is therefore counted too,
        // which gives exactly 3.
        connect(splash->Timer1, &QTimer::timeout, splash.get(), [&ticks] { ++ticks; });
        // Set inside the callback but checked after exec(): a failing QVERIFY in a lambda would
        // leave only the lambda, not the test.
        bool modal = false;
        WhileModal(splash.get(), [&] { modal = QApplication::activeModalWidget() == splash.get(); });
        // Should the splash never close, the test fails instead of hanging.
        bool timedOut = false;
        // Bound to the splash, so the pending call is dropped with it and cannot touch this
        // function's locals ten seconds later.
        QTimer::singleShot(10000, splash.get(), [&] {
            timedOut = true;
            splash->done(0);
        });
        splash->exec();
        QVERIFY(!timedOut);
        QVERIFY(modal);
        QCOMPARE(ticks, 3);
        QCOMPARE(SplashTicks, 0);
        QVERIFY(!splash->isVisible());
    }

    // ---- The About box ------------------------------------------------------------------------------

    void aboutBoxLayoutAndShadow()
    {
        auto about = std::make_unique<TAboutForm>();
        QVERIFY(AboutForm == about.get());
        QVERIFY(about->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(about->size(), QSize(500, 349));
        QCOMPARE(about->Image1->pixmap().size(), QSize(500, 349));
        QCOMPARE(about->Address->text(), QStringLiteral("https://calyxa.example.org"));
        QCOMPARE(about->Address->palette().color(QPalette::WindowText), QColor(237, 255, 234));
        QCOMPARE(about->AddressBack->palette().color(QPalette::WindowText), QColor(Qt::black));
        QVERIFY(about->Address->font().bold());
        QCOMPARE(about->Address->font().pixelSize(), 19);
        QVERIFY(about->Address->alignment() & Qt::AlignRight);

        // The shadow: one pixel right of and below the address, beneath it, the same size.
        QCOMPARE(about->AddressBack->geometry(), about->Address->geometry().translated(1, 1));
        const QObjectList& children = about->children();
        // Qt paints sibling widgets in the order of the children list, so the earlier one lies
        // beneath.
        QVERIFY(children.indexOf(about->AddressBack) < children.indexOf(about->Address));
        // The address keeps the right edge and top it was designed with, and is wide enough to show
        // its whole text.
        QCOMPARE(about->Address->geometry().right() + 1, 247 + 230);
        QCOMPARE(about->Address->y(), 294);
        QVERIFY(about->Address->width() >= 230);
        QVERIFY(about->Address->width() >= about->Address->fontMetrics().horizontalAdvance(about->Address->text()));

        // Activation copies the address into its shadow, whatever the shadow said before.
        about->AddressBack->setText(QStringLiteral("stale"));
        // Differs from the built-in address, so a shadow that was merely reset to its first text
        // would not pass.
        about->Address->setText(QStringLiteral("https://other.example.org"));
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(about.get(), &activate);
        QCOMPARE(about->AddressBack->text(), QStringLiteral("https://other.example.org"));
    }

    void onlyThePictureAndTheAddressCloseTheAboutBox_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("opens");
        QTest::newRow("picture") << "picture" << true << false;
        QTest::newRow("picture, right button") << "picture-right" << false << false;
        QTest::newRow("address") << "address" << true << true;
        // A failing opener changes nothing for the box: the address is still tried once and the
        // box still closes.
        QTest::newRow("address, opener fails") << "address-fails" << true << true;
        QTest::newRow("Esc") << "esc" << false << false;
        QTest::newRow("Return") << "return" << false << false;
        QTest::newRow("shadow strip") << "shadow" << false << false;
    }

    void onlyThePictureAndTheAddressCloseTheAboutBox()
    {
        QFETCH(QString, action);
        QFETCH(bool, closes);
        QFETCH(bool, opens);

        auto about = std::make_unique<TAboutForm>();
        QList<QUrl> opened;
        // Replaces the opener, so no browser starts. It records each request and reports failure
        // in the one row that asks for it.
        about->OpenUrl = [&opened, &action](const QUrl& url) {
            opened << url;
            return action != QLatin1String("address-fails");
        };
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about.get()));

        // These clicks go straight to the named widget, whatever lies on top of it. Both address
        // rows share one branch through their common prefix and differ only in what OpenUrl
        // returns.
        if (action == QLatin1String("picture"))
            QTest::mouseClick(about->Image1, Qt::LeftButton, {}, QPoint(120, 120));
        else if (action == QLatin1String("picture-right"))
            QTest::mouseClick(about->Image1, Qt::RightButton, {}, QPoint(120, 120));
        else if (action.startsWith(QLatin1String("address")))
            QTest::mouseClick(about->Address, Qt::LeftButton, {}, about->Address->rect().center());
        else if (action == QLatin1String("esc"))
            QTest::keyClick(about.get(), Qt::Key_Escape);
        else if (action == QLatin1String("return"))
            QTest::keyClick(about.get(), Qt::Key_Return);
        else if (action == QLatin1String("shadow")) // the strip of the shadow that the address leaves free
            QTest::mouseClick(about->AddressBack, Qt::LeftButton, {},
                              QPoint(about->AddressBack->width() - 1, about->AddressBack->height() - 1));

        QCOMPARE(!about->isVisible(), closes);
        QCOMPARE(opened.isEmpty(), !opens);
        // Comparing the whole list also catches an address that is opened twice by one click.
        if (opens)
            QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://calyxa.example.org"))});
    }

    void theSmallPictureShowsTheAboutBoxModallyOverTheMainWindow()
    {
        auto f = std::make_unique<TForm1>();
        // The main window is the parent and deletes the box, so a smart pointer here would delete
        // it a second time.
        auto* about = new TAboutForm(f.get());
        about->OpenUrl = [](const QUrl&) { return true; };
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));

        bool shownModal = false;
        QPoint offset;
        // Has to be queued before the click on the small picture, as that click returns only when
        // the box closes. The box is also closed from in here; without the last click the test
        // would hang.
        WhileModal(f.get(), [&] {
            shownModal = QApplication::activeModalWidget() == about && about->isVisible();
            // Measured while the box is up. Centres are whole pixels, so an odd window size can
            // move them by one, which the check below allows for.
            offset = about->frameGeometry().center() - f->frameGeometry().center();
            // The main window takes no input meanwhile: a click on "Exit", delivered as the window
            // system delivers it, does not close it.
            QTest::mouseClick(f->windowHandle(), Qt::LeftButton, {},
                              f->ExitButon->mapTo(f.get(), f->ExitButon->rect().center()));
            // Sent to the widget directly and so not subject to the modal block, unlike the click
            // on "Exit" before it.
            QTest::mouseClick(about->Image1, Qt::LeftButton, {}, QPoint(10, 10));
        });
        QTest::mouseClick(f->Image1, Qt::LeftButton, {}, QPoint(60, 15));
        QVERIFY(shownModal);
        QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1, "centred over the main window");
        QVERIFY(!about->isVisible());
        QVERIFY(f->isVisible());

        // The injected box replaces it, as the tests of the main window do.
        int shown = 0;
        f->ShowAboutBox = [&shown] { ++shown; };
        QTest::mouseClick(f->Image1, Qt::LeftButton, {}, QPoint(60, 15));
        QTest::mouseClick(f->Image2, Qt::LeftButton, {}, QPoint(40, 40)); // the top picture does nothing
        QCOMPARE(shown, 1);

        // With the box gone, the same click on "Exit" reaches the main window.
        QTest::mouseClick(f->windowHandle(), Qt::LeftButton, {},
                          f->ExitButon->mapTo(f.get(), f->ExitButon->rect().center()));
        // Also shows that the earlier click was aimed well: the same point does close the window
        // once nothing blocks it.
        QVERIFY(!f->isVisible());
    }

    // ---- Start-up order -----------------------------------------------------------------------------

    void startupCreatesThenShowsInOrder()
    {
        QStringList order;
        CalyxaStartup startup;
        // A second instance whose hooks stay as built. The wrappers below call these; calling
        // their own replaced hook would recurse without end.
        const auto defaults = CalyxaStartup();

        startup.CreateMainForm = [&](std::vector<std::string> arguments) {
            // This lambda returns the form, so QVERIFY cannot be used in it. A wrong order is
            // written into the log as another text and fails the comparison at the end.
            order << (SplashForm || AboutForm ? QStringLiteral("main too late") : QStringLiteral("create main"));
            auto f = defaults.CreateMainForm(std::move(arguments));
            // An empty path stands for a cancelled choice, so no folder dialog can block the run.
            f->BrowseForFolder = [](const QString&, const std::filesystem::path&, bool) {
                return std::filesystem::path();
            };
            return f;
        };
        startup.CreateSplash = [&] {
            // FormCreate has run by now.
            order << (Form1 && Form1->ThumbSizeW == 255 ? QStringLiteral("create splash")
                                                        : QStringLiteral("splash before FormCreate"));
            return defaults.CreateSplash();
        };
        startup.CreateAbout = [&](TForm1& mainForm) {
            order << QStringLiteral("create about");
            return defaults.CreateAbout(mainForm);
        };
        startup.ShowSplash = [&](TSplashForm& splash) {
            // All three forms exist at this point, yet only the splash may appear. The About box
            // already has the main window as its parent.
            QVERIFY(!startup.MainForm->isVisible());
            QVERIFY(!startup.AboutForm->isVisible());
            QVERIFY(startup.AboutForm->parentWidget() == startup.MainForm.get());
            order << QStringLiteral("show splash");
            // The count still runs from 3, at 10 ms a tick.
            splash.Timer1->setInterval(10);
            WhileModal(&splash, [&] {
                order << QStringLiteral("splash up");
                QVERIFY(!startup.MainForm->isVisible());
            });
            // Blocks until the count has closed the splash, so the lines after it see the finished
            // state and "splash closed" is logged ahead of "show main".
            defaults.ShowSplash(splash);
            QVERIFY(!splash.isVisible());
            QCOMPARE(SplashTicks, 0);
            order << QStringLiteral("splash closed");
        };
        startup.ShowMainForm = [&](TForm1& mainForm) {
            order << QStringLiteral("show main");
            defaults.ShowMainForm(mainForm);
        };

        startup.Run({"/tmp/calyxa-saves"});
        QCOMPARE(order,
                 QStringList({"create main", "create splash", "create about", "show splash", "splash up",
                              "splash closed", "show main"}));
        QVERIFY(startup.MainForm->isVisible());
        QVERIFY(startup.MainForm->windowState() & Qt::WindowMaximized);
        QCOMPARE(startup.MainForm->windowTitle(), QStringLiteral("Calyxa  Version 1.0.1")); // FormShow ran
        // The folder was passed without a trailing slash and is kept with one. Path comparison
        // tells the two apart, so the slash is part of what is checked.
        QCOMPARE(SaveFolder, std::filesystem::path("/tmp/calyxa-saves/"));
        QVERIFY(Form1 == startup.MainForm.get());
        QVERIFY(SplashForm == startup.SplashForm.get());
        // Compared without get(): startup holds the About box as a plain pointer, since the main
        // window owns it.
        QVERIFY(AboutForm == startup.AboutForm);
        QVERIFY(!startup.AboutForm->isVisible());
    }

    // ---- The command line -----------------------------------------------------------------------------

    void commandLine_data()
    {
        // Byte arrays instead of strings, because a path on Linux need not be valid UTF-8. The row
        // with the byte ff would be altered by a conversion to QString and back.
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QByteArrayList>("positional");
        QTest::addColumn<QByteArray>("open");
        QTest::addColumn<bool>("noSplash");
        QTest::addColumn<QByteArray>("error");
        using L = QByteArrayList;
        QTest::newRow("nothing") << L{} << L{} << QByteArray() << false << QByteArray();
        QTest::newRow("save folder") << L{"/out"} << L{"/out"} << QByteArray() << false << QByteArray();
        QTest::newRow("save folder and open") << L{"/out", "--open", "/a b/\xff.dcm"} << L{"/out"}
                                              << QByteArray("/a b/\xff.dcm") << false << QByteArray();
        QTest::newRow("open first") << L{"--open=/x", "/out", "--no-splash"} << L{"/out"} << QByteArray("/x") << true
                                    << QByteArray();
        // A blank argument counts as a save folder and is handed on as it is, neither trimmed nor
        // dropped.
        QTest::newRow("blank save folder")
            << L{" ", "--open", "x"} << L{" "} << QByteArray("x") << false << QByteArray();
        // The desktop entry's "--open %f" without a file.
        QTest::newRow("open without a path") << L{"--open"} << L{} << QByteArray() << false << QByteArray();
        QTest::newRow("after --") << L{"--", "--open"} << L{"--open"} << QByteArray() << false << QByteArray();
        QTest::newRow("a lone dash") << L{"-"} << L{"-"} << QByteArray() << false << QByteArray();
        // With an error expected, the test stops after comparing its text, so the other columns of
        // this row are not looked at.
        QTest::newRow("unknown option") << L{"--zoom"} << L{} << QByteArray() << false
                                        << QByteArray("unknown option --zoom");
    }

    void commandLine()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArrayList, positional);
        QFETCH(QByteArray, open);
        QFETCH(bool, noSplash);
        QFETCH(QByteArray, error);
        std::vector<std::string> args;
        for (const QByteArray& a : arguments)
            args.push_back(a.toStdString());
        const CalyxaCommandLine line = CalyxaCommandLine::Parse(args);
        QCOMPARE(QByteArray::fromStdString(line.Error), error);
        if (!error.isEmpty())
            return;
        QByteArrayList got;
        for (const std::string& p : line.Positional)
            got << QByteArray::fromStdString(p);
        QCOMPARE(got, positional);
        QCOMPARE(QByteArray::fromStdString(line.OpenPath), open);
        QCOMPARE(line.NoSplash, noSplash);
        // Independent of the row: these repeat for each row that expects no error.
        QVERIFY(CalyxaCommandLine::Parse({"--help"}).Help);
        QVERIFY(CalyxaCommandLine::Parse({"--version"}).Version);
        QCOMPARE(CalyxaCommandLine::VersionText(), std::string("calyxa 1.0.1\n"));
    }

    // --open: the scan and the first read happen while the splash is up, so that the picture is
    // there when the main window shows; --no-splash shows no splash at all.
    void startupOpensAPathWhileTheSplashIsUp_data()
    {
        QTest::addColumn<bool>("skipSplash");
        QTest::newRow("splash") << false;
        QTest::newRow("no splash") << true;
    }

    void startupOpensAPathWhileTheSplashIsUp()
    {
        QFETCH(bool, skipSplash);
        const std::filesystem::path source = std::filesystem::path(CALYXA_TESTDATA) / "dicom/real/CT_small.dcm";
        // Checked before anything is copied, so missing test data shows up as a failed check and
        // not as an exception from copy_file.
        QVERIFY(std::filesystem::is_regular_file(source));
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "calyxa-open-at-start";
        // A failed check returns before the removal at the end, so an earlier run may have left
        // its files, and copy_file throws if the target exists.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "series");
        // Two copies, of which the second is opened. Its index is 1, so falling back to the first
        // file, index 0, would be noticed.
        std::filesystem::copy_file(source, dir / "series/a.dcm");
        std::filesystem::copy_file(source, dir / "series/b.dcm");

        CalyxaStartup startup;
        const auto defaults = CalyxaStartup();
        startup.OpenAtStart = dir / "series/b.dcm";
        startup.SkipSplash = skipSplash;
        bool splashShown = false;
        bool shownBeforeMain = false;
        startup.ShowSplash = [&](TSplashForm& splash) {
            splashShown = true;
            splash.Timer1->setInterval(10);
            defaults.ShowSplash(splash);
        };
        startup.ShowMainForm = [&](TForm1& mainForm) {
            // Taken before the window is shown: the name alone is not enough, the picture must
            // have been read as well.
            shownBeforeMain = mainForm.ShownFile == dir / "series/b.dcm"
                && !mainForm.ImageView1->DisplayImage().isNull();
            defaults.ShowMainForm(mainForm);
        };
        startup.Run({});
        QCOMPARE(splashShown, !skipSplash);
        // Under the splash the scan is done before the window shows; without one the window shows
        // at once and the scan follows in its event loop.
        QCOMPARE(shownBeforeMain, !skipSplash);
        QVERIFY(QTest::qWaitForWindowExposed(startup.MainForm.get()));
        // Retries while events are processed, which the run without a splash needs, as its scan
        // has yet to happen in the event loop.
        QTRY_COMPARE(startup.MainForm->ShownFile, dir / "series/b.dcm");
        // The first showing keeps it.
        QCOMPARE(startup.MainForm->viewMain->IdxItem, 1);
        QCOMPARE(startup.MainForm->ShownFile, dir / "series/b.dcm");
        QVERIFY(fExceptions.isEmpty());
        // Closed before its folder is deleted, so the window is not left showing files that vanish
        // beneath it.
        startup.MainForm->close();
        std::filesystem::remove_all(dir);
    }
};

} // namespace calyxa

CALYXA_QTEST_MAIN(calyxa::CalyxaApplication, calyxa::TSplashAboutTest)

#include "TSplashAboutTest.moc"
