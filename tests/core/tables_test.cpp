/*
 * Checks how line-based tables are read: bar-separated rows in RubTable, raw lines in LineTable,
 * name=value lookups in DictList, the DictFacts text that describes a dictionary file, and path
 * lookup in LibraryFolder. Cases feed bytes, from memory or from a file in a TempLibrary, through
 * a loader and compare the result with fixed values or with the lines test::PlainLines cuts from
 * the same bytes. Failures go through errorOf, so a message can be compared like any other value.
 * The tests share no state: each one builds the tables and folders it uses.
 */
#include "../support/line_rule.h"
#include "test_support.h"

#include "data/dict_list.h"
#include "data/error.h"
#include "data/library_folder.h"
#include "data/line_table.h"
#include "data/rub_table.h"
#include "data/text.h"

#include <gtest/gtest.h>

namespace lexarium::data {
namespace {

using test::cp;
using test::TempLibrary;

// Only data::Error is turned into text; any other exception leaves the function and fails the
// test. A call that returns normally gives "(no error)", which lets one table of cases hold both
// successes and failures.
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Error &error) {
        return error.message();
    }
    return "(no error)";
}

TEST(RubLine, cutsFourFieldsAndKeepsTheRestAsPath)
{
    // The bar after the title is the fourth, and nothing follows it, so the path is empty although
    // the field is present.
    const TRubItem root = ParseRubLine("0|0|ai_Folder|Library|");
    EXPECT_EQ(root.IsDocument, 0);
    EXPECT_EQ(root.Title, "Library");
    EXPECT_EQ(root.Path, "");

    // Only the first four bars separate fields. The fifth one here belongs to the path, which
    // therefore comes back as docs\d12.htm|old.
    const TRubItem doc = ParseRubLine("12|3|htm|Decree 7|docs\\d12.htm|old");
    EXPECT_EQ(doc.Id, 12);
    EXPECT_EQ(doc.Parent, 3);
    EXPECT_EQ(doc.IsDocument, 1);
    EXPECT_EQ(doc.Title, "Decree 7");
    EXPECT_EQ(doc.Path, "docs\\d12.htm|old");

    EXPECT_EQ(ParseRubLine("5|1|ai_Folder").Path, "ai_Folder"); // two bars: a document
    EXPECT_EQ(ParseRubLine("5|1|ai_Folder").IsDocument, 1);
    // A field counts only when a bar closes it. Here three bars close 5, 1 and ai_Folder, so the
    // title stays empty and the unclosed rest, Laws, becomes the path.
    const TRubItem untitled = ParseRubLine("5|1|ai_Folder|Laws");
    EXPECT_EQ(untitled.IsDocument, 0);
    EXPECT_EQ(untitled.Title, "");
    EXPECT_EQ(untitled.Path, "Laws");
    // The folder mark is compared byte for byte: other letter case or one trailing blank makes the
    // row a document.
    EXPECT_EQ(ParseRubLine("1|0|AI_FOLDER|T|p").IsDocument, 1);
    EXPECT_EQ(ParseRubLine("1|0|ai_Folder |T|p").IsDocument, 1);
}

TEST(RubLine, failsOnMissingOrBadNumbers)
{
    EXPECT_EQ(errorOf([] { ParseRubLine(""); }), "'' is not a valid integer value");
    // The parent has no closing bar, so it is read as empty, and the message quotes '' and not
    // '2'.
    EXPECT_EQ(errorOf([] { ParseRubLine("1|2"); }), "'' is not a valid integer value");
    EXPECT_EQ(errorOf([] { ParseRubLine("x|0|ai_Folder|T|p"); }), "'x' is not a valid integer value");
}

// One input for LoadRubBytes with the message and the number of rows expected afterwards.
struct RubFileCase {
    const char *name;
    std::string bytes;
    // Rows in the table after loading, also when loading failed: the rows read before the bad line
    // still count.
    std::int32_t count;
    std::string error;
};

class RubFileTest : public ::testing::TestWithParam<RubFileCase>
{
};

// The count is checked after the error has been caught, which shows that a failing load keeps the
// rows it already had. In badThirdLine two rows stay, the third raises the error and the valid
// fourth is not added.
TEST_P(RubFileTest, loadsLinesUntilTheFirstError)
{
    RubTable table;
    EXPECT_EQ(errorOf([&] { table.LoadRubBytes(GetParam().bytes); }), GetParam().error);
    EXPECT_EQ(table.RubCount(), GetParam().count);
}

// One line end after the last row adds no row, but a second one makes an empty line, which fails
// on its empty id. Ctrl-Z (0x1A) at the start of a line ends the table, so the bytes behind it are
// not parsed. The nulInLine text is given with its length, 11, because a plain literal would stop
// at the NUL; its row loads like any other. The literal in startsWithCtrlZ is split so that the
// digit 0 is not taken into the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Catalog, RubFileTest,
    ::testing::Values(RubFileCase{"lf", "0|0|ai_Folder|R|\n1|0|x|T|p\n", 2, "(no error)"},
                      RubFileCase{"crlf", "0|0|ai_Folder|R|\r\n1|0|x|T|p\r\n", 2, "(no error)"},
                      RubFileCase{"noFinalEnd", "0|0|ai_Folder|R|\r\n1|0|x|T|p", 2, "(no error)"},
                      RubFileCase{"doubleEndAtTheEnd", "0|0|ai_Folder|R|\r\n1|0|x|T|p\r\n\r\n", 2,
                                  "'' is not a valid integer value"},
                      RubFileCase{"ctrlZAfterLastEnd", "0|0|ai_Folder|R|\r\n\x1A garbage", 1, "(no error)"},
                      RubFileCase{"empty", "", 0, "(no error)"},
                      RubFileCase{"startsWithCtrlZ",
                                  "\x1A"
                                  "0|0|x|T|p",
                                  0, "(no error)"},
                      RubFileCase{"badThirdLine", "0|0|ai_Folder|R|\n1|0|x|T|p\nx|0|ai_Folder|T|p\n3|0|x|T|p", 2,
                                  "'x' is not a valid integer value"},
                      RubFileCase{"nulInLine", std::string("0|0|x|T\0|p\n", 11), 1, "(no error)"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RubFile, loneCrDisappearsAndCtrlZInsideALineStays)
{
    RubTable table;
    // RubTable differs from LineTable here: a CR without LF is dropped and does not end the line,
    // so p, CR, q gives the path pq. Ctrl-Z ends the table only at the start of a line; inside a
    // title it is an ordinary byte.
    table.LoadRubBytes("1|0|x|T|p\rq\n2|0|x|T\x1Az|r");
    ASSERT_EQ(table.RubCount(), 2);
    EXPECT_EQ(table.GetRubItem(0).Path, "pq");
    EXPECT_EQ(table.GetRubItem(1).Title, "T\x1Az");
}

TEST(RubFile, openErrorsNameTheCause)
{
    TempLibrary lib;
    RubTable table;
    // Three causes give three messages: the folder exists but the file does not, the folder itself
    // is missing, and the path names a folder instead of a file.
    EXPECT_EQ(errorOf([&] { table.LoadRubFile(lib.path() + "/Rub.txt"); }), "File not found");
    EXPECT_EQ(errorOf([&] { table.LoadRubFile(lib.path() + "/missing/Rub.txt"); }), "Invalid filename");
    EXPECT_EQ(errorOf([&] { table.LoadRubFile(lib.path()); }), "File access denied");
}

// Bytes for LineTable::FromBytes and the lines it must cut from them, without their line ends.
struct LinesCase {
    const char *name;
    std::string bytes;
    std::vector<std::string> lines;
};

class LoadLinesTest : public ::testing::TestWithParam<LinesCase>
{
};

// CR LF, a lone LF and a lone CR each end one line, and the first NUL ends the whole text.
TEST_P(LoadLinesTest, cutsAtCrLfAndStopsAtNul)
{
    const LineTable table = LineTable::FromBytes(GetParam().bytes);
    std::vector<std::string> lines;
    for (std::int32_t i = 0; i < table.count(); ++i)
        lines.emplace_back(table.line(i));
    EXPECT_EQ(lines, GetParam().lines);
}

// LF CR is two line ends, not one, so an empty line stands between A and B; CR CR LF is a lone CR
// followed by a CR LF and gives the same. A break at the very end opens no further line, while a
// text of only one break holds one empty line. A NUL inside a line keeps the part before it (5x),
// but a NUL right after a break adds no line.
INSTANTIATE_TEST_SUITE_P(
    WordTable, LoadLinesTest,
    ::testing::Values(LinesCase{"crlfAtEnd", "A\r\nB\r\n", {"A", "B"}}, LinesCase{"noEndAtEnd", "A\r\nB", {"A", "B"}},
                      LinesCase{"emptyMiddle", "A\n\nB", {"A", "", "B"}},
                      LinesCase{"lfThenCr", "A\n\rB", {"A", "", "B"}}, LinesCase{"loneCr", "A\rB", {"A", "B"}},
                      LinesCase{"crCrLf", "A\r\r\nB", {"A", "", "B"}},
                      LinesCase{
                          "nulInFifthLine", std::string("1\n2\n3\n4\n5x\0y\n6\n", 16), {"1", "2", "3", "4", "5x"}},
                      LinesCase{"nulAtLineStart",
                                std::string("1\n\0"
                                            "2\n",
                                            5),
                                {"1"}},
                      LinesCase{"empty", "", {}}, LinesCase{"onlyABreak", "\r\n", {""}},
                      LinesCase{"longLine", std::string(100000, 'x') + "\n", {std::string(100000, 'x')}}),
    [](const auto &info) { return std::string(info.param.name); });

// A text large enough to be read on two threads, with the places where a fault would show
// written over it: a CR LF across the read() windows and across the middle (where the
// second thread starts), names longer than a head, lines without "=".
std::string piecesText(std::size_t size)
{
    std::string bytes;
    // These ends include CR CR LF and LF CR, so empty lines occur throughout the text.
    const char *const ends[] = {"\r\n", "\n", "\r\n", "\r\r\n", "\n\r"};
    for (int i = 0; bytes.size() < size; ++i) {
        // Every seventh name has 250 to 260 letters, on both sides of the 255 used by the
        // nameOfAHead case; the others have 0 to 39. For i = 7 the name is 257 times H, and for i
        // = 40 it is empty.
        std::string name(static_cast<std::size_t>(i % 7 == 0 ? 250 + i % 11 : i % 40), static_cast<char>('A' + i % 26));
        bytes += name + (i % 13 == 0 ? "" : "=") + std::to_string(i) + ends[i % 5];
    }
    // The size asked for must be above 256 KiB, or the second position would lie past the end of
    // the string. Bytes are overwritten, not inserted, so the length and with it the middle stay
    // where they were.
    for (const std::size_t at : {std::size_t{128} << 10, std::size_t{256} << 10, bytes.size() / 2}) {
        // CR is the last byte before the boundary and LF the first one after it, so a reader that
        // looks at one side alone would count two line ends.
        bytes[at - 1] = '\r';
        bytes[at] = '\n';
    }
    return bytes;
}

struct ReadCase {
    const char *name;
    std::string (*bytes)(); // made when the case runs: a test process makes only its own
};

class ReadLinesTest : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(ReadLinesTest, cutsTheFileAsItsTextIsCutAndKeepsEachLinesHead)
{
    // The same bytes go two ways: through a file into ReadLines, and directly into
    // test::PlainLines, whose lines are the expected ones. The expected heads are worked out below
    // from those lines.
    const std::string bytes = GetParam().bytes();
    test::TempLibrary lib;
    lib.write("t.txt", bytes);
    FileBytes file;
    int error = 0;
    ASSERT_TRUE(file.map(lib.path() + "/t.txt", error, FileBytes::kTableLimit, false));
    LineHeads heads;
    const LineTable table = LineTable::ReadLines(file, heads);

    const std::vector<std::string_view> plain = test::PlainLines(bytes);
    // The sizes must agree before the loop, because it uses the index of the plain lines for the
    // table and the heads as well.
    ASSERT_EQ(table.count(), static_cast<std::int32_t>(plain.size()));
    ASSERT_EQ(heads.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const std::string_view line = plain[i];
        ASSERT_EQ(table.line(static_cast<std::int32_t>(i)), line) << i;
        // Without "=" this is npos, which is greater than kLongest, so such a line falls through
        // to the Line or Cut branch below.
        const std::size_t eq = line.find('=');
        using End = LineHeads::End;
        // A name of exactly kLongest bytes still ends with Equals, and a line of exactly kLongest
        // bytes without "=" with Line. With a limit of 255, a name of 256 bytes gives Cut, even
        // though an "=" follows it.
        const End end = eq <= LineHeads::kLongest            ? End::Equals
                        : line.size() <= LineHeads::kLongest ? End::Line
                                                             : End::Cut;
        // For Equals the head is the name without its "="; otherwise it is the whole line or its
        // first kLongest bytes.
        const std::size_t length = end == End::Equals ? eq : std::min(line.size(), LineHeads::kLongest);
        ASSERT_EQ(heads.head(i), line.substr(0, length)) << i;
        ASSERT_EQ(heads.end(i), end) << i;
    }
    // The text ends before the first NUL. With no NUL, find gives npos and std::min takes the full
    // size.
    const std::string_view text = std::string_view(bytes).substr(0, std::min(bytes.find('\0'), bytes.size()));
    // This asks only whether each CR is followed by LF within the text. Lone LFs do not make it
    // false, and neither does a text without any CR; a CR as the last byte does.
    bool crLfOnly = true;
    for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1))
        crLfOnly = crLfOnly && at + 1 < text.size() && text[at + 1] == '\n';
    EXPECT_EQ(table.crLfOnly(), crLfOnly);
    EXPECT_EQ(table.text(), text);
}

// Nine MiB puts the middle near 4.5 MiB, so the changes at 3 MiB fall into the first half and
// those at 7 and 8 MiB into the second.
std::string pieces() { return piecesText(std::size_t{9} << 20); }

// Position and byte are template arguments because ReadCase holds a plain function pointer, which
// cannot carry captured values.
template <std::size_t at, char byte> std::string piecesWith()
{
    std::string bytes = pieces();
    // Position 0 stands for the middle, which is known only once the text has been built.
    // piecesText put an LF there, so replacing it leaves the CR before it alone.
    bytes[at == 0 ? bytes.size() / 2 : at] = byte;
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    LoadLines, ReadLinesTest,
    ::testing::Values(
        ReadCase{"empty", [] { return std::string(); }},
        ReadCase{"noBreakAtEnd", [] { return std::string("A=1\r\nB=2"); }},
        ReadCase{"mixedEnds", [] { return std::string("A=1\n\rB\r\r\nC=3\rD=4\r\n"); }},
        ReadCase{"nulFirst", [] { return std::string(1, '\0'); }},
        ReadCase{"nameOfAHead", [] { return std::string(255, 'N') + "=1\n" + std::string(255, 'M') + "\n"; }},
        ReadCase{"nameLongerThanAHead", [] { return std::string(256, 'N') + "=1\n" + std::string(300, 'M'); }},
        ReadCase{"twoPieces", pieces}, ReadCase{"loneCrInTheSecondPiece", piecesWith<(7 << 20), '\r'>},
        ReadCase{"nulInTheFirstPiece", piecesWith<(3 << 20), '\0'>},
        ReadCase{"nulInTheSecondPiece", piecesWith<(8 << 20), '\0'>},
        // (the LF of the CR LF that ends the first piece)
        ReadCase{"crEndsTheFirstPiece", piecesWith<0, 'x'>}),
    [](const auto &info) { return std::string(info.param.name); });

DictList dictOf(const std::string &bytes) { return DictList(LineTable::FromBytes(bytes)); }

TEST(WordTable, namesAndValuesFollowTheFirstEquals)
{
    const DictList dict = dictOf("A=B=C\nABC\n=5\nKOT=1\nkot=2\n");
    EXPECT_EQ(dict.NameAt(0), "A");
    EXPECT_EQ(dict.ValueOf("A"), "B=C");
    EXPECT_EQ(dict.NameAt(1), "");
    EXPECT_EQ(dict.FindName("ABC"), -1);
    EXPECT_EQ(dict.ValueOf("ABC"), "");
    EXPECT_EQ(dict.FindName(""), 2);
    EXPECT_EQ(dict.ValueOf(""), "5");
    EXPECT_EQ(dict.FindName("KOT"), 3);
    EXPECT_EQ(dict.FindName("kot"), 3);
    EXPECT_EQ(dict.ValueOf("kot"), "1");
    // A name ends at the first "=", so no name can contain one.
    EXPECT_EQ(dict.FindName("A=B"), -1);
}

TEST(WordTable, findsTheFirstLineInSortedAndUnsortedTablesAlike)
{
    // Sorted with upper-case names: found by bisection; the rest by a scan from line 0.
    const std::string sorted = "AB-C=1\nAB=2\nAB=3\nABC=4\nB=5\n";
    // The sorted table follows the bytes of name and "=" together: "-" is below "=" and "=" is
    // below "C", hence AB-C, AB, ABC. This one starts with B and has a lower-case name, so it
    // cannot be bisected.
    const std::string unsorted = "B=5\nAB=2\nab=3\nABC=4\n";
    const DictList a = dictOf(sorted);
    const DictList b = dictOf(unsorted);
    EXPECT_TRUE(a.canBisectNames());
    EXPECT_FALSE(b.canBisectNames());
    EXPECT_EQ(a.FindName("ab"), 1);
    EXPECT_EQ(a.FindName("AB-C"), 0);
    EXPECT_EQ(a.FindName("B"), 4);
    EXPECT_EQ(a.FindName("A"), -1);
    EXPECT_EQ(b.FindName("AB"), 1);
    EXPECT_EQ(b.FindName("b"), 0);
}

// Tables that Dict.info describes answer from their bytes what the line table answers.
struct DescribedCase {
    const char *name;
    std::string bytes;
};

class DescribedTableTest : public ::testing::TestWithParam<DescribedCase>
{
};

TEST_P(DescribedTableTest, answersFromTheBytesWhatTheLinesAnswer)
{
    // Two tables are built from the same bytes. This one is left as cut and supplies the expected
    // answers; the other is told its facts and must answer alike.
    const DictList lines = dictOf(GetParam().bytes);
    // The facts below claim that the names can be bisected, so a case whose lines are not in order
    // would compare nothing useful.
    ASSERT_TRUE(lines.canBisectNames());
    DictList bytes = dictOf(GetParam().bytes);
    DictFacts facts;
    facts.lines = lines.LineCount();
    facts.bisectable = true;
    facts.crLfOnly = lines.crLfOnly();
    bytes.AssumeFacts(facts);
    EXPECT_EQ(bytes.LineCount(), lines.LineCount());
    // The probes cover the empty name, names present in either letter case, names that are only a
    // prefix of others, names before the first and after the last line, and texts containing "=".
    for (const char *typed : {"", "A", "AB", "ab", "ABC", "AB-C", "B", "BA", "Z", "=", "A=", "0"}) {
        SCOPED_TRACE(typed);
        const std::int32_t i = lines.FindName(typed);
        // FindName reports a missing name as -1, FindLine as an empty optional, so the one is
        // translated into the other.
        EXPECT_EQ(bytes.FindLine(typed), i < 0 ? std::nullopt : std::optional<std::string_view>(lines.line(i)));
        EXPECT_EQ(bytes.ValueOf(typed), lines.ValueOf(typed));
        // The prefix is passed in upper case, as the names of a bisectable table are stored.
        EXPECT_EQ(bytes.PrefixSpan(UpperText(typed)), lines.PrefixSpan(UpperText(typed)));
    }
}

// In longValues two values of 70000 and 90000 bytes fill nearly the whole text, so a position
// taken from the middle of the bytes lies far from any line start. The emptyLinesFirst case puts
// lines without a name ahead of the one whose name is empty.
INSTANTIATE_TEST_SUITE_P(WordTable, DescribedTableTest,
                         ::testing::Values(DescribedCase{"crLf", "AB-C=1\r\nAB=2\r\nAB=3\r\nABC=4\r\nB=5\r\n"},
                                           DescribedCase{"lfWithoutLastBreak", "A=1\nAB=2\nABC=4\nB=5"},
                                           DescribedCase{"loneCrs", "A=1\rAB=2\rB=5\r"},
                                           DescribedCase{"crLfAndLf", "A=1\r\nAB=2\nB=5\r\nBA=6"},
                                           DescribedCase{"emptyLinesFirst", "\n\r\n=0\nAB=2\nB=3\n"},
                                           DescribedCase{"longValues", "A=" + std::string(70000, '1') +
                                                                           "\r\nAB=2\r\nB=" + std::string(90000, '3') +
                                                                           "\r\nBA=4\r\n"},
                                           DescribedCase{"oneLine", "AB=2"}, DescribedCase{"empty", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WordTable, describedTableCutsItsLinesOnlyWhenAskedByNumber)
{
    DictList dict = dictOf("A=1\r\nB=2\r\nC=3\r\n");
    DictFacts facts;
    facts.lines = 3;
    facts.bisectable = true;
    dict.AssumeFacts(facts);
    // The search by name comes first and the access by number second; the searches after it check
    // that both ways keep working on one table.
    EXPECT_EQ(dict.ValueOf("b"), "2");
    EXPECT_EQ(dict.NameAt(2), "C");
    EXPECT_EQ(dict.FindName("C"), 2);
    EXPECT_EQ(dict.ValueOf("c"), "3");
    // A description that claims more lines than there are gives empty lines, never a read
    // outside the table.
    facts.lines = 5;
    dict.AssumeFacts(facts);
    EXPECT_EQ(dict.LineAt(4), "");
    // The limit is the claimed count of 5, not the three lines present, so 4 gives an empty line
    // and 5 is the first number refused.
    EXPECT_EQ(errorOf([&] { dict.LineAt(5); }), "List index out of bounds (5)");
}

TEST(WordTable, dictInfoIsReadOnlyWhenWholeAndOfThisVersion)
{
    DictFacts facts;
    facts.size = 184245110;
    facts.modified = 1797332780650512991;
    facts.lines = 1000000;
    facts.bisectable = true;
    const std::string text = facts.Format();
    // The text is compared whole, since field order, single blanks and the final line feed are
    // part of the format. The two flags left unset are written as 0.
    EXPECT_EQ(
        text,
        "lexarium-dict-info 1 size=184245110 modified=1797332780650512991 lines=1000000 bisectable=1 yo=0 crlf=0\n");
    const std::optional<DictFacts> read = DictFacts::Parse(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size, facts.size);
    EXPECT_EQ(read->modified, facts.modified);
    EXPECT_EQ(read->lines, facts.lines);
    EXPECT_TRUE(read->bisectable);
    EXPECT_FALSE(read->hasYo);
    // The version is swapped by replacing the first 20 characters, the length of
    // "lexarium-dict-info 1". The other texts lack their line feed or a field, have something
    // behind the end, change the field order, or hold a value out of range, such as a flag of 2 or
    // two lines in a file of one byte.
    for (const std::string &bad : std::vector<std::string>{
             std::string(), std::string("lexarium-dict-info 2") + text.substr(20), text.substr(0, text.size() - 1),
             text + "x", "lexarium-dict-info 1 size=1 modified=2 lines=-1 bisectable=1 yo=0 crlf=1\n",
             "lexarium-dict-info 1 size=1 modified=2 lines=1 bisectable=2 yo=0 crlf=1\n",
             "lexarium-dict-info 1 size=x modified=2 lines=1 bisectable=1 yo=0 crlf=1\n",
             "lexarium-dict-info 1 modified=2 size=1 lines=1 bisectable=1 yo=0 crlf=1\n",
             "lexarium-dict-info 1 size=99999999999 modified=2 lines=1 bisectable=1 yo=0 crlf=1\n",
             "lexarium-dict-info 1 size=1 modified=2 lines=1 bisectable=1 yo=0\n",
             "lexarium-dict-info 1 size=1 modified=2 lines=2 bisectable=1 yo=0 crlf=1\n",
             "lexarium-dict-info 1 size=1 modified=2 lines=1 bisectable=1 yo=0 crlf=3\n"})
        EXPECT_FALSE(DictFacts::Parse(bad)) << bad;
}

TEST(WordTable, dictInfoOfAnotherFileIsIgnored)
{
    TempLibrary lib;
    lib.write("index/Dict.txt", "B=2\r\nA=1\r\n");
    DictList plain;
    // This load takes the facts from the file itself, which gives a true description to falsify
    // below.
    plain.LoadFileByPass(lib.path() + "/index/Dict.txt");
    DictFacts facts = *plain.Facts();
    EXPECT_FALSE(facts.bisectable);
    // A description of a sorted file of the same size and time would mislead the reader;
    // one that names another size or time is ignored, and the pass decides.
    facts.bisectable = true;
    // One more than the true size is enough to make the description foreign. Had it been believed,
    // the unsorted table would have been marked as bisectable.
    ++facts.size;
    lib.write("index/Dict.info", facts.Format());
    DictList dict;
    dict.LoadDictFile(LibraryFolder(lib.path()));
    EXPECT_FALSE(dict.canBisectNames());
    EXPECT_EQ(dict.ValueOf("A"), "1");
    // The facts kept are those of the file, one byte smaller than the description claimed.
    EXPECT_EQ(dict.Facts()->size, facts.size - 1);
}

TEST(WordTable, lineNumbersOutsideTheTableRaiseTheListError)
{
    const DictList dict = dictOf("A=1\nB=2\n");
    EXPECT_EQ(errorOf([&] { dict.LineAt(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(errorOf([&] { dict.LineAt(2); }), "List index out of bounds (2)");
    EXPECT_EQ(errorOf([&] { dict.NameAt(2); }), "List index out of bounds (2)");
    // A default-made table has no lines, so even number 0 is refused.
    EXPECT_EQ(errorOf([] { DictList().LineAt(0); }), "List index out of bounds (0)");
}

TEST(WordTable, missingFileLeavesTheTableEmpty)
{
    TempLibrary lib;
    DictList dict;
    const LibraryFolder folder(lib.path());
    // The new library has no index folder at all. The message gives the full path, and the table
    // must still be usable as an empty one.
    EXPECT_EQ(errorOf([&] { dict.LoadDictFile(folder); }), "Cannot open file " + lib.path() + "/index/Dict.txt");
    EXPECT_EQ(dict.LineCount(), 0);
}

TEST(LibraryPaths, backslashesMapAndLetterCaseIsIgnoredWhereTheFileIsNotFoundAsWritten)
{
    TempLibrary lib;
    // The names on disk are in upper case, so the spellings asked for below are not found as
    // written.
    lib.write("INDEX/RUB.TXT", "x");
    lib.write(test::utf8(cp("Документы")) + "/D12.HTM", "y");
    const LibraryFolder folder(lib.path());
    // The result carries the spelling found on disk, not the one asked for.
    EXPECT_EQ(folder.Resolve("index\\Rub.txt"), lib.path() + "/INDEX/RUB.TXT");
    // Paths come in as code page 1251 and go out as UTF-8, so letter case is also ignored for
    // Cyrillic names.
    EXPECT_EQ(folder.Resolve(cp("документы\\d12.htm")), lib.path() + "/Документы/D12.HTM");
    // A path that matches nothing raises no error: it comes back as written, with its backslashes
    // turned into slashes.
    EXPECT_EQ(folder.Resolve("docs\\none.htm"), lib.path() + "/docs/none.htm");
    EXPECT_EQ(folder.Resolve(""), lib.path() + "/");
    // A leading backslash stays inside the library folder and does not double the slash.
    EXPECT_EQ(folder.Resolve("\\index\\rub.txt"), lib.path() + "/INDEX/RUB.TXT");
}

} // namespace
} // namespace lexarium::data

namespace lexarium::data {
namespace {

TEST(LoadLines, aLargeFileIsMappedAndCutAsTheSameBytesInMemory)
{
    // Over a megabyte, with every kind of line end, a line that ends the file without one,
    // and lines across the 64-byte steps of the cut.
    std::string bytes;
    const char *const ends[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
    // The loop stops after 1.5 MiB (3 << 19 is 1572864 bytes). Names run from 0 to 96 letters, so
    // line starts move against any fixed step.
    for (int i = 0; bytes.size() < (std::size_t{3} << 19); ++i)
        bytes += std::string(static_cast<std::size_t>(i % 97), static_cast<char>('A' + i % 26)) + "=" +
                 std::to_string(i) + ends[i % 5];
    bytes += "LAST=1";
    test::TempLibrary lib;
    lib.write("big.txt", bytes);
    const LineTable mapped = LineTable::LoadLines(lib.path() + "/big.txt", "big.txt");
    const LineTable copied = LineTable::FromBytes(bytes);
    const std::vector<std::string_view> plain = test::PlainLines(bytes);
    ASSERT_EQ(mapped.count(), static_cast<std::int32_t>(plain.size()));
    ASSERT_EQ(copied.count(), static_cast<std::int32_t>(plain.size()));
    // Guards the loop below against passing on a nearly empty table.
    ASSERT_GT(mapped.count(), 10000);
    for (std::int32_t i = 0; i < mapped.count(); ++i) {
        ASSERT_EQ(mapped.line(i), plain[static_cast<std::size_t>(i)]) << i;
        ASSERT_EQ(copied.line(i), plain[static_cast<std::size_t>(i)]) << i;
        // The ends CR CR LF and LF CR leave empty lines, for which find gives npos; cast to a
        // signed 64-bit number that is -1, the length expected for a line without a name.
        ASSERT_EQ(mapped.nameLength(i), static_cast<std::int64_t>(plain[static_cast<std::size_t>(i)].find('='))) << i;
    }
    EXPECT_EQ(mapped.line(mapped.count() - 1), "LAST=1");

    // A NUL ends the text there, also in a mapped file.
    bytes[bytes.size() / 2] = '\0';
    // This rewrites the file that mapped was loaded from, so from here on only its count is used,
    // not its lines.
    lib.write("big.txt", bytes);
    const LineTable cut = LineTable::LoadLines(lib.path() + "/big.txt", "big.txt");
    EXPECT_EQ(cut.count(), static_cast<std::int32_t>(test::PlainLines(bytes).size()));
    EXPECT_LT(cut.count(), mapped.count());
}

} // namespace
} // namespace lexarium::data
