/*
 * Checks the searches, the prefix lookup and the word-list click against small libraries written
 * to disk, and the key table and title matcher on their own. Most tests build a Library, which
 * writes the two index files, loads them through the session and keeps load errors as text. A test
 * then calls search, type or click, and these set the session state, run the real handler and
 * catch its data error. Results are read back from the session as rows, words, status, messages
 * and progress, and they carry over from one call to the next. The noise test builds its session
 * by hand, because its files hold arbitrary bytes.
 */
#include "test_support.h"

#include "data/error.h"
#include "search/number_list.h"
#include "search/search_command.h"
#include "search/title_matcher.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <unordered_map>

namespace lexarium::search {
namespace {

using test::cp;
using test::TempLibrary;
using test::utf8;

// A library in a temporary folder, loaded as start-up loads it, with a search context.
class Library
{
public:
    // The members exist before this body runs, so the session is already bound to the folder when
    // the files are written; only the two loads below read them. The files must therefore be
    // written first.
    Library(const std::vector<std::string> &rub, const std::vector<std::string> &dict)
    {
        m_dir.writeLines("index/Rub.txt", rub);
        m_dir.writeLines("index/Dict.txt", dict);
        // Each load has its own try, so a broken word table does not keep the catalog from
        // loading. The message goes in as thrown, without the error-box wording that run()
        // applies.
        for (auto load : {&model::Session::LoadWordTable, &model::Session::LoadCatalog}) {
            try {
                (session.*load)();
            } catch (const data::Error &e) {
                startupErrors.push_back(utf8(e.message()));
            }
        }
    }

    std::vector<std::string> startupErrors;
    std::string error; // the last error box, as shown

    // Scope 0 searches document titles, 1 section titles and 2 the word index. Within the index,
    // type 0 takes the whole word, 1 a fragment of it and 2 an expression with &, | and \. The
    // values are cast straight to the enums, so reordering those would silently change what the
    // cases test.
    void search(const std::string &query, int scope, int type = 0)
    {
        session.main().setQueryText(cp(query));
        // The cases name the radio buttons by their places.
        session.main().setSearchScope(static_cast<model::MainState::Scope>(scope));
        session.main().setSearchType(static_cast<model::MainState::Type>(type));
        run([&] { SearchExecute(ctx); });
    }
    // Sets the text before calling the handler, since the handler gets only the context and has to
    // read the text from the session.
    void type(const std::string &text)
    {
        session.main().setQueryText(cp(text));
        run([&] { Edit1Change(ctx); });
    }
    void click(std::int32_t row)
    {
        run([&] { ListBox1Click(ctx, row); });
    }

    // Rows come in display order, which is by title and not the order of the index line; tests
    // that care only about the set sort them first.
    std::vector<std::int32_t> rows() const { return session.catalog().results().rows(); }
    // Copies the list as it stands now: the whole index after loading, and the matches after a
    // lookup or a successful search. An index line without "=" shows up as an empty string.
    std::vector<std::string> words() const
    {
        std::vector<std::string> list;
        for (std::int32_t i = 0; i < session.words().count(); ++i)
            list.push_back(utf8(std::string(session.words().at(i))));
        return list;
    }
    std::string status() const { return utf8(session.catalog().statusText()); }

private:
    // Clears the previous error first, so an empty error after a call means that this call
    // succeeded. Only data::Error is caught; another exception type leaves the helper and fails
    // the test.
    template <typename F> void run(F &&f)
    {
        error.clear();
        try {
            f();
        } catch (const data::Error &e) {
            error = utf8(data::ErrorBoxText(e.message()));
        }
    }

    // Must stay declared above session: members are initialized in declaration order, and session
    // takes its path from this folder. ctx in turn is built from session and messages, so it comes
    // last. Destruction runs the other way, so the folder outlives the session.
    TempLibrary m_dir;

public:
    model::Session session{data::LibraryFolder(m_dir.path())};
    test::MessageRecorder messages;
    SearchContext ctx{session, messages};
};

// Items 1, 5, 7, 9 and 11 are documents; 0, 2 and 3 sections.
std::vector<std::string> lawCatalog()
{
    // A record is number, parent number, kind, title and path, split by "|". Sections have the
    // kind ai_Folder and an empty path in these first records.
    std::vector<std::string> rub{"0|0|ai_Folder|Корень|", "1|0|htm|Налоговый кодекс|d1.htm", "2|0|ai_Folder|Кодексы|",
                                 "3|2|ai_Folder|Старые кодексы|"};
    // Odd numbers become documents and even ones sections, all under section 3, so 5 gives
    // "5|3|htm|Документ 5|d5.htm".
    for (int i = 4; i <= 12; ++i)
        rub.push_back(std::to_string(i) + "|3|" + (i % 2 ? "htm" : "ai_Folder") + "|Документ " + std::to_string(i) +
                      "|d" + std::to_string(i) + ".htm");
    return rub;
}

// An index line is a word, "=" and catalog positions split by "|". The lists overlap on purpose: 9
// is in all three, 5 and 9 are shared by the first two, and 1, 7 and 11 occur once each, so each
// operator gives a different set.
const std::vector<std::string> kWords{"НАЛОГ=1|5|9", "ПРАВО=5|7|9", "СУД=9|11"};

struct QueryCase {
    int type;
    std::string query;
    std::vector<std::string> words; // {"unchanged"} keeps the start-up list
    // May be in any order, because the test sorts both sides before comparing.
    std::vector<std::int32_t> added;
    // Empty means that the search never set the status, which differs from a reported count of 0.
    std::string status;
    std::vector<std::string> messages;
};

class WordQueryTest : public ::testing::TestWithParam<QueryCase>
{
};

// Each case gets a fresh library, so the word list and the status start from their loaded state
// and "unchanged" can be told from "cleared".
TEST_P(WordQueryTest, listsWordsNumbersCountAndMessage)
{
    const QueryCase &c = GetParam();
    Library lib(lawCatalog(), kWords);
    lib.search(c.query, 2, c.type);
    EXPECT_EQ(lib.error, "");
    if (c.words == std::vector<std::string>{"unchanged"})
        EXPECT_EQ(lib.words(), (std::vector<std::string>{"НАЛОГ", "ПРАВО", "СУД"}));
    else
        EXPECT_EQ(lib.words(), c.words);
    std::vector<std::int32_t> expected = c.added;
    std::sort(expected.begin(), expected.end()); // titles "Документ N" sort by N here
    std::vector<std::int32_t> rows = lib.rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(lib.status(), c.status);
    EXPECT_EQ(lib.messages.messages, c.messages);
    // The bar has to be back at 0 after a search that ends normally, including one that finds
    // nothing.
    EXPECT_EQ(lib.session.main().GetProgress(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Search, WordQueryTest,
    ::testing::Values(
        QueryCase{0, "налог", {"НАЛОГ"}, {1, 5, 9}, "Найдено документов: 3", {}},
        QueryCase{0, "нал", {"unchanged"}, {}, "", {"Нет такого слова"}},
        QueryCase{1, "ра", {"ПРАВО"}, {5, 7, 9}, "Найдено документов: 3", {}},
        QueryCase{1, "о", {"НАЛОГ", "ПРАВО"}, {1, 5, 9, 7}, "Найдено документов: 4", {}},
        QueryCase{1, "кот", {}, {}, "Найдено документов: 0", {"Нет такого слова"}},
        QueryCase{2, "налог & право", {"налог", "право"}, {5, 9}, "Найдено документов: 2", {}},
        QueryCase{2, "право & налог", {"право", "налог"}, {5, 9}, "Найдено документов: 2", {}},
        QueryCase{2, "налог | суд \\ право", {"налог", "суд", "право"}, {1, 11}, "Найдено документов: 2", {}},
        QueryCase{2, "суд & налог | право", {"суд", "налог", "право"}, {9, 5, 7}, "Найдено документов: 3", {}},
        QueryCase{2, "налог & кот", {"налог"}, {1, 5, 9}, "Найдено документов: 3", {}},
        // Every word in the index and no document: not "no such word".
        QueryCase{2, "& налог", {"налог"}, {}, "Найдено документов: 0", {"Ни один документ не отвечает запросу"}},
        QueryCase{2,
                  "налог \\ налог",
                  {"налог", "налог"},
                  {},
                  "Найдено документов: 0",
                  {"Ни один документ не отвечает запросу"}},
        QueryCase{2, "налог \\ кот", {"налог"}, {1, 5, 9}, "Найдено документов: 3", {}},
        QueryCase{2, "кот & налог", {"налог"}, {}, "Найдено документов: 0", {"Нет такого слова"}},
        QueryCase{2, "нал ог", {"налог"}, {1, 5, 9}, "Найдено документов: 3", {}},
        QueryCase{2, "НАЛ1ОГ", {"НАЛОГ"}, {1, 5, 9}, "Найдено документов: 3", {}},
        QueryCase{0, "", {"unchanged"}, {}, "", {"Нет такого слова"}},
        QueryCase{1, "", {}, {}, "Найдено документов: 0", {"Нет такого слова"}},
        QueryCase{2, "", {}, {}, "Найдено документов: 0", {"Нет такого слова"}}),
    [](const auto &info) { return "query" + std::to_string(info.index); });

TEST(Search, logicalQueryMovesTheProgressBarTermByTerm)
{
    Library lib(lawCatalog(), kWords);
    std::vector<std::int32_t> positions;
    // Installed after loading, so only the search's own steps are recorded.
    lib.session.main().setProgressObserver([&] { positions.push_back(lib.session.main().GetProgress()); });
    lib.search("налог & право", 2, 2);
    EXPECT_EQ(lib.session.main().progressMax(), 28);
    // The value 24 appears twice, so the observer is called even when the position does not
    // change. The bar ends below its maximum of 28 before it is reset to 0.
    EXPECT_EQ(positions, (std::vector<std::int32_t>{0, 7, 14, 19, 24, 24, 0}));
}

TEST(Search, maskQueryMovesTheProgressBarOnlyOnMatchingLines)
{
    Library lib(lawCatalog(), kWords);
    std::vector<std::int32_t> positions;
    lib.session.main().setProgressObserver([&] { positions.push_back(lib.session.main().GetProgress()); });
    lib.search("суд", 2, 1);
    // СУД is the third line, so the bar jumps to its zero-based index 2; the two lines that do not
    // match cause no call.
    EXPECT_EQ(positions, (std::vector<std::int32_t>{0, 2, 0}));
}

TEST(Search, numberListsKeepRepeatsWhereTheTypeKeepsThem)
{
    // "5" and "05" name the same catalog item but are different texts, which separates comparing
    // by text from comparing by value.
    Library lib(lawCatalog(), {"А=5|5|05|7", "Б=5|7", "В=5"});
    lib.search("а", 2, 0);
    EXPECT_EQ(lib.rows().size(), 4u); // 5, 5, 05 and 7: the exact query adds as listed
    EXPECT_EQ(lib.status(), "Найдено документов: 4");
    lib.search("а", 2, 1);
    EXPECT_EQ(lib.status(), "Найдено документов: 3"); // 5, 05, 7: texts, not values
    // Intersection walks the right-hand list and keeps its entries whose text is on the left. "05"
    // falls out because Б has only "5" and "7".
    lib.search("б & а", 2, 2);
    EXPECT_EQ(lib.status(), "Найдено документов: 3"); // 5 twice from А, then 7
    lib.search("б & а \\ в", 2, 2);
    EXPECT_EQ(lib.status(), "Найдено документов: 2"); // removes only the first of the two 5s
}

TEST(EntryKeys, keysStayAsGivenWhenTheFewNumbersGrowIntoMany)
{
    // A few thousand numbers scattered over a large range, then as many again: the table
    // that keeps the first few gives way to the direct one, and no key changes.
    EntryKeys keys;
    // The engine's output for a given seed is fixed by the standard, and the plain remainder keeps
    // it so; the entries are the same on each platform.
    std::mt19937 random(7);
    // Special cases: a leading zero, a text that is not a number, and values at or above the range
    // of the random ones.
    std::vector<std::string> entries{"0", "05", "x", "1999999", "2097152", "12345678"};
    for (int n = 0; n < 6000; ++n)
        entries.push_back(std::to_string(random() % 2'000'000));
    std::unordered_map<std::string, std::uint32_t> given;
    std::set<std::uint32_t> distinct;
    // The random numbers can repeat, so the first key given to an entry is remembered. A new entry
    // must get an unused key, and a repeat must get its old one back.
    for (const std::string &entry : entries) {
        const std::uint32_t key = keys.keyOf(entry);
        const auto [at, first] = given.try_emplace(entry, key);
        EXPECT_EQ(at->second, key) << entry;
        if (first) {
            EXPECT_TRUE(distinct.insert(key).second) << entry;
        }
        EXPECT_EQ(keys.knownKeyOf(entry), key) << entry;
    }
    EXPECT_EQ(keys.size(), given.size()); // keys run 0 .. size - 1
    // Together with the uniqueness check above, a highest key of size - 1 means that the keys have
    // no gaps, so they can index an array.
    EXPECT_EQ(*distinct.rbegin(), keys.size() - 1);
    // Asks again once the table has reached its final size, since an early key could have been
    // lost or renumbered after its own check in the loop.
    for (const auto &[entry, key] : given)
        EXPECT_EQ(keys.knownKeyOf(entry), key) << entry;
    EXPECT_EQ(keys.knownKeyOf("X"), given.at("x")); // letter case does not part entries
    // The random entries stay below 2000000 and this is none of the fixed ones, so it was never
    // added. Looking it up must report that and not hand out a key.
    EXPECT_EQ(keys.knownKeyOf("2000001"), EntryKeys::kUnknown);
}

TEST(Search, aLogicalQueryOverLongListsKeepsAndTakesAwayAsTheShortOnesDo)
{
    // Lists long enough for the key tables to grow: every third number, every fifth, and
    // every seventh taken away.
    std::vector<std::string> rub{"0|0|ai_Folder|Корень|"};
    std::string a = "А=", b = "Б=", c = "В=";
    for (int n = 1; n <= 9000; ++n) {
        rub.push_back(std::to_string(n) + "|0|htm|Д" + std::to_string(n) + "|d.htm");
        if (n % 3 == 0)
            a += std::to_string(n) + "|";
        if (n % 5 == 0)
            b += std::to_string(n) + "|";
        if (n % 7 == 0)
            c += std::to_string(n) + "|";
    }
    // Drops the final "|", which would otherwise leave an empty last piece that is not a valid
    // number.
    a.pop_back();
    b.pop_back();
    c.pop_back();
    Library lib(rub, {a, b, c});
    lib.search("а & б \\ в", 2, 2);
    std::set<std::int32_t> expected;
    // Numbers divisible by both 3 and 5 are the multiples of 15: 600 up to 9000. Taking away the
    // 85 that are also divisible by 7 leaves 515.
    for (int n = 15; n <= 9000; n += 15) {
        if (n % 7 != 0)
            expected.insert(n);
    }
    const std::vector<std::int32_t> rows = lib.rows();
    EXPECT_EQ(std::set<std::int32_t>(rows.begin(), rows.end()), expected);
    // The set comparison above would hide repeats; equal sizes show that no row is listed twice.
    EXPECT_EQ(rows.size(), expected.size());
    lib.search("в \\ а \\ б", 2, 2);
    // Inclusion and exclusion: of 1285 multiples of 7, 428 are divisible by 21 and 257 by 35, and
    // the 85 divisible by 105 were subtracted twice, so they are added back. That gives 685.
    EXPECT_EQ(lib.status(), "Найдено документов: " + std::to_string(1285 - 428 - 257 + 85));
}

TEST(Search, badNumberStopsTheSearchAndKeepsTheOldStatus)
{
    // Three kinds of bad entry: a text, an empty last piece and an empty middle piece.
    Library lib(lawCatalog(), {"А=1|5|x|7", "Б=1|", "В=5||7"});
    lib.search("а", 2, 0);
    EXPECT_EQ(lib.error, "'x' is not a valid integer value.");
    // Items are added as the list is read, so 1 and 5 stay although the search failed, and 7 after
    // the bad entry is never reached.
    EXPECT_EQ(lib.rows(), (std::vector<std::int32_t>{5, 1})); // "Документ 5" before "Налоговый кодекс"
    EXPECT_EQ(lib.status(), "");
    // The error leaves the search before the bar is reset, so it keeps its last position.
    EXPECT_EQ(lib.session.main().GetProgress(), 1);
    lib.search("б", 2, 0);
    EXPECT_EQ(lib.error, "'' is not a valid integer value.");
    lib.search("б", 2, 1); // the fragment search drops a final empty piece
    EXPECT_EQ(lib.error, "");
    EXPECT_EQ(lib.status(), "Найдено документов: 1");
    lib.search("в", 2, 1);
    // Only a final empty piece is dropped; one between two bars is still read as a number and
    // fails. The status checked next is left from the search for "б".
    EXPECT_EQ(lib.error, "'' is not a valid integer value.");
    EXPECT_EQ(lib.status(), "Найдено документов: 1");
}

TEST(TitleMatcher, aLetterPairIsFoundAtEveryPlaceOfABlockInEitherCase)
{
    for (const char *query : {"ДЖ", "дж", "Ж", "1"}) {
        const search::TitleMatcher matcher(cp(query));
        ASSERT_TRUE(matcher.canSkip());
        // The pair moves over all 39 places of a 40-byte text, so a block scan meets it inside a
        // block, across a boundary and in the last bytes.
        for (std::size_t at = 0; at + 2 <= 40; ++at) {
            SCOPED_TRACE(std::string(query) + " at " + std::to_string(at));
            std::string text(40, 'x');
            // Mixed case that alternates with the place, so neither case of a letter is tied to
            // one place only.
            text.replace(at, 2, cp(at % 2 ? "Дж" : "дЖ"));
            if (std::string_view(query) == "1")
                text.replace(at, 2, "11");
            const std::size_t found = matcher.nextCandidate(text, 0);
            // The pair itself, or for a one-byte query either of its bytes; none after.
            EXPECT_TRUE(found == at || (found == at + 1 && cp(query).size() == 1)) << found;
            // From just behind the pair only filler is left, and the text size is the answer for
            // no candidate.
            EXPECT_EQ(matcher.nextCandidate(text, at + 2), text.size());
        }
    }
}

TEST(TitleMatcher, onlyQueriesWithALetterOfTwoCasesOneBitApartCanSkip)
{
    // One usable character is enough: "ё" alone cannot skip, but "ёж" can because of its second
    // letter. Digits and Latin letters count as usable, while an empty query has nothing to look
    // for.
    const struct {
        const char *query;
        bool canSkip;
    } cases[] = {{"кодекс", true}, {"ё", false}, {"Ё", false}, {"ёж", true}, {"ґ", false},
                 {"Її", false},    {"1", true},  {"", false},  {"a b", true}};
    for (const auto &c : cases)
        EXPECT_EQ(search::TitleMatcher(cp(c.query)).canSkip(), c.canSkip) << c.query;
}

TEST(Search, titleScopeListsMatchingDocumentsOnly)
{
    // Sections 0 and 4 contain the query too but must stay out, and the title "Код" is shorter
    // than the query.
    Library lib({"0|0|ai_Folder|Кодекс|", "1|0|htm|КОДЕКС|a", "2|0|htm|Кодекс|b", "3|0|htm|Уголовный кодекс|c",
                 "4|0|ai_Folder|Кодексы|", "5|0|htm|Код|d"},
                {});
    lib.search("кодекс", 0);
    EXPECT_EQ(lib.rows().size(), 3u);
    EXPECT_EQ(lib.status(), "Найдено документов: 3");
    EXPECT_TRUE(lib.messages.messages.empty());
    EXPECT_EQ(lib.session.catalog().page(), model::CatalogModel::Page::Results);
    // An empty title query matches nothing and shows no message, unlike an empty query on the word
    // index.
    lib.search("", 0);
    EXPECT_TRUE(lib.rows().empty());
    EXPECT_EQ(lib.status(), "Найдено документов: 0");
    EXPECT_TRUE(lib.messages.messages.empty());
}

TEST(Search, sectionScopeExpandsAndSelectsMatchingSections)
{
    Library lib({"0|0|ai_Folder|Корень|", "1|0|ai_Folder|Законы|", "2|1|ai_Folder|Старые законы|",
                 "3|2|htm|Закон о суде|a", "4|0|ai_Folder|Прочее|", "5|4|ai_Folder|Новые законы|",
                 "6|4|ai_Folder|Кодексы|", "7|6|ai_Folder|Пусто|"},
                {});
    lib.search("закон", 0); // leaves a row behind that the section search clears
    ASSERT_EQ(lib.rows().size(), 1u);
    // Opens a section that holds no match, to show that the search closes what was open before.
    lib.session.catalog().tree().setExpanded(6, true);
    lib.search("закон", 1);
    // The matches are 1, 2 and 5. Nodes 0, 1 and 4 are open as parents of a match, and 2 is a
    // match that has a child itself; 5 has no children and is not in the list. The selection lands
    // on 5, the last match.
    EXPECT_EQ(lib.session.catalog().tree().expandedNodes(), (std::vector<std::int32_t>{0, 1, 2, 4}));
    EXPECT_EQ(lib.session.catalog().tree().selected(), 5);
    EXPECT_EQ(lib.status(), "Найдено разделов: 3");
    EXPECT_TRUE(lib.rows().empty());
    EXPECT_EQ(lib.session.catalog().page(), model::CatalogModel::Page::Tree);

    lib.search("", 1);
    EXPECT_EQ(lib.messages.messages, (std::vector<std::string>{"Разделы не найдены"}));
    EXPECT_EQ(lib.status(), "Найдено разделов: 0");
    EXPECT_TRUE(lib.session.catalog().tree().expandedNodes().empty());
}

TEST(Search, sectionScopeOnAnUnbuiltTreeFailsWithInvalidIndex)
{
    // The third record fails to load, so the first two items exist but the tree over them was
    // never built.
    Library lib({"0|0|ai_Folder|Закон|", "1|0|ai_Folder|Закон 2|", "x|0|htm|T|p"}, {});
    EXPECT_EQ(lib.startupErrors, (std::vector<std::string>{"'x' is not a valid integer value"}));
    lib.search("закон", 1);
    // The full stop comes from the error-box wording; the start-up message above was taken raw and
    // has none.
    EXPECT_EQ(lib.error, "Invalid index.");
    EXPECT_EQ(lib.status(), "");
    lib.search("закон", 0); // the loaded items still serve the title search
    EXPECT_EQ(lib.error, "");
}

struct LookupCase {
    std::vector<std::string> table;
    // Compared without regard to case and against the whole index line, not just the word, so
    // "AB=2" still finds AB.
    std::string typed;
    std::vector<std::string> words;
};

class PrefixLookupTest : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(PrefixLookupTest, listsEveryLineThatBeginsWithTheTypedText)
{
    Library lib({"0|0|ai_Folder|R|"}, GetParam().table);
    lib.type(GetParam().typed);
    EXPECT_EQ(lib.error, "");
    EXPECT_EQ(lib.words(), GetParam().words);
}

const std::vector<std::string> kSmall{"A=1", "AB=2", "ABC=3", "ABD=4", "B=5"};
// Gives groups of equal first letters in the middle and single lines at the end, so a lookup has
// to find both edges of a run.
const std::vector<std::string> kThree{"AAA=1", "AAB=2", "BAA=3", "BAB=4", "CAA=5", "ZZZ=6"};

// Covers the ends of the table, tables of no, one and two lines, and a text longer than the lines
// it could match. "ABX" has no "=", so it is found but listed as an empty word. Typing "ё" skips
// ЕЛЬ because this index does contain Ё.
INSTANTIATE_TEST_SUITE_P(Search, PrefixLookupTest,
                         ::testing::Values(LookupCase{kSmall, "A", {"A", "AB", "ABC", "ABD"}},
                                           LookupCase{kSmall, "AB", {"AB", "ABC", "ABD"}},
                                           LookupCase{kSmall, "ab", {"AB", "ABC", "ABD"}},
                                           LookupCase{kSmall, "ABC", {"ABC"}}, LookupCase{kSmall, "ABE", {}},
                                           LookupCase{kSmall, "B", {"B"}}, LookupCase{kSmall, "AB=", {"AB"}},
                                           LookupCase{kSmall, "AB=2", {"AB"}}, LookupCase{kSmall, "ABCDEFGH", {}},
                                           LookupCase{kSmall, "", {}}, LookupCase{kThree, "B", {"BAA", "BAB"}},
                                           LookupCase{kThree, "BA", {"BAA", "BAB"}}, LookupCase{kThree, "BB", {}},
                                           LookupCase{kThree, "Z", {"ZZZ"}}, LookupCase{{"X=1"}, "X", {"X"}},
                                           LookupCase{{"X0=1", "X1=2"}, "X", {"X0", "X1"}}, LookupCase{{}, "X", {}},
                                           LookupCase{{"AB=1", "ABX", "AC=2"}, "AB", {"AB", ""}},
                                           LookupCase{{"ЁЖ=1", "ЕЛЬ=2", "ЯМА=3"}, "ё", {"ЁЖ"}}),
                         [](const auto &info) { return "lookup" + std::to_string(info.index); });

TEST(Search, emptyTextClearsTheListWithoutRefillingIt)
{
    Library lib({"0|0|ai_Folder|R|"}, kSmall);
    EXPECT_EQ(lib.words().size(), 5u);
    lib.type("");
    EXPECT_TRUE(lib.words().empty());
}

TEST(Search, selectingAWordListsItsDocumentsAndCountsEveryPiece)
{
    // The numbers in index lines are positions in the catalog, not the numbers in its records:
    // position 3 is the record numbered 5. Position 2 is a section and 99 does not exist.
    Library lib({"0|0|ai_Folder|R|", "1|0|htm|Один|a", "2|0|ai_Folder|Два|", "5|0|htm|Пять|b"},
                {"!=0", "AB=1|2|99", "ABC=3", "X=3||1", "KOT=1", "KOT=2", "ZZ"});
    EXPECT_EQ(lib.words(), (std::vector<std::string>{"!", "AB", "ABC", "X", "KOT", "KOT", ""}));
    lib.click(1);
    EXPECT_EQ(lib.rows(), (std::vector<std::int32_t>{1}));
    // Counts the pieces of 1|2|99, although only the first is a document and gets a row.
    EXPECT_EQ(lib.status(), "Найдено документов: 3");
    lib.click(5);
    // Rows are looked up by the word's text, so the second KOT opens the first line. Its own line
    // points to section 2 and would have listed nothing.
    EXPECT_EQ(lib.rows(), (std::vector<std::int32_t>{1})); // the first KOT wins
    lib.click(3);
    EXPECT_EQ(lib.error, "'' is not a valid integer value.");
    EXPECT_EQ(lib.rows(), (std::vector<std::int32_t>{3}));
    // Still the count from the KOT click, because the error came before the status was set; the
    // row added before the empty piece stays.
    EXPECT_EQ(lib.status(), "Найдено документов: 1");
    lib.click(6); // an empty entry: no line begins with "="
    EXPECT_TRUE(lib.rows().empty());
    EXPECT_EQ(lib.status(), "Найдено документов: 0");
    lib.click(-1);
    EXPECT_EQ(lib.error, "List index out of bounds (-1)");
    EXPECT_EQ(lib.session.catalog().page(), model::CatalogModel::Page::Results);
}

} // namespace
} // namespace lexarium::search

namespace lexarium::search {
namespace {

// Bytes that mean something to the loaders and the searches, and some that mean nothing.
std::string noise(std::mt19937 &random, std::size_t size)
{
    // The literal is 36 bytes long and the count must follow any change to it. The zero byte is
    // added apart, since building a string from a plain literal stops at the first one. Repeated
    // "|" and "=" make separators more likely, so more of the noise resembles real records.
    static const std::string alphabet = std::string("||||===0123456789-$x\r\n\n\x1A\"  ai_Folder", 36) +
                                        std::string(1, '\0') + cp("АБВабвЁё") + "\xFF\x80";
    // The standard does not fix how this distribution maps the engine's output, so the same seed
    // can give other bytes with another standard library.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string bytes(size, ' ');
    for (char &c : bytes)
        c = alphabet[pick(random)];
    return bytes;
}

TEST(BadInput, anyBytesInTheLibraryFiles_giveErrorsButNeverCrash)
{
    for (unsigned seed = 0; seed < 60; ++seed) {
        std::mt19937 random(seed);
        TempLibrary dir;
        // One valid root record comes first, so the searches have a catalog item to work on even
        // when the noise fails to load.
        dir.write("index/Rub.txt", "0|0|ai_Folder|R|\n" + noise(random, 400));
        dir.write("index/Dict.txt", noise(random, 400));
        model::Session session{data::LibraryFolder(dir.path())};
        test::MessageRecorder boxes;
        SearchContext ctx(session, boxes);
        // Data errors are an accepted outcome here; any other exception escapes and fails the
        // test.
        auto guarded = [](auto &&f) {
            try {
                f();
            } catch (const data::Error &) {
            }
        };
        guarded([&] { session.LoadWordTable(); });
        guarded([&] { session.LoadCatalog(); });
        // Each text runs in all nine scope and type pairs, that is 72 searches per seed, on one
        // session whose state carries over. Reading the rows after each also exercises whatever an
        // aborted search left behind.
        for (const char *query : {"", "a", "0", "|", "=", "-", "a & b | c \\ d", "\xC0"}) {
            session.main().setQueryText(query);
            for (int scope = 0; scope < 3; ++scope) {
                for (int type = 0; type < 3; ++type) {
                    session.main().setSearchScope(static_cast<model::MainState::Scope>(scope));
                    session.main().setSearchType(static_cast<model::MainState::Type>(type));
                    guarded([&] { SearchExecute(ctx); });
                    (void)session.catalog().results().rows();
                }
            }
            guarded([&] { Edit1Change(ctx); });
        }
        // Starts at -1 to include an invalid row. The count is read anew at each step because it
        // bounds the list as it stands, and with an empty list only -1 is clicked.
        for (std::int32_t row = -1; row < std::min(session.words().count(), 8); ++row)
            guarded([&] { ListBox1Click(ctx, row); });
    }
}

} // namespace
} // namespace lexarium::search

namespace lexarium::search {
namespace {

// Ё and Е: one letter in titles always, and in the word index where it holds no Ё.
struct YoCase {
    const char *name;
    std::vector<std::string> dict;
    int scope;
    int type;
    std::string query;
    // In section scope this holds the one selected node instead of result rows.
    std::vector<std::int32_t> rows;
    std::vector<std::string> messages;
};

class YoTest : public ::testing::TestWithParam<YoCase>
{
};

TEST_P(YoTest, typedYoFindsEWhereTheIndexHasNoYo)
{
    const YoCase &c = GetParam();
    Library lib({"0|0|ai_Folder|Корень|", "1|0|htm|Углублённое изучение|a.htm", "2|0|htm|Ежегодник|b.htm",
                 "3|0|ai_Folder|Всё о ёлках|", "4|3|htm|Ещё|c.htm"},
                c.dict);
    lib.search(c.query, c.scope, c.type);
    EXPECT_EQ(lib.error, "");
    std::vector<std::int32_t> rows = lib.rows();
    // A section search fills no rows; its result is the tree selection.
    if (c.scope == 1)
        rows = {lib.session.catalog().tree().selected()};
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(lib.messages.messages, c.messages);
}

const std::vector<std::string> kNoYo{"ЕЛКА=4", "ЕЩЕ=4|2", "УГЛУБЛЕННОЕ=1"};
// A single Ё in the index is enough to keep the two letters apart for the whole index.
const std::vector<std::string> kWithYo{"ЕЩЕ=2", "ЕЩЁ=4", "ЁЛКА=4"};

// Titles match in both directions. In the index only a typed Ё is turned into Е, and only if the
// index has no Ё: "ещё" gives {2,4} from the first index but {4} from the second, where "елка"
// finds nothing. The rows {2,4} follow the titles, not the listed order 4|2.
INSTANTIATE_TEST_SUITE_P(
    Search, YoTest,
    ::testing::Values(YoCase{"titleEFindsYo", kNoYo, 0, 0, "углубленное", {1}, {}},
                      YoCase{"titleYoFindsE", kNoYo, 0, 0, "ЁЖЕГОД", {2}, {}},
                      YoCase{"titleYoAtTheEnd", kNoYo, 0, 0, "ещё", {4}, {}},
                      YoCase{"sectionYoFindsE", kNoYo, 1, 0, "все о елках", {3}, {}},
                      YoCase{"exactYoAtTheStart", kNoYo, 2, 0, "ёлка", {4}, {}},
                      YoCase{"exactYoAtTheEnd", kNoYo, 2, 0, "ещё", {2, 4}, {}},
                      YoCase{"maskYo", kNoYo, 2, 1, "лублё", {1}, {}},
                      YoCase{"logicalYoIsALetterNow", kNoYo, 2, 2, "ещё & ёлка", {4}, {}},
                      YoCase{"indexWithYoKeepsYoApart", kWithYo, 2, 0, "ещё", {4}, {}},
                      YoCase{"indexWithYoKeepsEApart", kWithYo, 2, 0, "еще", {2}, {}},
                      YoCase{"indexWithYoFindsNoEForYo", kWithYo, 2, 0, "елка", {}, {"Нет такого слова"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Search, typedYoFollowsTheIndexInThePrefixLookup)
{
    Library lib(lawCatalog(), {"ЕЖ=1", "ЕЛКА=1", "ЕЩЕ=1"});
    lib.type("ёл");
    EXPECT_EQ(lib.words(), std::vector<std::string>{"ЕЛКА"});
    // With Ё in the index the typed letter is kept, so ЕЛКА no longer matches.
    Library withYo(lawCatalog(), {"ЁЛКА=1", "ЕЛКА=1"});
    withYo.type("ёл");
    EXPECT_EQ(withYo.words(), std::vector<std::string>{"ЁЛКА"});
}

// Word forms: a sorted index as `build` writes it, with forms of НАЛОГ and others.
const std::vector<std::string> kForms{"НАЛОГ=1|5",   "НАЛОГА=7",    "НАЛОГАМ=9",   "НАЛОГИ=11",
                                      "НАЛОГОВЫЙ=5", "НАЛОЖЕНИЕ=7", "ПРАВО=5|7|9", "ПРАВОВОЙ=11",
                                      "ПРАВУ=9",     "СУД=9|11",    "СУДА=1",      "СУДЫ=5"};

struct FormsCase {
    const char *name;
    int type;
    std::string query;
    // Order matters: the typed form comes first if the index has it, then the others in index
    // order.
    std::vector<std::string> words;
    std::vector<std::int32_t> rows; // sorted
    std::vector<std::string> messages;
};

class FormsTest : public ::testing::TestWithParam<FormsCase>
{
};

TEST_P(FormsTest, eachWordStandsForTheWordsWithItsStem)
{
    const FormsCase &c = GetParam();
    Library lib(lawCatalog(), kForms);
    lib.session.main().setWordForms(true);
    lib.search(c.query, 2, c.type);
    EXPECT_EQ(lib.error, "");
    EXPECT_EQ(lib.words(), c.words);
    std::vector<std::int32_t> rows = lib.rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(lib.messages.messages, c.messages);
}

// For "налогам & права" the left forms give {1,5,7,9,11} and the right ones {5,7,9} from ПРАВО and
// ПРАВУ together, so the result is {5,7,9}, with 9 once although both right-hand words list it. In
// the last case the forms of налог cover all of {1,5,9,11}, so nothing is left, and the message
// says no document rather than no word.
INSTANTIATE_TEST_SUITE_P(
    Search, FormsTest,
    ::testing::Values(
        FormsCase{"exactAllForms", 0, "налогами", {"НАЛОГ", "НАЛОГА", "НАЛОГАМ", "НАЛОГИ"}, {1, 5, 7, 9, 11}, {}},
        FormsCase{"exactOwnFormFirst", 0, "налоги", {"НАЛОГИ", "НАЛОГ", "НАЛОГА", "НАЛОГАМ"}, {1, 5, 7, 9, 11}, {}},
        FormsCase{"exactOtherStemStaysOut", 0, "налоговый", {"НАЛОГОВЫЙ"}, {5}, {}},
        FormsCase{"exactFormsRunToTheEndOfTheIndex", 0, "судов", {"СУД", "СУДА", "СУДЫ"}, {1, 5, 9, 11}, {}},
        FormsCase{"exactNoFormAtAll",
                  0,
                  "кодекс",
                  {"НАЛОГ", "НАЛОГА", "НАЛОГАМ", "НАЛОГИ", "НАЛОГОВЫЙ", "НАЛОЖЕНИЕ", "ПРАВО", "ПРАВОВОЙ", "ПРАВУ",
                   "СУД", "СУДА", "СУДЫ"},
                  {},
                  {"Нет такого слова"}},
        FormsCase{"exactShortStemIsTheWordAlone",
                  0,
                  "я",
                  {"НАЛОГ", "НАЛОГА", "НАЛОГАМ", "НАЛОГИ", "НАЛОГОВЫЙ", "НАЛОЖЕНИЕ", "ПРАВО", "ПРАВОВОЙ", "ПРАВУ",
                   "СУД", "СУДА", "СУДЫ"},
                  {},
                  {"Нет такого слова"}},
        FormsCase{"logicalFormsOnBothSides",
                  2,
                  "налогам & права",
                  {"НАЛОГАМ", "НАЛОГ", "НАЛОГА", "НАЛОГИ", "ПРАВО", "ПРАВУ"},
                  {5, 7, 9},
                  {}},
        FormsCase{"logicalNot",
                  2,
                  "суды \\ налог",
                  {"СУДЫ", "СУД", "СУДА", "НАЛОГ", "НАЛОГА", "НАЛОГАМ", "НАЛОГИ"},
                  {},
                  {"Ни один документ не отвечает запросу"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Search, wordFormsOffSearchesAsTyped_andAnUnsortedIndexIsScanned)
{
    Library off(lawCatalog(), kForms);
    // Word forms are off unless switched on, so only the line НАЛОГИ=11 is used.
    off.search("налоги", 2, 0);
    EXPECT_EQ(off.rows(), std::vector<std::int32_t>{11});

    // Reversed order rules out a lookup that relies on sorting, yet the forms found and the typed
    // form's first place must not change.
    std::vector<std::string> unsorted(kForms.rbegin(), kForms.rend());
    Library lib(lawCatalog(), unsorted);
    lib.session.main().setWordForms(true);
    lib.search("налоги", 2, 0);
    std::vector<std::int32_t> rows = lib.rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::int32_t>{1, 5, 7, 9, 11}));
    EXPECT_EQ(lib.words().front(), "НАЛОГИ");
}

TEST(Search, numbersInTitlesSortByValue)
{
    Library lib({"0|0|ai_Folder|R|", "1|0|htm|Глава 12|a", "2|0|htm|Глава 6|b", "3|0|htm|10.3 Итоги|c",
                 "4|0|htm|2.4 Начало|d", "5|0|htm|Глава 1|e"},
                {});
    // A single space is a valid title query and matches all five documents, so the whole order can
    // be checked.
    lib.search(" ", 0);
    std::vector<std::string> titles;
    for (const std::int32_t item : lib.rows())
        titles.push_back(utf8(lib.session.catalog().GetRubItem(item).Title));
    // Comparing character by character would put "10.3" before "2.4" and "Глава 12" before "Глава
    // 6".
    EXPECT_EQ(titles, (std::vector<std::string>{"2.4 Начало", "10.3 Итоги", "Глава 1", "Глава 6", "Глава 12"}));
}

} // namespace
} // namespace lexarium::search
