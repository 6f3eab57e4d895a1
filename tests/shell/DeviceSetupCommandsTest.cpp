/*
 * Checks that the device-parameters command puts its sheet behind a yes/no question and an access
 * code, and that the spectrum-colour command opens its dialog. A timer-driven answerer fills in
 * and confirms each modal dialog as it appears. A bus handler on the server counts the
 * configuration-change announcements, and those are read only after the posted messages are
 * delivered.
 */
#include "ShellFixture.h"

#include "shell/CommandIds.h"
#include "windows/CAccessCodeDlg.h"
#include "windows/CDeviceParametersDlg.h"
#include "windows/CSpectrumColorDlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

namespace {

// Answers the modal dialogs a command opens: the access code with `code`, every other dialog with OK;
// records the class of each dialog met.
class ModalAnswerer {
public:
    explicit ModalAnswerer(QString code) : m_code(std::move(code))
    {
        // Polling from the event loop lets the answerer act while runCommand is still waiting on
        // the dialog it opened.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(10);
    }
    const QStringList& Met() const { return m_met; }

private:
    void Answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // m_last is a QPointer, so it turns null once a handled dialog is destroyed; a dialog
        // still showing after its answer is not recorded or answered a second time.
        if (!modal || modal == m_last)
            return;
        m_last = modal;
        m_met << QString::fromLatin1(modal->metaObject()->className());
        if (auto* code = qobject_cast<CAccessCodeDlg*>(modal)) {
            code->CodeEdit()->setText(m_code);
            code->OnOK();
        } else if (auto* sheet = qobject_cast<CDeviceParametersDlg*>(modal)) {
            sheet->OnOK();
        } else if (auto* colours = qobject_cast<CSpectrumColorDlg*>(modal)) {
            colours->OnOK();
        }
    }

    QString m_code;
    QTimer m_timer;
    QPointer<QWidget> m_last;
    QStringList m_met;
};

class DeviceSetupCommandsTest : public ShellFixture {
protected:
    int Announced()
    {
        // Posted messages wait in the server's queue until they are delivered, so the count is
        // read only after DeliverPosted.
        server.DeliverPosted();
        return m_announced;
    }
    void SetUp() override
    {
        ShellFixture::SetUp();
        server.Handle("tqChangedDeviceConfigurationMsg", [this](std::int32_t, std::int32_t) {
            ++m_announced;
            return 0;
        });
    }
    int m_announced = 0;
};

TEST_F(DeviceSetupCommandsTest, SheetOpensOnlyAfterYesAndTheRightCode)
{
    Start();
    struct Road {
        bool yes;
        const char* code;
        QStringList met;
        int announced;
    };
    // Only the lower-case code opens the sheet. The upper-case spelling and a wrong code stop
    // after the code dialog, and answering No stops before any dialog. Only the opened sheet,
    // confirmed with OK, announces a change once.
    const Road roads[] = {
        {false, "vorpiq.zx", {}, 0},
        {true, "VORPIQ.ZX", {"CAccessCodeDlg"}, 0},
        {true, "***", {"CAccessCodeDlg"}, 0},
        {true, "vorpiq.zx", {"CAccessCodeDlg", "CDeviceParametersDlg"}, 1},
    };
    for (const Road& road : roads) {
        // The counter is reset on each pass, so each row's expected count covers only its own
        // command.
        m_announced = 0;
        prompt.Answer(road.yes);
        ModalAnswerer answerer(QString::fromLatin1(road.code));
        EXPECT_TRUE(frame()->runCommand(ShellCmd::DeviceParameters));
        EXPECT_EQ(answerer.Met(), road.met) << road.code;
        EXPECT_EQ(Announced(), road.announced) << road.code;
    }
    EXPECT_EQ(prompt.Questions().back(), "Изменить настройки параметров прибора?");
}

TEST_F(DeviceSetupCommandsTest, SpectrumColourCommandOpensTheColourDialog)
{
    Start();
    ModalAnswerer answerer(QString{});
    // The command must have an action in the frame before it is run.
    ASSERT_NE(frame()->Action(ShellCmd::SpectrumColor), nullptr);
    EXPECT_TRUE(frame()->runCommand(ShellCmd::SpectrumColor));
    EXPECT_EQ(answerer.Met(), QStringList{QStringLiteral("CSpectrumColorDlg")});
}

} // namespace
