// Books made into pages of the library: FB2, zipped or not, and EPUB.

#include "../core/test_support.h"
#include "cli_run.h"

#include "data/codepage.h"
#include "publish/epub_book.h"
#include "publish/fb2_book.h"
#include "publish/library_builder.h"
#include "publish/zipped_book.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <unicode/ucnv.h>

namespace lexarium::publish {
namespace {

namespace fs = std::filesystem;

// UTF-8 text in another encoding, through ICU.
std::string encoded(const std::string &utf8, const char *encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    std::string out(utf8.size() * 4 + 16, '\0');
    const int32_t n = ucnv_convert(encoding, "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                   static_cast<int32_t>(utf8.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << encoding;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string book(const std::string &encoding, const std::string &body, const std::string &rest = "")
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding +
           "\"?>\n<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
           "xmlns:l=\"http://www.w3.org/1999/xlink\"><description><title-info><genre>prose</genre>"
           "<author><first-name>Антон</first-name><last-name>Чехов</last-name></author>"
           "<book-title>Каштанка</book-title><sequence name=\"Рассказы\" number=\"3\"/></title-info></description>" +
           body + rest + "</FictionBook>";
}

TEST(Fb2Book, isReadInTheEncodingItsDeclarationNames)
{
    const std::string body = "<body><section><p>Рыжая собака бегала.</p></section></body>";
    for (const char *encoding : {"UTF-8", "windows-1251", "KOI8-R"}) {
        Fb2Book read;
        std::string why;
        ASSERT_TRUE(ReadFb2Book(encoded(book(encoding, body), encoding), read, why)) << encoding << ": " << why;
        EXPECT_EQ(read.title, "Каштанка") << encoding;
        EXPECT_EQ(read.authors, std::vector<std::string>{"Антон Чехов"}) << encoding;
        EXPECT_EQ(read.series, "Рассказы, 3");
        EXPECT_EQ(read.genres, std::vector<std::string>{"prose"});
        ASSERT_EQ(read.pages.size(), 1u);
        EXPECT_NE(read.pages[0].html.find("<p>Рыжая собака бегала.</p>"), std::string::npos) << read.pages[0].html;
        EXPECT_NE(read.pages[0].html.find("<meta charset=\"utf-8\">"), std::string::npos);
    }
}

TEST(Fb2Book, aLongBookIsSplitByItsChaptersAndItsNotesLinksFollowThem)
{
    std::string chapters;
    for (int i = 1; i <= 3; ++i)
        chapters += "<section><title><p>Глава " + std::to_string(i) + "</p></title><p>" +
                    std::string(kFb2WholeBookText / 2, 'x') + (i == 2 ? "<a l:href=\"#n1\" type=\"note\">1</a>" : "") +
                    "</p></section>";
    const std::string text = book("UTF-8", "<body>" + chapters + "</body>",
                                  "<body name=\"notes\"><section id=\"n1\"><p>Сноска.</p></section></body>");
    Fb2Book read;
    std::string why;
    ASSERT_TRUE(ReadFb2Book(text, read, why)) << why;
    std::vector<std::string> titles;
    for (const auto &page : read.pages)
        titles.push_back(page.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"О книге", "Глава 1", "Глава 2", "Глава 3", "Примечания"}));
    EXPECT_NE(read.pages[0].html.find("<a href=\"003.html\">Глава 2</a>"), std::string::npos);
    EXPECT_NE(read.pages[2].html.find("<sup><a href=\"005.html#n1\">1</a></sup>"), std::string::npos)
        << read.pages[2].html;
    EXPECT_NE(read.pages[4].html.find("<a id=\"n1\"></a>"), std::string::npos);

    // The same chapters short enough stand on one page, notes and all.
    const std::string shortBook = book("UTF-8",
                                       "<body><section><p>Одна</p></section><section><p>Две</p></section>"
                                       "<section><p><a l:href=\"#n1\">1</a></p></section></body>",
                                       "<body name=\"notes\"><section id=\"n1\"><p>Сноска.</p></section></body>");
    ASSERT_TRUE(ReadFb2Book(shortBook, read, why));
    ASSERT_EQ(read.pages.size(), 1u);
    EXPECT_NE(read.pages[0].html.find("<a href=\"#n1\">1</a>"), std::string::npos);
    EXPECT_NE(read.pages[0].html.find("Сноска."), std::string::npos);
}

TEST(Fb2Book, picturesGetSafeNamesAndHostileLinksAndMarkupGoNowhere)
{
    const std::string text =
        book("UTF-8",
             "<body><section><p><image l:href=\"#../../etc/x\"/><a l:href=\"javascript:alert(1)\">тут</a>"
             "<a l:href=\"https://example.org/a?b&amp;c\">там</a> &lt;script&gt;</p><image l:href=\"#none\"/>"
             "</section></body>",
             "<binary id=\"../../etc/x\" content-type=\"image/png\">aGVs\nbG8=</binary>"
             "<binary id=\"run.sh\" content-type=\"application/x-sh\">ZWNobw==</binary>");
    Fb2Book read;
    std::string why;
    ASSERT_TRUE(ReadFb2Book(text, read, why)) << why;
    ASSERT_EQ(read.pictures.size(), 1u); // only pictures
    EXPECT_EQ(read.pictures[0].name, "_._.._etc_x");
    EXPECT_EQ(read.pictures[0].bytes, "hello");
    const std::string &html = read.pages[0].html;
    EXPECT_NE(html.find("<img src=\"images/_._.._etc_x\""), std::string::npos) << html;
    EXPECT_EQ(html.find("javascript"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"https://example.org/a?b&amp;c\">там</a>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST(Fb2Book, whatIsNoBookIsRefusedAndADamagedBookReadAsFarAsItGoes)
{
    Fb2Book read;
    std::string why;
    for (const std::string &bytes : {std::string(), std::string("not a book"), std::string("<html><body/></html>"),
                                     std::string("\xFF\xFE\x00\x01", 4)}) {
        EXPECT_FALSE(ReadFb2Book(bytes, read, why));
        EXPECT_FALSE(why.empty());
    }
    const std::string whole = book("UTF-8", "<body><section><p>Начало книги.</p><p>Конец</p></section></body>");
    ASSERT_TRUE(ReadFb2Book(whole.substr(0, whole.find("Конец")), read, why)) << why;
    EXPECT_NE(read.pages[0].html.find("Начало книги."), std::string::npos);
}

std::string fixtureAt(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string fixture(const std::string &name) { return fixtureAt(std::string(LEXARIUM_FIXTURES) + "/books/" + name); }

// A zipped book is the first file of its archive named *.fb2, unpacked no further than a
// limit; what is not such an archive says why.
TEST(ZippedBook, isTheArchivesFb2FileUnpackedWithinALimit)
{
    std::string book, why;
    ASSERT_TRUE(UnzipBook(fixture("kashtanka.fb2.zip"), 1 << 20, book, why)) << why;
    EXPECT_TRUE(LooksLikeFb2(book));
    const struct {
        std::string zip;
        std::size_t limit;
        const char *why;
    } refused[] = {
        {fixture("kashtanka.fb2.zip"), 100, "unpacks to more than"},
        {fixture("no-book.fb2.zip"), 1 << 20, "holds no FB2 book"},
        {fixture("damaged.fb2.zip"), 1 << 20, "damaged"},
        {"not a zip at all", 1 << 20, "cannot be read as a zip archive"},
        {"", 1 << 20, "cannot be read as a zip archive"},
    };
    for (const auto &c : refused) {
        why.clear();
        EXPECT_FALSE(UnzipBook(c.zip, c.limit, book, why)) << c.why;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

// A folder of books builds into a library: a short book a document, a long one a section of
// its pages, a file that is no book skipped; their words are found and the checker is content.
TEST(Fb2Library, booksBuildIntoDocumentsAndSectionsOfTheirPages)
{
    test::TempLibrary source;
    std::string chapters;
    for (int i = 1; i <= 2; ++i)
        chapters += "<section><title><p>Часть " + std::to_string(i) + "</p></title><p>" +
                    std::string(kFb2WholeBookText, 'y') + " слово" + std::to_string(i) + "</p></section>";
    source.write("shelf/kashtanka.fb2",
                 encoded(book("windows-1251", "<body><section><p>Рыжая собака.</p></section></body>"), "windows-1251"));
    source.write("shelf/long.fb2", book("UTF-8", "<body>" + chapters + "</body>"));
    source.write("shelf/empty.fb2", "no book");
    source.write("shelf/wiki.zim", "ZIM\x04");
    source.write("zipped/kashtanka.fb2.zip", fixture("kashtanka.fb2.zip"));
    source.write("zipped/no-book.fb2.zip", fixture("no-book.fb2.zip"));
    test::TempLibrary out;
    const std::string library = out.path() + "/lib";
    const CliRun build = cli("build '" + source.path() + "' '" + library + "'");
    ASSERT_EQ(build.status, 0) << build.out;
    EXPECT_NE(build.out.find("empty.fb2: it is not an FB2 book"), std::string::npos) << build.out;
    EXPECT_NE(build.out.find("wiki.zim: the archive is damaged"), std::string::npos) << build.out;
    std::ifstream in(library + "/index/Rub.txt", std::ios::binary);
    const std::string catalog = data::Cp1251ToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_NE(catalog.find("|htm|Каштанка|docs\\shelf\\kashtanka.fb2.pages\\001.html"), std::string::npos) << catalog;
    EXPECT_NE(catalog.find("|ai_Folder|Каштанка|"), std::string::npos) << catalog; // the long book's section
    EXPECT_NE(catalog.find("|htm|Часть 2|docs\\shelf\\long.fb2.pages\\003.html"), std::string::npos) << catalog;
    EXPECT_NE(catalog.find("|htm|Каштанка|docs\\zipped\\kashtanka.fb2.zip.pages\\001.html"), std::string::npos);
    EXPECT_NE(build.out.find("no-book.fb2.zip: its archive holds no FB2 book"), std::string::npos) << build.out;
    EXPECT_TRUE(fs::exists(library + "/docs/shelf/long.fb2.pages/001.html"));
    EXPECT_FALSE(fs::exists(library + "/docs/shelf/kashtanka.fb2"));
    EXPECT_NE(cli("search --library '" + library + "' собака").out.find("kashtanka.fb2.pages"), std::string::npos);
    EXPECT_NE(cli("search --library '" + library + "' слово2").out.find("long.fb2.pages\\003.html"), std::string::npos);
    EXPECT_EQ(cli("check --library '" + library + "'").status, 0);
}

// Paths inside a book's archive: relative, decoded, "." and ".." applied, never out of it.
TEST(EpubBook, pathsStayInsideTheArchive)
{
    const struct {
        const char *base, *href;
        std::optional<std::string> path;
    } cases[] = {
        {"OEBPS/", "text/part%201.xhtml#s1", "OEBPS/text/part 1.xhtml"},
        {"OEBPS/text/", "../images/a.png", "OEBPS/images/a.png"},
        {"", "./a/./b.html", "a/b.html"},
        {"OEBPS/", "../../etc/passwd", std::nullopt},
        {"", "/etc/passwd", std::nullopt},
        {"", "http://example.org/a.html", std::nullopt},
        {"", "#only-a-place", std::nullopt},
        {"", "a%5Cb", std::nullopt}, // a backslash would be a folder to the catalog
    };
    for (const auto &c : cases)
        EXPECT_EQ(ArchivePath(c.base, c.href), c.path) << c.base << c.href;
}

// An EPUB builds into a section nested as its contents (EPUB 3's navigation document, or
// EPUB 2's NCX), every file of its archive kept where its pages expect it; a page named again
// at a place inside it stands for that place (its words stay with the page); names that would
// leave the library are not written.
TEST(EpubLibrary, booksBuildIntoSectionsNestedAsTheirContents)
{
    test::TempLibrary source;
    for (const char *name : {"war.epub", "old.epub", "damaged.epub"})
        source.write(std::string("books/") + name, fixture(name));
    test::TempLibrary out;
    const std::string library = out.path() + "/lib";
    const CliRun build = cli("build '" + source.path() + "' '" + library + "'");
    ASSERT_EQ(build.status, 0) << build.out;
    EXPECT_NE(build.out.find("damaged.epub: its archive is damaged"), std::string::npos) << build.out;
    std::ifstream in(library + "/index/Rub.txt", std::ios::binary);
    const std::string catalog = data::Cp1251ToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
    const std::string expected = "0|0|ai_Folder|" + fs::path(source.path()).filename().string() +
                                 "|\r\n"
                                 "1|0|ai_Folder|books|\r\n"
                                 // a shelf: its books by author, those without one last
                                 "2|1|ai_Folder|Толстой Лев|\r\n"
                                 "3|2|ai_Folder|Война и мир|\r\n"
                                 "4|3|ai_Folder|Том первый|\r\n"
                                 "5|4|htm|Том первый|docs\\books\\war.epub.pages\\OEBPS\\text\\part 1.xhtml\r\n"
                                 "6|4|htm|Глава II|docs\\books\\war.epub.pages\\OEBPS\\text\\ch2.xhtml\r\n"
                                 "7|4|htm|Глава II, часть 2|docs\\books\\war.epub.pages\\OEBPS\\text\\ch2.xhtml#s2\r\n"
                                 "8|3|htm|Эпилог|docs\\books\\war.epub.pages\\OEBPS\\text\\ch3.xhtml\r\n"
                                 "9|1|ai_Folder|Автор не указан|\r\n"
                                 "10|9|ai_Folder|Старая книга|\r\n"
                                 "11|10|htm|Начало|docs\\books\\old.epub.pages\\a.html\r\n"
                                 "12|10|htm|Конец|docs\\books\\old.epub.pages\\b.html\r\n";
    EXPECT_EQ(catalog, expected);
    EXPECT_TRUE(fs::exists(library + "/docs/books/war.epub.pages/OEBPS/images/oak.png"));
    EXPECT_TRUE(fs::exists(library + "/docs/books/war.epub.pages/OEBPS/css/book.css"));
    EXPECT_FALSE(fs::exists(library + "/docs/books/evil.txt"));
    EXPECT_FALSE(fs::exists(library + "/docs/books/war.epub.pages/abs.txt"));
    EXPECT_NE(cli("search --library '" + library + "' безухов").out.find("ch3.xhtml"), std::string::npos);
    std::ifstream home(library + "/index.html", std::ios::binary);
    const std::string homePage{std::istreambuf_iterator<char>(home), {}};
    EXPECT_NE(homePage.find("href=\"docs/books/war.epub.pages/OEBPS/text/part%201.xhtml\""), std::string::npos);
    EXPECT_EQ(cli("check --library '" + library + "'").status, 0);
}

// What cannot be read is skipped with its reason and leaves nothing behind: a book locked by
// DRM (one whose fonts alone are mangled reads), a book that unpacks past the limit of a file.
TEST(EpubLibrary, lockedAndOversizedBooksAreSkippedWholeAndTheRestBuilt)
{
    test::TempLibrary source;
    for (const char *name : {"drm.epub", "font-mangled.epub", "bomb.epub", "old.epub", "clash.epub"})
        source.write(std::string("books/") + name, fixture(name));
    test::TempLibrary out;
    BuildOptions options;
    options.source = source.path();
    options.library = out.path() + "/lib";
    options.fileLimit = 512 << 10;
    const BuildReport report = BuildLibrary(options);
    std::string skipped;
    for (const std::string &line : report.skipped)
        skipped += line + "\n";
    EXPECT_NE(skipped.find("drm.epub: it is encrypted (DRM): its pages cannot be read"), std::string::npos) << skipped;
    EXPECT_NE(skipped.find("bomb.epub: its archive unpacks to more than 512 KB"), std::string::npos) << skipped;
    EXPECT_EQ(report.skipped.size(), 2u) << skipped;
    EXPECT_EQ(report.documents, 4u); // the mangled book's page, the old book's two, the clashing book's one
    EXPECT_FALSE(fs::exists(options.library + "/docs/books/bomb.epub.pages"));
    EXPECT_FALSE(fs::exists(options.library + "/docs/books/drm.epub.pages"));
    EXPECT_TRUE(fs::exists(options.library + "/docs/books/font-mangled.epub.pages/OEBPS/a.xhtml"));
    // Names that clash keep the first file of each; the book is built all the same.
    EXPECT_EQ(fixtureAt(options.library + "/docs/books/clash.epub.pages/a.html"),
              "<html><body><p>первый</p></body></html>");
    EXPECT_TRUE(fs::is_regular_file(options.library + "/docs/books/clash.epub.pages/img"));
}

// A CHM help file, compiled at test time by chmcmd (Debian's fp-utils) from a project in
// code page 1251: its title, contents (nested), keyword index and pages become a section of
// the library; a file that is no CHM is skipped.
TEST(ChmLibrary, helpFilesBuildIntoTheirContentsWithTheirKeywords)
{
    if (std::system("command -v chmcmd >/dev/null") != 0)
        GTEST_SKIP() << "chmcmd (fp-utils) is not installed";
    test::TempLibrary project;
    const auto write = [&](const std::string &name, const std::string &utf8) { project.write(name, test::cp(utf8)); };
    write("help.hhp", "[OPTIONS]\r\nCompiled file=help.chm\r\nContents file=toc.hhc\r\nIndex file=index.hhk\r\n"
                      "Default topic=intro.htm\r\nLanguage=0x419 Russian\r\nTitle=Справка по налогам\r\n\r\n"
                      "[FILES]\r\nintro.htm\r\nch1.htm\r\nch2.htm\r\nextra.htm\r\n");
    const auto page = [](const std::string &title, const std::string &text) {
        return "<html><head><title>" + title + "</title></head><body><p>" + text + "</p></body></html>";
    };
    write("intro.htm", page("Введение", "Налоговый кодекс"));
    write("ch1.htm", page("Глава 1", "Сбор и пошлина"));
    write("ch2.htm", page("Глава 2", "Акциз"));
    write("extra.htm", page("Дополнение", "Приложение"));
    const auto object = [](const std::string &name, const std::string &local) {
        return "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"" + name +
               "\"><param name=\"Local\" value=\"" + local + "\"></OBJECT>\r\n";
    };
    write("toc.hhc", "<HTML><BODY><UL>" + object("Введение", "intro.htm") + object("Главы", "ch1.htm") + "<UL>" +
                         object("Глава первая", "ch1.htm") + object("Глава вторая", "ch2.htm#a") +
                         "</UL></UL></BODY></HTML>");
    write("index.hhk",
          "<HTML><BODY><UL>" + object("пеня", "ch2.htm") + object("НДС", "ch1.htm") + "</UL></BODY></HTML>");
    ASSERT_EQ(std::system(("cd '" + project.path() + "' && chmcmd help.hhp >/dev/null 2>&1").c_str()), 0);

    test::TempLibrary source;
    source.write("help/help.chm", fixtureAt(project.path() + "/help.chm"));
    source.write("help/bad.chm", "not a help file");
    // A damaged header that makes chmlib divide by zero: read apart, it costs that file alone.
    source.write("help/crash.chm", fixture("chm-divides-by-zero.chm"));
    test::TempLibrary out;
    const std::string library = out.path() + "/lib";
    const CliRun build = cli("build '" + source.path() + "' '" + library + "'");
    ASSERT_EQ(build.status, 0) << build.out;
    EXPECT_NE(build.out.find("bad.chm: it cannot be read as a CHM file"), std::string::npos) << build.out;
    EXPECT_NE(build.out.find("crash.chm: the CHM file is damaged: its reader failed on it"), std::string::npos)
        << build.out;
    EXPECT_FALSE(fs::exists(library + "/docs/help/crash.chm.pages"));
    std::ifstream in(library + "/index/Rub.txt", std::ios::binary);
    const std::string catalog = data::Cp1251ToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
    const std::string pages = "docs\\help\\help.chm.pages\\";
    for (const std::string &line : std::vector<std::string>{
             "2|1|ai_Folder|Справка по налогам|", "3|2|htm|Введение|" + pages + "intro.htm", "4|2|ai_Folder|Главы|",
             "5|4|htm|Главы|" + pages + "ch1.htm", "6|4|htm|Глава вторая|" + pages + "ch2.htm",
             "7|2|htm|Дополнение|" + pages + "extra.htm"})
        EXPECT_NE(catalog.find(line + "\r\n"), std::string::npos) << line << "\n" << catalog;
    // The keyword index files its words under their pages.
    EXPECT_NE(cli("search --library '" + library + "' пеня").out.find("ch2.htm"), std::string::npos);
    EXPECT_NE(cli("search --library '" + library + "' ндс").out.find("ch1.htm"), std::string::npos);
    EXPECT_NE(cli("search --library '" + library + "' акциз").out.find("ch2.htm"), std::string::npos);
    EXPECT_EQ(cli("check --library '" + library + "'").status, 0);
}

// A shelf of books written by pandoc (FB2 and EPUB, as Debian's tool makes them from a Russian
// text) is catalogued by author, then series, then title, those without an author last, and
// again by genre; each book keeps its own contents below it.
TEST(Shelf, booksAreCataloguedByAuthorSeriesAndGenre)
{
    if (std::system("command -v pandoc >/dev/null") != 0)
        GTEST_SKIP() << "pandoc is not installed";
    test::TempLibrary texts;
    test::TempLibrary source;
    const auto make = [&](const std::string &file, const std::string &title, const std::string &author,
                          const std::string &extra) {
        const std::string name = std::to_string(std::hash<std::string>()(file)) + ".md";
        texts.write(name, "---\ntitle: " + title + (author.empty() ? "" : "\nauthor: " + author) +
                              "\nlang: ru\n---\n\n# Начало\n\nСобака бегала по тротуару.\n\n"
                              "# Конец\n\nНезнакомец привёл собаку домой.\n");
        ASSERT_EQ(std::system(("pandoc '" + texts.path() + "/" + name + "' " + extra + " -o '" + source.path() +
                               "/shelf/" + file + "'")
                                  .c_str()),
                  0)
            << file;
    };
    fs::create_directories(source.path() + "/shelf");
    make("kashtanka.fb2", "Каштанка", "Антон Павлович Чехов", "");
    make("ward.epub", "Палата № 6", "Антон Павлович Чехов",
         "--metadata belongs-to-collection=Повести --metadata subject=prose_classic");
    make("duel.epub", "Дуэль", "Антон Павлович Чехов",
         "--metadata belongs-to-collection=Повести --metadata subject=prose_classic");
    make("hadji.fb2", "Хаджи-Мурат", "Лев Николаевич Толстой", "");
    make("nobody.epub", "Народная сказка", "", "--metadata subject=child_tale");
    // Named for nothing it is: recognised by its first bytes.
    fs::rename(source.path() + "/shelf/hadji.fb2", source.path() + "/shelf/hadji.book");
    test::TempLibrary out;
    const std::string library = out.path() + "/lib";
    const CliRun build = cli("build '" + source.path() + "' '" + library + "'");
    ASSERT_EQ(build.status, 0) << build.out;
    std::ifstream in(library + "/index/Rub.txt", std::ios::binary);
    const std::string catalog = data::Cp1251ToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
    // Each line's number, parent, kind and title: the tree as a reader sees it.
    std::vector<std::string> tree;
    std::istringstream lines(catalog);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t path = line.rfind('|');
        tree.push_back(line.substr(0, path) + (line.find(".epub.pages") != std::string::npos ? " (epub)" : ""));
    }
    const std::vector<std::string> expected = {
        "0|0|ai_Folder|" + fs::path(source.path()).filename().string(),
        "1|0|ai_Folder|shelf",
        "2|1|ai_Folder|Толстой Лев Николаевич",
        "3|2|htm|Хаджи-Мурат", // a short book is one page
        "4|1|ai_Folder|Чехов Антон Павлович",
        "5|4|ai_Folder|Повести",
        "6|5|ai_Folder|Дуэль", // its contents, then its title page that they do not name
        "7|6|htm|Начало (epub)",
        "8|6|htm|Конец (epub)",
        "9|6|htm|Дуэль (epub)",
        "10|5|ai_Folder|Палата № 6",
        "11|10|htm|Начало (epub)",
        "12|10|htm|Конец (epub)",
        "13|10|htm|Палата № 6 (epub)",
        "14|4|htm|Каштанка",
        "15|1|ai_Folder|Автор не указан",
        "16|15|ai_Folder|Народная сказка",
        "17|16|htm|Начало (epub)",
        "18|16|htm|Конец (epub)",
        "19|16|htm|Народная сказка (epub)",
        "20|1|ai_Folder|По жанрам", // each book once more, opening its first page
        "21|20|ai_Folder|Классическая проза",
        "22|21|htm|Дуэль (epub)",
        "23|21|htm|Палата № 6 (epub)",
        "24|20|ai_Folder|Сказка",
        "25|24|htm|Народная сказка (epub)",
    };
    EXPECT_EQ(tree, expected) << catalog;
    EXPECT_NE(catalog.find("22|21|htm|Дуэль|docs\\shelf\\duel.epub.pages\\EPUB\\text\\ch001.xhtml\r\n"),
              std::string::npos);
    EXPECT_NE(cli("search --library '" + library + "' незнакомец").out.find("duel.epub.pages"), std::string::npos);
    EXPECT_EQ(cli("check --library '" + library + "'").status, 0);
}

// A book's contents that lead into places inside a page (pandoc's EPUB lists a chapter's
// sections so): a word found leads to the place that holds it, the words before the first
// place to the page itself; phrases stay whole within a place.
TEST(EpubLibrary, aWordFoundLeadsToThePlaceOfThePageThatHoldsIt)
{
    if (std::system("command -v pandoc >/dev/null") != 0)
        GTEST_SKIP() << "pandoc is not installed";
    test::TempLibrary source;
    source.write("book.md", "---\ntitle: Сборник\nlang: ru\n---\n\n# Глава\n\nвступление главы\n\n"
                            "## Первый раздел\n\nальфа первая\n\n## Второй раздел\n\nбета вторая\n");
    ASSERT_EQ(std::system(("cd '" + source.path() + "' && pandoc book.md -o book.epub && rm book.md").c_str()), 0);
    test::TempLibrary out;
    const std::string library = out.path() + "/lib";
    const CliRun build = cli("build '" + source.path() + "' '" + library + "'");
    ASSERT_EQ(build.status, 0) << build.out;
    const std::string page = "docs\\book.epub.pages\\EPUB\\text\\ch001.xhtml";
    const struct {
        const char *query;
        std::string found;
    } cases[] = {
        {"вступление", page + "\n"},
        {"альфа", page + "#первый-раздел\n"},
        {"бета", page + "#второй-раздел\n"},
        {"--type logical '\"бета вторая\"'", page + "#второй-раздел\n"},
    };
    for (const auto &c : cases) {
        const CliRun found = cli("search --library '" + library + "' " + c.query);
        EXPECT_NE(found.out.find(c.found), std::string::npos) << c.query << "\n" << found.out;
        EXPECT_NE(found.out.find("Найдено документов: 1"), std::string::npos) << c.query << "\n" << found.out;
    }
    EXPECT_EQ(cli("check --library '" + library + "'").status, 0);
}

// A single book or page is a source of its own: the library holds it alone, titled by its name.
TEST(SingleFileSource, aBookOrAPageAloneBuildsIntoALibraryOfIt)
{
    test::TempLibrary source;
    source.write("war.epub", fixture("war.epub"));
    source.write("kashtanka.fb2.zip", fixture("kashtanka.fb2.zip"));
    source.write("page.html", "<html><head><meta charset=utf-8><title>Страница</title></head><body>"
                              "<img src=\"pics/a.png\">одна страница</body></html>");
    source.write("pics/a.png", "png");
    source.write("other.html", "<title>Другая</title>");
    const struct {
        const char *file;
        const char *root;
        const char *found; // a word of the file, and what the catalog holds of it
        const char *path;
    } cases[] = {
        {"war.epub", "war", "безухов", "docs\\war.epub.pages\\OEBPS\\text\\ch3.xhtml"},
        {"kashtanka.fb2.zip", "kashtanka", "собака", "docs\\kashtanka.fb2.zip.pages\\001.html"},
        {"page.html", "page", "страница", "docs\\page.html"},
    };
    for (const auto &c : cases) {
        test::TempLibrary out;
        const std::string library = out.path() + "/lib";
        const CliRun build = cli("build '" + source.path() + "/" + c.file + "' '" + library + "'");
        ASSERT_EQ(build.status, 0) << c.file << build.out;
        std::ifstream in(library + "/index/Rub.txt", std::ios::binary);
        const std::string catalog = data::Cp1251ToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_TRUE(catalog.starts_with(std::string("0|0|ai_Folder|") + c.root + "|")) << catalog;
        EXPECT_EQ(catalog.find("Другая"), std::string::npos) << catalog; // the other files are not taken
        EXPECT_NE(cli("search --library '" + library + "' " + c.found).out.find(c.path), std::string::npos) << c.file;
        EXPECT_EQ(cli("check --library '" + library + "'").status, 0) << c.file;
    }
}

} // namespace
} // namespace lexarium::publish
