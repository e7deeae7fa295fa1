// ZIM archives (Kiwix's offline sites) made into libraries: their articles, their files, their
// front page; and books recognised by their first bytes whatever their names.

#include "../core/test_support.h"
#include "cli_run.h"

#include "data/codepage.h"
#include "publish/source_tree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <zim/writer/creator.h>
#include <zim/writer/item.h>

namespace lexarium::publish {
namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string catalogOf(const std::string &library) { return data::Cp1251ToUtf8(readAll(library + "/index/Rub.txt")); }

std::string page(const std::string &title, const std::string &body)
{
    return "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// A ZIM written by libzim's own writer: entries of any path, as a hostile archive may hold.
struct ZimEntry {
    std::string path, mimetype, title, content;
};
void writeZim(const std::string &file, const std::vector<ZimEntry> &entries, const std::string &main,
              const std::vector<std::array<std::string, 3>> &redirects = {})
{
    zim::writer::Creator creator;
    creator.configIndexing(false, "rus");
    creator.startZimCreation(file);
    creator.addMetadata("Title", "Проба");
    for (const ZimEntry &e : entries)
        creator.addItem(zim::writer::StringItem::create(
            e.path, e.mimetype, e.title, zim::writer::Hints{{zim::writer::FRONT_ARTICLE, 1}}, e.content));
    for (const auto &[path, title, target] : redirects)
        creator.addRedirection(path, title, target, zim::writer::Hints{{zim::writer::FRONT_ARTICLE, 1}});
    if (!main.empty())
        creator.setMainPath(main);
    creator.finishZimCreation();
}

bool haveZimwriterfs() { return std::system("command -v zimwriterfs >/dev/null") == 0; }

// A site made into a ZIM by zimwriterfs (Debian's zim-tools), as Kiwix users make them: the
// library holds its front page first, then its articles by title; its pictures and style
// sheet where its pages expect them; it opens on the front page; check passes.
TEST(ZimLibrary, anArchiveBuildsIntoItsArticlesWithItsFrontPageFirst)
{
    if (!haveZimwriterfs())
        GTEST_SKIP() << "zimwriterfs (zim-tools) is not installed";
    test::TempLibrary site;
    site.write("index.html", page("Главная", "<a href=\"nalog.html\">Налог</a><img src=\"img/p.png\">"));
    site.write("nalog.html", page("Налог", "<link rel=\"stylesheet\" href=\"s.css\">Налоговый кодекс и пошлина"));
    site.write("parts/akciz.html", page("Акциз", "Акциз на <a href=\"../nalog.html\">товары</a>"));
    site.write("s.css", "body{color:#222}");
    fs::create_directories(site.path() + "/img");
    // zimwriterfs wants a 48×48 PNG to show the archive by.
    ASSERT_EQ(std::system(("cd '" + site.path() + "' && convert -size 48x48 xc:white illustration.png && " +
                           "cp illustration.png img/p.png")
                              .c_str()),
              0);
    test::TempLibrary source;
    ASSERT_EQ(std::system(("zimwriterfs -w index.html -I illustration.png -l rus -t 'Налоговая энциклопедия' "
                           "-d проба -c Лексарий -p Лексарий -j '" +
                           site.path() + "' '" + source.path() + "/tax.zim' >/dev/null 2>&1")
                              .c_str()),
              0);
    source.write("zz.html", page("Прочее", "другая страница"));
    test::TempLibrary out;
    for (const bool alone : {false, true}) {
        const std::string library = out.path() + (alone ? "/alone" : "/folder");
        const CliRun build = cli("build '" + source.path() + (alone ? "/tax.zim" : "") + "' '" + library + "'");
        ASSERT_EQ(build.status, 0) << build.out;
        const std::string pages = "docs\\tax.zim.pages\\";
        const std::string catalog = catalogOf(library);
        for (const std::string &line : std::vector<std::string>{
                 "1|0|ai_Folder|Налоговая энциклопедия|", "2|1|htm|Главная|" + pages + "index.html",
                 "3|1|htm|Акциз|" + pages + "parts\\akciz.html", "4|1|htm|Налог|" + pages + "nalog.html"})
            EXPECT_NE(catalog.find(line + "\r\n"), std::string::npos) << line << "\n" << catalog;
        EXPECT_TRUE(fs::is_regular_file(library + "/docs/tax.zim.pages/img/p.png"));
        EXPECT_EQ(readAll(library + "/docs/tax.zim.pages/s.css"), "body{color:#222}");
        EXPECT_NE(cli("search --library '" + library + "' пошлина").out.find(pages + "nalog.html"), std::string::npos);
        EXPECT_NE(cli("search --library '" + library + "' акциз").out.find(pages + "parts\\akciz.html"),
                  std::string::npos);
        const std::string home = readAll(library + "/index.html");
        if (alone) // a library of the archive alone opens on its front page
            EXPECT_NE(home.find("url=docs/tax.zim.pages/index.html"), std::string::npos) << home;
        else // the home page links the archive by its front page, not by its every article
            EXPECT_NE(home.find("<a href=\"docs/tax.zim.pages/index.html\">Налоговая энциклопедия</a>"),
                      std::string::npos)
                << home;
        EXPECT_EQ(cli("check --library '" + library + "'").status, 0);
    }
}

// Many articles are grouped by their titles' first letters, in the order of the alphabets:
// "#" for titles that start with no letter, Latin, then Cyrillic with Ё beside Е.
TEST(ZimLibrary, manyArticlesAreGroupedByTheirFirstLetters)
{
    std::vector<ZimEntry> entries;
    const std::vector<std::string> starts = {"Ёж", "Ель", "Арбуз", "абрикос", "Zeta", "alpha", "1812", "Жук"};
    for (int i = 0; i < 120; ++i) {
        const std::string title = starts[static_cast<std::size_t>(i) % starts.size()] + " " + std::to_string(i);
        entries.push_back({"a" + std::to_string(i) + ".html", "text/html", title, page(title, "текст")});
    }
    test::TempLibrary source;
    writeZim(source.path() + "/many.zim", entries, "a0.html");
    test::TempLibrary out;
    const CliRun build = cli("build '" + source.path() + "' '" + out.path() + "/lib'");
    ASSERT_EQ(build.status, 0) << build.out;
    std::vector<std::string> sections;
    std::istringstream lines(catalogOf(out.path() + "/lib"));
    for (std::string line; std::getline(lines, line);) {
        // "N|1|ai_Folder|letter|": the sections of the archive's section
        if (line.find("|1|ai_Folder|") != std::string::npos)
            sections.push_back(
                line.substr(line.find("ai_Folder|") + 10, line.rfind('|') - line.find("ai_Folder|") - 10));
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"#", "A", "Z", "А", "Е", "Ё", "Ж"}));
    EXPECT_NE(catalogOf(out.path() + "/lib").find("|1|htm|Ёж 0|docs\\many.zim.pages\\a0.html\r\n"),
              std::string::npos); // the front page, before the letters
    EXPECT_EQ(cli("check --library '" + out.path() + "/lib'").status, 0);
}

// What an archive's directory claims never writes outside its folder, and a damaged archive is
// skipped with a line naming it while the rest of the source is built.
TEST(ZimLibrary, hostileArchivesWriteNothingOutsideTheirFolder)
{
    test::TempLibrary source;
    writeZim(source.path() + "/hostile.zim",
             {{"../../escape.html", "text/html", "Побег", page("Побег", "наружу")},
              {"AC", "text/html", "AC", page("AC", "группа")},
              {"AC/DC", "text/html", "AC/DC", page("AC/DC", "альбом")},
              {"line\nbreak.html", "text/html", "Разрыв", page("Разрыв", "строка")},
              {"ok.html", "text/html", "Годная", page("Годная", "годная статья")},
              {"pic/../../../x.png", "image/png", "", "png"}},
             "loop1", {{"loop1", "Петля", "loop2"}, {"loop2", "Петля", "loop1"}});
    std::string truncated = readAll(source.path() + "/hostile.zim");
    source.write("cut.zim", truncated.substr(0, truncated.size() / 2));
    source.write("fake.zim", std::string("ZIM\x04", 4) + std::string(200, '\xff'));
    source.write("page.html", page("Страница", "обычная страница"));
    test::TempLibrary out;
    const std::string library = out.path() + "/lib";
    const CliRun build = cli("build '" + source.path() + "' '" + library + "'");
    ASSERT_EQ(build.status, 0) << build.out;
    EXPECT_NE(build.out.find("cut.zim: "), std::string::npos) << build.out;
    EXPECT_NE(build.out.find("fake.zim: "), std::string::npos) << build.out;
    EXPECT_NE(build.out.find("hostile.zim: 2 of its entries have paths a folder cannot hold"), std::string::npos)
        << build.out;
    EXPECT_FALSE(fs::exists(out.path() + "/escape.html"));
    EXPECT_FALSE(fs::exists(library + "/escape.html"));
    const std::string catalog = catalogOf(library);
    // Articles without an ending are kept as pages: "AC" and "AC/DC" both find room.
    EXPECT_NE(catalog.find("docs\\hostile.zim.pages\\AC.html\r\n"), std::string::npos) << catalog;
    EXPECT_NE(catalog.find("docs\\hostile.zim.pages\\AC\\DC.html\r\n"), std::string::npos) << catalog;
    EXPECT_EQ(catalog.find("escape"), std::string::npos) << catalog;
    EXPECT_NE(build.out.find("break.html: its name holds a control character"), std::string::npos) << build.out;
    EXPECT_EQ(catalog.find("break"), std::string::npos) << catalog; // no line end in the catalog
    EXPECT_NE(catalog.find("|htm|Страница|docs\\page.html\r\n"), std::string::npos);
    EXPECT_NE(cli("search --library '" + library + "' годная").out.find("ok.html"), std::string::npos);
    EXPECT_EQ(cli("check --library '" + library + "'").status, 0);
}

// An archive whose articles have no ending (as Wikipedia's are made): each is kept as a page
// with ".html" added, and the links between them are mended to match; other links stay.
TEST(ZimLibrary, articlesWithoutEndingsKeepTheirLinksToEachOther)
{
    const std::string moscow = page("Москва", "<a href=\"./Санкт-Петербург#История\">СПб</a> "
                                              "<a class=\"x\" href='Волга?x=1'>Волга</a> "
                                              "<a href=\"%D0%92%D0%BE%D0%BB%D0%B3%D0%B0\">Волга</a> "
                                              "<a href=\"Википедия:Правила\">Правила</a> "
                                              "<img src=\"_assets_/a.png\"> <a href=\"Нет_такой\">нет</a> "
                                              "<a href=\"https://ru.wikipedia.org/wiki/Москва\">вики</a>");
    test::TempLibrary source;
    writeZim(source.path() + "/wiki.zim",
             {{"Москва", "text/html", "Москва", moscow},
              {"Санкт-Петербург", "text/html", "Санкт-Петербург", page("СПб", "город")},
              {"Волга", "text/html", "Волга", page("Волга", "река")},
              {"Википедия:Правила", "text/html", "Правила", page("Правила", "правила")},
              {"_assets_/a.png", "image/png", "", "png"}},
             "Москва");
    test::TempLibrary out;
    const std::string library = out.path() + "/lib";
    const CliRun build = cli("build '" + source.path() + "/wiki.zim' '" + library + "'");
    ASSERT_EQ(build.status, 0) << build.out;
    const std::string kept = readAll(library + "/docs/wiki.zim.pages/Москва.html");
    for (const char *link :
         {"href=\"./Санкт-Петербург.html#История\"", "href='Волга.html?x=1'",
          "href=\"%D0%92%D0%BE%D0%BB%D0%B3%D0%B0.html\"", "href=\"Википедия:Правила.html\"", "src=\"_assets_/a.png\"",
          "href=\"Нет_такой\"", "href=\"https://ru.wikipedia.org/wiki/Москва\""})
        EXPECT_NE(kept.find(link), std::string::npos) << link << "\n" << kept;
    EXPECT_EQ(readAll(library + "/docs/wiki.zim.pages/_assets_/a.png"), "png");
    EXPECT_EQ(cli("check --library '" + library + "'").status, 0);
}

// A book is what its first bytes say, whatever its name: a ZIM, an EPUB, an FB2, zipped or not.
TEST(SourceKinds, booksAreRecognisedByTheirFirstBytes)
{
    std::string zip = "PK\x03\x04";
    zip += std::string(22, '\0');
    const auto member = [&](const std::string &name, const std::string &then) {
        std::string head = zip;
        head += static_cast<char>(name.size());
        head += std::string(3, '\0');
        return head + name + then;
    };
    const struct {
        const char *name;
        std::string head;
        std::optional<SourceKind> kind;
    } cases[] = {
        {"wiki.dat", std::string("ZIM\x04", 4) + "rest", SourceKind::zim},
        {"book.bin", member("mimetype", "application/epub+zip"), SourceKind::epub},
        {"book.zip", member("Каштанка.fb2", "<?xml"), SourceKind::zippedFb2},
        {"book", "<?xml version=\"1.0\"?>\n<FictionBook xmlns=\"x\">", SourceKind::fb2},
        {"help", "ITSF\x03", SourceKind::chm},
        {"photos.zip", member("a.jpg", ""), std::nullopt},
        {"notes", "plain text", std::nullopt},
        {"broken.epub", "not a zip", SourceKind::epub}, // named as one: its reader says what is wrong
        {"odd.fb2", member("mimetype", "application/epub+zip"), SourceKind::epub},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BookKind(c.name, c.head), c.kind) << c.name;
}

} // namespace
} // namespace lexarium::publish
