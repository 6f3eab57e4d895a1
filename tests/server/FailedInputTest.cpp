// Calculation requests whose input cannot be read: the answer is -1 and no shared file changes.
#include "server/ServerFixture.h"

#include "engine/CMethodData.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CDetectorItem.h"
#include "exchange/MessageTable.h"
#include "platform/InMemoryMessageBus.h"
#include "platform/bus/BusReceivers.h"
#include "server/CServerPrompt.h"
#include "support/MethodFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

enum class Fault {
    Busy,        // another holder keeps the file locked past every retry
    BadFormat,   // the file is not a record file
    EmptyList    // the method's archived element list has no element
};

struct FailedInputCase {
    const char* request;
    const char* answer;
    const char* file;
    Fault fault;
};

void PrintTo(const FailedInputCase& c, std::ostream* os)
{
    *os << c.request << " with " << c.file;
}

class FailedInputTest : public ServerFixture, public ::testing::WithParamInterface<FailedInputCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        qputenv("TELLARIX_FILES", m_folder.path().toUtf8());
        StoreSoundFolder();
        ServerFixture::SetUp();
        m_previousPrompt = Prompt::Install(&m_prompt);
        m_previousBus = MessageBus::Install(&m_server);
        for (const char* done : {"tqCalcConcDoneMsg", "tqCalcRegressionCoeffDoneMsg", "tqCalcEnergyCalibrDoneMsg"})
            m_shell.Handle(done, [this, done](std::int32_t w, std::int32_t l) {
                m_answers.push_back({done, w, l});
                return 0;
            });
    }
    void TearDown() override
    {
        MessageBus::Install(m_previousBus);
        Prompt::Install(m_previousPrompt);
        qunsetenv("TELLARIX_FILES");
    }

    // A folder on which every request succeeds: the two-element method fitted and saved under its
    // title, a sample spectrum, the scale of the configuration, the detector and a calibration table.
    void StoreSoundFolder()
    {
        MethodFiles::KnownLaw::Store();
        ASSERT_TRUE(CMethodData().CalcRegressionCoeff());
        MethodFiles::SaveMethodAs("Brass");
        MethodFiles::StoreWindowSpectrum(MethodFiles::KnownLaw::kWindows, {170.0, 130.0});
        CFileArray<CConfigInfoItem> config;
        config.SetName("CConfigInfoArray");
        config.SetSize(1);
        config[0].m_energyZero = 0.0;
        config[0].m_energyLinear = 0.02;
        ASSERT_EQ(config.Save(), IoStatus::Ok);
        CFileArray<CDetectorItem> detector;
        detector.SetName("CDetectorArray");
        detector.SetSize(1);
        detector[0].m_dPeakResolution = 0.14;
        ASSERT_EQ(detector.Save(), IoStatus::Ok);
        CFileMatrix<double> table;
        table.SetName("CDoubleMatrix");
        table.SetSize(3, 4);
        for (int r = 0; r < 3; ++r) {
            table(r, 0) = 1.0;
            table(r, 1) = 200.0 + 400.0 * r;
            table(r, 2) = 100.0;
            table(r, 3) = 0.02 * table(r, 1);
        }
        ASSERT_EQ(table.Save(), IoStatus::Ok);
    }

    std::map<QString, QByteArray> Snapshot() const
    {
        std::map<QString, QByteArray> files;
        for (const QString& name : QDir(m_folder.path()).entryList(QDir::Files)) {
            QFile file(m_folder.filePath(name));
            files[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        return files;
    }

    // Runs the request as the bus delivers it and returns its answer: message, wParam, lParam.
    std::vector<std::tuple<std::string, std::int32_t, std::int32_t>> Request(const char* name)
    {
        m_answers.clear();
        BusReceivers::Run(BusReceivers::Snapshot(name), 0, 5);
        m_shell.DeliverPosted();
        return std::exchange(m_answers, {});
    }

    static void EmptyArchivedList()
    {
        CFileArray<CElementItem> empty;
        empty.SetTitle("Brass");
        CFileArchive<CElementItem> archive;
        archive.SetName("CElementArchive");
        ASSERT_EQ(archive.Replace("Brass", empty), ArchiveStatus::Ok);
    }

    QTemporaryDir m_folder;
    CServerPrompt m_prompt;
    Prompt* m_previousPrompt = nullptr;
    InMemoryMessageBus m_shell{"Tellarix", 21};
    InMemoryMessageBus m_server{m_shell, "tqMath", 22};
    MessageBus* m_previousBus = nullptr;
    std::vector<std::tuple<std::string, std::int32_t, std::int32_t>> m_answers;
};

}  // namespace

TEST_P(FailedInputTest, AnswersFailureAndSavesNothing)
{
    const FailedInputCase& c = GetParam();
    const bool bEcho = std::string(c.request) != "tqCalcRegressionCoeffMsg";
    const std::tuple<std::string, std::int32_t, std::int32_t> failed{c.answer, -1, bEcho ? 5 : 0};
    const std::tuple<std::string, std::int32_t, std::int32_t> done{c.answer, 0, bEcho ? 5 : 0};
    const QString path = m_folder.filePath(QString(c.file) + ".sav");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.file;
    const QByteArray sound = file.readAll();
    file.close();

    int lock = -1;
    switch (c.fault) {
    case Fault::Busy:
        lock = ::open(path.toLocal8Bit().constData(), O_RDONLY);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
        break;
    case Fault::BadFormat:
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a record file");
        file.close();
        break;
    case Fault::EmptyList:
        EmptyArchivedList();
        break;
    }
    const auto before = Snapshot();
    EXPECT_EQ(Request(c.request), (std::vector{failed}));
    EXPECT_EQ(Snapshot(), before);
    const bool bAlphaWrite = std::string(c.request) == "tqCalcConcAlphaMsg" && std::string(c.file) == "CElementArray";
    if (std::string(c.request) == "tqCalcConcFPMsg" || bAlphaWrite) {
        // The answer only says that it failed: the operator reads here which file and why (a damaged
        // one in the question about it).
        const auto boxes = box.ShownBoxes();
        ASSERT_FALSE(boxes.empty());
        const QString said = c.fault == Fault::BadFormat
                                 ? QStringLiteral("Концентрации не вычислены. Неправильный формат файла ") + c.file
                                 : QStringLiteral("Концентрации не вычислены. ") + c.file + ".sav: ";
        EXPECT_TRUE(boxes.back().text.startsWith(said)) << boxes.back().text.toStdString();
    }
    if (lock >= 0)
        ::close(lock);
    if (c.fault == Fault::EmptyList)
        return;

    // The same request on the sound file succeeds: the fault alone made it fail.
    if (c.fault == Fault::BadFormat) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(sound);
        file.close();
    }
    EXPECT_EQ(Request(c.request), (std::vector{done}));
}

INSTANTIATE_TEST_SUITE_P(
    EveryCalculation, FailedInputTest,
    ::testing::Values(FailedInputCase{"tqCalcConcFPMsg", "tqCalcConcDoneMsg", "CMultiSpectrumFileArray", Fault::Busy},
                      FailedInputCase{"tqCalcConcFPMsg", "tqCalcConcDoneMsg", "CElementArray", Fault::BadFormat},
                      // The device description the model is built from: its defaults are no result.
                      FailedInputCase{"tqCalcConcFPMsg", "tqCalcConcDoneMsg", "CDetectorArray", Fault::Busy},
                      FailedInputCase{"tqCalcConcAlphaMsg", "tqCalcConcDoneMsg", "CStandardMatrixArchive", Fault::Busy},
                      FailedInputCase{"tqCalcConcAlphaMsg", "tqCalcConcDoneMsg", "CMethodFileArray", Fault::BadFormat},
                      // Read from the method's archive, written into the current list.
                      FailedInputCase{"tqCalcConcAlphaMsg", "tqCalcConcDoneMsg", "CElementArray", Fault::Busy},
                      FailedInputCase{"tqCalcConcRegressionMsg", "tqCalcConcDoneMsg", "CRegrCoeffArchive", Fault::Busy},
                      FailedInputCase{"tqCalcConcRegressionMsg", "tqCalcConcDoneMsg", "CMultiSpectrumFileArray", Fault::BadFormat},
                      FailedInputCase{"tqCalcConcRegressionMsg", "tqCalcConcDoneMsg", "CElementArchive", Fault::EmptyList},
                      FailedInputCase{"tqCalcRegressionCoeffMsg", "tqCalcRegressionCoeffDoneMsg", "CStandardArray", Fault::Busy},
                      FailedInputCase{"tqCalcRegressionCoeffMsg", "tqCalcRegressionCoeffDoneMsg", "CRegrCoeffMatrix", Fault::BadFormat},
                      FailedInputCase{"tqCalcEnergyCalibrMsg", "tqCalcEnergyCalibrDoneMsg", "CElementArray", Fault::Busy},
                      FailedInputCase{"tqCalcEnergyCalibrMsg", "tqCalcEnergyCalibrDoneMsg", "CConfigInfoArray", Fault::BadFormat},
                      FailedInputCase{"tqCalcMatrixMsg", "tqCalcEnergyCalibrDoneMsg", "CDoubleMatrix", Fault::Busy},
                      FailedInputCase{"tqCalcMatrixMsg", "tqCalcEnergyCalibrDoneMsg", "CConfigInfoArray", Fault::BadFormat}));
