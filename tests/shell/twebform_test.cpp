// The blog window with its real browser on a real X server (run by CTest
// through xvfb-run): Home opens the stored blog address, a link is followed,
// Back returns, and a screenshot shows the page's own pixels.

#include "shell/twebform.h"
#include "shell/webformmodule.h"

#include "common/orlixu.h"

#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Pixels of exactly the colour in the image.
int pixelsOf(const QImage &image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

bool waitForPage(TWebForm &form, QSignalSpy &spy, int count)
{
    // The busy animation stops with the page.
    return orlix::test::waitFor([&spy, count] { return spy.count() >= count; }, std::chrono::seconds(20)) &&
           !form.Busy();
}

} // namespace

TEST(WebForm, HomeALinkAndBack)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run by the xvfb test)";
    orlix::test::ScratchDir dir;
    const QString first = dir.file("first.html"), second = dir.file("second.html");
    ASSERT_TRUE(orlix::test::writeFile(
        first, "<html><body style=\"margin:0;background:rgb(200,30,30)\">"
               "<a id=\"next\" href=\"second.html\" style=\"color:white\">next</a></body></html>"));
    ASSERT_TRUE(orlix::test::writeFile(
        second, "<html><body style=\"margin:0;background:rgb(30,160,40)\">second</body></html>"));
    const QString firstUrl = QUrl::fromLocalFile(first).toString();
    const QString secondUrl = QUrl::fromLocalFile(second).toString();
    Orlixu::SetBlogURL(firstUrl);

    TWebForm form(nullptr, &Orlixu::BlogURL);
    QSignalSpy loaded(&form, &TWebForm::DownloadComplete);
    form.show();
    ASSERT_TRUE(waitForPage(form, loaded, 1));
    EXPECT_TRUE(loaded.at(0).at(0).toBool());
    EXPECT_EQ(form.history.HistoryList, QStringList{firstUrl});
    EXPECT_EQ(form.URLs->currentText(), firstUrl);
    EXPECT_EQ(form.URLs->itemText(0), firstUrl);
    EXPECT_FALSE(form.ToolButton1->isEnabled());
    EXPECT_FALSE(form.ToolButton2->isEnabled());

    // The page's pixels on the screen, under the address box.
    QApplication::processEvents();
    QTest::qWait(500);
    const QImage shot = form.screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(qEnvironmentVariable("ORLIX_SCREENSHOT_DIR", dir.path()) + "/webform.png");
    EXPECT_GT(pixelsOf(shot, qRgb(200, 30, 30)), 10000);

    // A link followed in the page enters the history, not the address list.
    form.WebBrowser1->page()->runJavaScript(QStringLiteral("document.getElementById('next').click()"));
    ASSERT_TRUE(waitForPage(form, loaded, 2));
    EXPECT_EQ(form.history.HistoryList, (QStringList{firstUrl, secondUrl}));
    EXPECT_EQ(form.URLs->currentText(), secondUrl);
    EXPECT_EQ(form.URLs->count(), 2); // the first page and the default home page
    EXPECT_TRUE(form.ToolButton1->isEnabled());
    EXPECT_FALSE(form.ToolButton2->isEnabled());

    form.ToolButton1->click();
    ASSERT_TRUE(waitForPage(form, loaded, 3));
    EXPECT_EQ(form.history.HistoryIndex, 0);
    EXPECT_EQ(form.WebBrowser1->url().toString(), firstUrl);
    EXPECT_FALSE(form.ToolButton1->isEnabled());
    EXPECT_TRUE(form.ToolButton2->isEnabled());
}

TEST(WebForm, HomeWithoutABlogAddressIsBlank)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run by the xvfb test)";
    Orlixu::SetBlogURL({});
    TWebForm form(nullptr, &Orlixu::BlogURL);
    QSignalSpy loaded(&form, &TWebForm::DownloadComplete);
    form.show();
    ASSERT_TRUE(waitForPage(form, loaded, 1));
    EXPECT_EQ(form.history.HistoryList, QStringList{QStringLiteral("about:blank")});
    EXPECT_EQ(form.URLs->currentText(), QStringLiteral("about:blank"));
}

// The busy animation turns while a page loads and stops when the load ends,
// whether it succeeded or failed: the blank home page, a page that is not
// there, and a load ended with Stop.
TEST(WebForm, TheBusyAnimationStopsWhenALoadEnds)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run by the xvfb test)";
    orlix::test::ScratchDir dir;
    Orlixu::SetBlogURL({});
    TWebForm form(nullptr, &Orlixu::BlogURL);
    QSignalSpy loaded(&form, &TWebForm::DownloadComplete);
    form.show();
    ASSERT_TRUE(waitForPage(form, loaded, 1));
    const auto stillAfterAWhile = [&form] {
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(100);
            if (form.Busy())
                return false;
        }
        return true;
    };
    EXPECT_TRUE(stillAfterAWhile()) << "the blank home page";
    form.URLs->setEditText(QUrl::fromLocalFile(dir.file("missing.html")).toString());
    form.Navigate();
    ASSERT_TRUE(waitForPage(form, loaded, 2));
    EXPECT_TRUE(stillAfterAWhile()) << "a page that is not there";
    form.ToolButton3->click();
    form.ToolButton5->click();
    orlix::test::waitFor([&form] { return !form.Busy(); }, std::chrono::seconds(5));
    EXPECT_TRUE(stillAfterAWhile()) << "a load ended with Stop";
}

namespace {

QString g_moduleHome;

QString moduleHome()
{
    return g_moduleHome;
}

} // namespace

// The program's way to the window: the module built beside the program,
// loaded at the first use, makes it with the program's blog address; a
// module that is not there is an error with its reason.
TEST(WebForm, TheModuleMakesTheWindow)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run by the xvfb test)";
    orlix::test::ScratchDir dir;
    const QString page = dir.file("home.html");
    ASSERT_TRUE(orlix::test::writeFile(page, "<html><body>home</body></html>"));
    g_moduleHome = QUrl::fromLocalFile(page).toString();

    QString error;
    EXPECT_EQ(WebFormModule::Create(dir.file("nothing"), nullptr, &moduleHome, &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("liborlixwebform.so"))) << error.toStdString();

    error.clear();
    std::unique_ptr<QWidget> form(
        WebFormModule::Create(QStringLiteral(ORLIX_WEBFORM_MODULE_DIR), nullptr, &moduleHome, &error));
    ASSERT_NE(form, nullptr) << error.toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Lab Notebook Blog"));
    auto *view = form->findChild<QWebEngineView *>();
    ASSERT_NE(view, nullptr);
    form->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->url().toString() == g_moduleHome; }, 20000))
        << view->url().toString().toStdString();
}

int main(int argc, char **argv)
{
    WebFormModule::PrepareProcess();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
