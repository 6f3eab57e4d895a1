#include "engine/CElementList.h"
#include "engine/CSample.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "exchange/DataFolderFixture.h"
#include "platform/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ElementListFixture : public DataFolderFixture {
protected:
    static CElementItem Record(const char* symbol, const char* formula, double conc, int mode)
    {
        CElementItem r;
        r.SetSymbol(symbol);
        r.SetName(formula);
        r.m_dConcentration = conc;
        r.m_nMode = mode;
        r.m_dResult = 1234.5;
        r.m_dIntensity = 99.0;
        r.m_dLeftEdge = 6.2;
        r.m_dRightEdge = 6.6;
        r.m_nAreaKind = 2;
        r.m_bDelete = 1;
        r.m_bUnresolved = 1;
        return r;
    }
    static void Store(const std::vector<CElementItem>& records)
    {
        CFileArray<CElementItem> file;
        file.SetName("CElementArray");
        file.SetSize(static_cast<int>(records.size()));
        for (size_t i = 0; i < records.size(); ++i)
            file[static_cast<int>(i)] = records[i];
        ASSERT_EQ(file.Save(), IoStatus::Ok);
    }
    static CFileArray<CElementItem> Stored()
    {
        CFileArray<CElementItem> file;
        file.SetName("CElementArray");
        file.Load();
        return file;
    }
};

CElement Entry(int z, double conc, double relErrorPercent)
{
    CElement e;
    e.Initialize(z);
    e.Concentration() = conc;
    e.m_dRelErrorPercent = relErrorPercent;
    return e;
}

}  // namespace

TEST_F(ElementListFixture, LoadTakesEveryFieldOfTheRecords)
{
    Store({Record("Fe", "Fe2O3", 12.0, 1), Record("Cu", "Cu", 50.0, 0)});
    std::vector<CElement> list;
    ASSERT_EQ(CElementList::Load("", list), IoStatus::Ok);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Number(), 26);
    EXPECT_EQ(list[0].m_strName, "Fe2O3");
    EXPECT_EQ(list[0].Concentration(), 12.0);
    EXPECT_EQ(list[0].m_nMode, 1);
    EXPECT_EQ(list[0].m_dIntensity2, 1234.5);  // the measured window intensity
    EXPECT_EQ(list[0].m_dIntensity3, 1234.5);
    EXPECT_EQ(list[0].m_dIntensity, 99.0);
    EXPECT_EQ(list[0].m_dRangeLow, 6.2);
    EXPECT_EQ(list[0].m_dRangeHigh, 6.6);
    EXPECT_EQ(list[0].m_nRegionKind, 2);
    EXPECT_TRUE(list[0].m_bSubtract);
    EXPECT_EQ(list[1].Number(), 29);
    // An unknown symbol would be calculated, and written back, as hydrogen: the list is refused.
    Store({Record("Fe", "Fe2O3", 12.0, 1), Record("zz", "", 1.0, 0)});
    std::string failure;
    EXPECT_EQ(CElementList::Load("", list, &failure), IoStatus::BadFormat);
    EXPECT_EQ(failure, "CElementArray.sav: запись 2 с неизвестным символом элемента \"zz\"");
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(CElementList::Load("SomeMethod", list), IoStatus::Missing);
    EXPECT_TRUE(list.empty());
}

// Only the mark 1 beside a stored 0 means the server could not resolve the element: beside a
// concentration a later calculation set, or as any other byte, it is no mark; and a calculation that
// gives the element a concentration stores no mark.
TEST_F(ElementListFixture, UnresolvedOnlyTheMarkWithAZero)
{
    struct Case {
        std::uint8_t mark;
        double conc;
        bool unresolved;
    };
    const Case cases[] = {{1, 0.0, true}, {1, 12.0, false}, {2, 0.0, false}, {0, 0.0, false}};
    std::vector<CElementItem> records;
    for (const Case& c : cases) {
        records.push_back(Record("W", "W", c.conc, 0));
        records.back().m_bUnresolved = c.mark;
    }
    Store(records);
    std::vector<CElement> list;
    ASSERT_EQ(CElementList::Load("", list), IoStatus::Ok);
    ASSERT_EQ(list.size(), std::size(cases));
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].m_bUnresolved, cases[i].unresolved) << i;

    list[0].Concentration() = 3.5;   // resolved since, the mark left on
    ASSERT_EQ(CElementList::Save("", list, 2), IoStatus::Ok);
    CFileArray<CElementItem> file;
    file.SetName("CElementArray");
    ASSERT_EQ(file.Load(), IoStatus::Ok);
    EXPECT_EQ(file[0].m_bUnresolved, 0);
    EXPECT_FALSE(file[0].IsUnresolved());
}

TEST_F(ElementListFixture, SaveStoresResultsAndKeepsTheFormulaTexts)
{
    Store({Record("Fe", "Fe2O3", 12.0, 1)});
    std::vector<CElement> list;
    CElementList::Load("", list);
    list[0].Concentration() = -3.0;
    list[0].m_dIntensity = std::nan("");
    list[0].m_dIntensity2 = -1.0;
    list[0].m_bUnresolved = false;
    list.push_back(Entry(29, 0.0, 0.0));
    list.back().m_bUnresolved = true;
    ASSERT_EQ(CElementList::Save("", list, 1), IoStatus::Ok);
    auto file = Stored();
    ASSERT_EQ(file.GetSize(), 2);
    EXPECT_EQ(file[0].m_dConcentration, 0.0);
    EXPECT_EQ(file[0].m_dIntensity, 0.0);
    EXPECT_EQ(file[0].m_dResult, 0.0);
    EXPECT_EQ(file[0].GetName(), "Fe2O3");
    EXPECT_EQ(file[1].GetSymbol(), "Cu");
    EXPECT_EQ(file[1].m_nZ, 29);
    EXPECT_EQ(file[1].m_dConcentration, 0.0);
    EXPECT_EQ(file[0].m_bUnresolved, 0);
    EXPECT_EQ(file[1].m_bUnresolved, 1);
}

// A list of other elements written over the file (a method's list over the current one) takes no
// record's formula by its place: Co stood where Fe2O3 had, and new entries were reported as "H".
TEST_F(ElementListFixture, AListOfOtherElementsWrittenOverTheFileTakesNoFormulaByItsPlace)
{
    Store({Record("Cr", "Cr2O3", 18.0, 0), Record("Fe", "Fe2O3", 70.0, 0), Record("Ni", "Ni", 10.0, 0)});
    std::vector<CElement> list = {Entry(24, 18.0, 0.0), Entry(27, 1.0, 0.0), Entry(28, 10.0, 0.0),
                                  Entry(29, 1.0, 0.0)};
    list[1].m_strName = "CoO";
    ASSERT_EQ(CElementList::Save("", list, 2), IoStatus::Ok);
    const auto file = Stored();
    ASSERT_EQ(file.GetSize(), 4);
    const std::pair<const char*, const char*> expected[] = {
        {"Cr", "Cr2O3"},  // the same element keeps its stored formula
        {"Co", "CoO"},    // in another element's place its own formula, not Fe2O3
        {"Ni", "Ni"},
        {"Cu", "Cu"},     // a new record: its symbol, not the record type's default
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(file[i].GetSymbol(), expected[i].first) << i;
        EXPECT_EQ(file[i].GetName(), expected[i].second) << i;
    }
}

TEST_F(ElementListFixture, SaveOfAnEmptyListLeavesNoRecords)
{
    Store({Record("Fe", "Fe", 12.0, 0)});
    ASSERT_EQ(CElementList::Save("", {}, 1), IoStatus::Ok);
    EXPECT_EQ(Stored().GetSize(), 0);
}

TEST_F(ElementListFixture, NoSaveOverAFileThatCouldNotBeRead)
{
    // An unreadable list would be rewritten from the entries alone, losing every formula text.
    const std::vector<unsigned char> junk(100, 0xEE);
    WriteBytes(File("CElementArray"), junk);
    EXPECT_NE(CElementList::Save("", {Entry(26, 10.0, 0.0)}, 1), IoStatus::Ok);
    EXPECT_EQ(ReadBytes(File("CElementArray")), junk);
}

TEST(ElementListErrors, ConcentrationErrorsByMode)
{
    const auto twoOfMode2 = CElementList::CalcConcErrors({Entry(26, 4.0, 0.0), Entry(29, 1.0, 0.0)}, 2);
    EXPECT_NEAR(twoOfMode2[0], 0.2, 1e-12);
    EXPECT_NEAR(twoOfMode2[1], 0.1, 1e-12);
    const auto oneOfMode1 = CElementList::CalcConcErrors({Entry(26, 25.0, 10.0)}, 1);
    EXPECT_NEAR(oneOfMode1[0], 4.0, 1e-12);
    // The counting error of one element spreads over the others by concentration.
    const auto spread = CElementList::CalcConcErrors({Entry(29, 0.0, 0.0), Entry(26, 50.0, 10.0), Entry(28, 50.0, 0.0)}, 7);
    EXPECT_EQ(spread[0], 0.0);
    EXPECT_NEAR(spread[2], std::sqrt(0.5) * 10.0, 1e-12);  // overwritten when its own turn comes
}

TEST(ElementListCompounds, EachEntryBecomesACompoundWithItsElementFirst)
{
    CSample sample;
    const auto entry = [](int z, const char* formula, double conc) {
        CElement e;
        e.Initialize(z);
        e.m_strName = formula;
        e.Concentration() = conc;
        return e;
    };
    sample.m_entries = {entry(26, "Fe2O3", 0.35), entry(29, "Cu", 0.5), entry(20, "", 0.1), entry(14, "Al2O3", 0.05)};
    sample.SetMoleculesFromElementList();
    ASSERT_EQ(sample.GetMoleculaCount(), 4);
    const CMolecula& oxide = sample.Molecula(0);
    ASSERT_EQ(oxide.GetElementCount(), 2);
    EXPECT_EQ(oxide.Element(0)->Number(), 26);
    EXPECT_EQ(oxide.Element(0)->m_nAtomCount, 2);
    EXPECT_EQ(oxide.Element(1)->Number(), 8);
    EXPECT_NEAR(oxide.m_dConcentration, 0.35 * (2 * 55.847 + 3 * 15.999) / (2 * 55.847), 1e-4);
    EXPECT_EQ(sample.Molecula(1).GetElementCount(), 1);
    EXPECT_EQ(sample.Molecula(1).Element(0)->m_nAtomCount, 1);
    EXPECT_EQ(sample.Molecula(2).Element(0)->Number(), 20);  // no formula: the plain element
    // A formula without the entry's element: the entry takes the first place and its atom count.
    EXPECT_EQ(sample.Molecula(3).Element(0)->Number(), 14);
    EXPECT_EQ(sample.Molecula(3).Element(0)->m_nAtomCount, 2);

    sample.UpdateElementList();
    ASSERT_EQ(sample.m_entries.size(), 4u);
    EXPECT_NEAR(sample.m_entries[0].Concentration(), oxide.m_dConcentration, 1e-12);  // the compound's
}

TEST_F(ElementListFixture, ANamedListComesFromTheArchiveAndResultsGoToTheCurrentFile)
{
    CFileArray<CElementItem> method;
    method.SetTitle("Brass");
    method.SetSize(2);
    method[0] = Record("Cu", "Cu", 60.0, 0);
    method[1] = Record("Zn", "Zn", 40.0, 0);
    CFileArchive<CElementItem> archive;
    archive.SetName("CElementArchive");
    ASSERT_EQ(archive.Save(method, false, true, true), ArchiveStatus::Ok);
    Store({Record("Fe", "Fe", 1.0, 0)});

    std::vector<CElement> list;
    ASSERT_EQ(CElementList::Load("brass", list), IoStatus::Ok);  // titles compare without case
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].Number(), 30);
    std::vector<std::string> symbols;
    ScriptedPrompt prompt;
    ASSERT_EQ(CElementList::LoadSymbols("Brass", symbols), IoStatus::Ok);
    EXPECT_EQ(symbols, (std::vector<std::string>{"Cu", "Zn"}));
    // A method whose list is not archived is named to the user; its symbols are none.
    EXPECT_EQ(CElementList::LoadSymbols("Steel", symbols), IoStatus::Missing);
    EXPECT_TRUE(symbols.empty());
    EXPECT_EQ(prompt.Notices(), (std::vector<std::string>{"Список элементов метода Steel не найден."}));
    ASSERT_EQ(CElementList::Save("Brass", list, 1), IoStatus::Ok);
    EXPECT_EQ(Stored().GetSize(), 2);  // the current file, not the archive
    CFileArray<CElementItem> stillThere;
    ASSERT_EQ(archive.Load("Brass", stillThere), ArchiveStatus::Ok);
    EXPECT_EQ(stillThere[0].m_dConcentration, 60.0);
}

// A job that computes no concentration (the optimal conditions) writes the list back through the sample's
// compounds: the errors stay those of the method that computed the concentrations (the alpha correction's
// here), where a save recomputing them showed other errors beside the same concentrations. An entry whose
// concentration did change gets an error of its own.
TEST_F(ElementListFixture, AListWrittenBackWithoutNewConcentrationsKeepsItsErrors)
{
    std::vector<CElementItem> records = {Record("Fe", "Fe", 62.0, 0), Record("Cr", "Cr", 18.0, 0),
                                         Record("Ni", "Ni", 12.0, 0), Record("Mo", "Mo", 2.5, 0)};
    const double alphaErrors[] = {1.8, 0.52, 3.2, 1.2};
    for (size_t i = 0; i < records.size(); ++i)
        records[i].m_dError = alphaErrors[i];
    Store(records);

    CSample sample;
    ASSERT_EQ(sample.LoadElementList(""), IoStatus::Ok);
    sample.SetMoleculesFromElementList();
    sample.UpdateElementList();
    ASSERT_EQ(sample.SaveElementList("", CElementList::kKeepStoredErrors), IoStatus::Ok);
    auto file = Stored();
    ASSERT_EQ(file.GetSize(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(file[i].m_dConcentration, records[i].m_dConcentration) << i;
        EXPECT_EQ(file[i].m_dError, alphaErrors[i]) << i;
    }

    std::vector<CElement> list;
    ASSERT_EQ(CElementList::Load("", list), IoStatus::Ok);
    list[2].Concentration() = 14.0;
    ASSERT_EQ(CElementList::Save("", list, CElementList::kKeepStoredErrors), IoStatus::Ok);
    file = Stored();
    EXPECT_EQ(file[0].m_dError, alphaErrors[0]);
    EXPECT_NE(file[2].m_dError, alphaErrors[2]);
    EXPECT_GT(file[2].m_dError, 0.0);
}
