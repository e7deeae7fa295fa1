/*
 * Turns a flat folder of books into a tree of author, series and genre sections, in place.
 * ArrangeShelf takes the books out of the folder's children, reads their facts and groups pointers
 * to them by author heading and genre name. Genre sections get alias nodes that repeat a book's
 * path, while author sections take the book nodes themselves by move. A book that cannot be read
 * still gets a place: its facts come back empty, so it is titled from its path and filed without
 * an author.
 */
#include "shelf.h"

#include "epub_book.h"
#include "fb2_book.h"
#include "natural_order.h"
#include "zipped_book.h"

#include "data/file_bytes.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <unordered_map>

namespace lexarium::publish {

namespace {

// An FB2 book's description stands at its head: this much of it is read for the facts.
constexpr std::size_t kDescriptionBytes = 64 * 1024;

// An alias is not among the three kinds and a section is refused outright, so a shelf already
// arranged has no direct books left and a second pass leaves it alone.
bool isShelfBook(const SourceNode &node)
{
    return !node.section &&
           (node.kind == SourceKind::fb2 || node.kind == SourceKind::zippedFb2 || node.kind == SourceKind::epub);
}

BookFacts fb2Facts(std::string_view head)
{
    // The description alone is read: the body after it would be made into pages for nothing.
    std::string description;
    // Cut just past the closing tag (14 characters) and close the root by hand, so the parser gets
    // a whole document, not one broken off in the body. Without the tag, the head is parsed as it
    // stands.
    if (const std::size_t end = head.find("</description>"); end != std::string_view::npos) {
        description.assign(head.substr(0, end + 14));
        description += "</FictionBook>";
        // The view now points into the local string, which has to outlive the parse below.
        head = description;
    }
    Fb2Book book;
    std::string why;
    if (!ReadFb2Book(head, book, why))
        return {};
    return {book.title, book.authors, book.seriesName, book.seriesNumber, book.genres};
}

// A number of a series as it sorts: "2" before "10"; none after all.
double seriesPlace(const std::string &number)
{
    // Takes the leading number and ignores the rest: "3a" gives 3. Empty or non-numeric text is an
    // error and gives 1e300, which sorts the book last.
    double place = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), place);
    return error == std::errc() ? place : 1e300;
}

// Keeps a book's node and facts together; after the node moves into a section, the facts still
// serve for sorting.
struct Shelved {
    SourceNode node;
    BookFacts facts;
};

bool byTitle(const Shelved *a, const Shelved *b) { return NaturalLess(a->facts.title, b->facts.title); }

SourceNode section(const SourceNode &folder, const std::string &title)
{
    return SourceNode{true, folder.relative, {}, title};
}

// Copies the path and title, so it must run while the book's node is intact: a moved-from path may
// be empty.
SourceNode alias(const Shelved &book)
{
    return SourceNode{false, book.node.relative, {}, book.facts.title, SourceKind::alias};
}

// An author's section: the series by name, each with its books by number, then the books
// without a series by title.
SourceNode authorSection(const SourceNode &folder, const std::string &heading, std::vector<Shelved *> books)
{
    SourceNode shelf = section(folder, heading);
    // The comparator is a function pointer and must be passed in, as a default-constructed map
    // would hold a null one. Names that NaturalLess ranks equal share a section, under the
    // spelling met first.
    std::map<std::string, std::vector<Shelved *>, decltype(&NaturalLess)> series(&NaturalLess);
    std::vector<Shelved *> single;
    for (Shelved *book : books)
        (book->facts.series.empty() ? single : series[book->facts.series]).push_back(book);
    for (auto &[name, inSeries] : series) {
        // Title first, then number: the second stable pass keeps equal numbers in title order.
        // Numbers "10", "" and "2" become 10, 1e300 and 2, so the books come out as "2", "10",
        // then the unnumbered one.
        std::stable_sort(inSeries.begin(), inSeries.end(), byTitle);
        std::stable_sort(inSeries.begin(), inSeries.end(), [](const Shelved *a, const Shelved *b) {
            return seriesPlace(a->facts.seriesNumber) < seriesPlace(b->facts.seriesNumber);
        });
        SourceNode part = section(folder, name);
        for (Shelved *book : inSeries)
            part.children.push_back(std::move(book->node));
        shelf.children.push_back(std::move(part));
    }
    std::stable_sort(single.begin(), single.end(), byTitle);
    // A book is either here or in one series, under one heading, so its node is moved out once.
    for (Shelved *book : single)
        shelf.children.push_back(std::move(book->node));
    return shelf;
}

} // namespace

BookFacts ReadBookFacts(const SourceFolder &source, const SourceNode &node, std::size_t limit)
{
    data::FileBytes bytes;
    // The reason for a failure is dropped; the caller just sees empty facts.
    std::string why;
    if (node.kind == SourceKind::epub) {
        // Mapped: the package and the container are all that is read of it.
        EpubBook book;
        if (!source.map(node.relative, limit, bytes, why) || !ReadEpubBook(bytes.view(), limit, book, why))
            return {};
        return {book.title, book.authors, book.seriesName, book.seriesNumber, book.subjects};
    }
    if (!source.map(node.relative, limit, bytes, why))
        return {};
    if (node.kind == SourceKind::fb2)
        return fb2Facts(bytes.view().substr(0, kDescriptionBytes));
    // Whatever is neither EPUB nor plain FB2 is taken as zipped here, so callers must pass book
    // nodes. Unpacking asks for the first 64 KiB, not the whole text.
    std::string head;
    if (!UnzipBookStart(bytes.view(), kDescriptionBytes, head, why))
        return {};
    return fb2Facts(head);
}

std::string AuthorHeading(const std::string &author)
{
    if (author.find(',') != std::string::npos)
        return author;
    // Just the last word moves: in "A B C" the last space is at 3, giving "C", a space, then "A
    // B". In UTF-8 a space byte is never part of another character, so no letter is cut.
    const std::size_t last = author.rfind(' ');
    if (last == std::string::npos)
        return author;
    return author.substr(last + 1) + ' ' + author.substr(0, last);
}

std::string GenreName(const std::string &genre)
{
    static const std::unordered_map<std::string, std::string> kNames = {
        {"sf", "Научная фантастика"},
        {"sf_history", "Альтернативная история"},
        {"sf_action", "Боевая фантастика"},
        {"sf_epic", "Эпическая фантастика"},
        {"sf_heroic", "Героическая фантастика"},
        {"sf_detective", "Детективная фантастика"},
        {"sf_cyberpunk", "Киберпанк"},
        {"sf_space", "Космическая фантастика"},
        {"sf_social", "Социальная фантастика"},
        {"sf_horror", "Ужасы и мистика"},
        {"sf_humor", "Юмористическая фантастика"},
        {"sf_fantasy", "Фэнтези"},
        {"det_classic", "Классический детектив"},
        {"det_police", "Полицейский детектив"},
        {"det_action", "Боевик"},
        {"det_irony", "Иронический детектив"},
        {"det_history", "Исторический детектив"},
        {"det_espionage", "Шпионский детектив"},
        {"det_crime", "Криминальный детектив"},
        {"det_political", "Политический детектив"},
        {"det_maniac", "Маньяки"},
        {"det_hard", "Крутой детектив"},
        {"detective", "Детектив"},
        {"thriller", "Триллер"},
        {"prose_classic", "Классическая проза"},
        {"prose_history", "Историческая проза"},
        {"prose_contemporary", "Современная проза"},
        {"prose_counter", "Контркультура"},
        {"prose_rus_classic", "Русская классическая проза"},
        {"prose_su_classics", "Советская классическая проза"},
        {"prose", "Проза"},
        {"love_contemporary", "Современные любовные романы"},
        {"love_history", "Исторические любовные романы"},
        {"love_detective", "Остросюжетные любовные романы"},
        {"love_short", "Короткие любовные романы"},
        {"love_erotica", "Эротика"},
        {"adv_western", "Вестерн"},
        {"adv_history", "Исторические приключения"},
        {"adv_indian", "Приключения про индейцев"},
        {"adv_maritime", "Морские приключения"},
        {"adv_geo", "Путешествия и география"},
        {"adv_animal", "Природа и животные"},
        {"adventure", "Приключения"},
        {"children", "Детская литература"},
        {"child_tale", "Сказка"},
        {"child_verse", "Детские стихи"},
        {"child_prose", "Детская проза"},
        {"child_sf", "Детская фантастика"},
        {"child_det", "Детские остросюжетные"},
        {"child_adv", "Детские приключения"},
        {"child_education", "Детская образовательная литература"},
        {"poetry", "Поэзия"},
        {"dramaturgy", "Драматургия"},
        {"antique_ant", "Античная литература"},
        {"antique_european", "Европейская старинная литература"},
        {"antique_russian", "Древнерусская литература"},
        {"antique_east", "Древневосточная литература"},
        {"antique_myths", "Мифы. Легенды. Эпос"},
        {"antique", "Старинная литература"},
        {"sci_history", "История"},
        {"sci_psychology", "Психология"},
        {"sci_culture", "Культурология"},
        {"sci_religion", "Религиоведение"},
        {"sci_philosophy", "Философия"},
        {"sci_politics", "Политика"},
        {"sci_business", "Деловая литература"},
        {"sci_juris", "Юриспруденция"},
        {"sci_linguistic", "Языкознание"},
        {"sci_medicine", "Медицина"},
        {"sci_phys", "Физика"},
        {"sci_math", "Математика"},
        {"sci_chem", "Химия"},
        {"sci_biology", "Биология"},
        {"sci_tech", "Технические науки"},
        {"science", "Научная литература"},
        {"comp_www", "Интернет"},
        {"comp_programming", "Программирование"},
        {"comp_hard", "Компьютерное железо"},
        {"comp_soft", "Программы"},
        {"comp_db", "Базы данных"},
        {"comp_osnet", "ОС и сети"},
        {"computers", "Компьютеры"},
        {"ref_encyc", "Энциклопедии"},
        {"ref_dict", "Словари"},
        {"ref_ref", "Справочники"},
        {"ref_guide", "Руководства"},
        {"reference", "Справочная литература"},
        {"nonf_biography", "Биографии и мемуары"},
        {"nonf_publicism", "Публицистика"},
        {"nonf_criticism", "Критика"},
        {"design", "Искусство и дизайн"},
        {"nonfiction", "Документальная литература"},
        {"religion_rel", "Религия"},
        {"religion_esoterics", "Эзотерика"},
        {"religion_self", "Самосовершенствование"},
        {"religion", "Религиозная литература"},
        {"humor_anecdote", "Анекдоты"},
        {"humor_prose", "Юмористическая проза"},
        {"humor_verse", "Юмористические стихи"},
        {"humor", "Юмор"},
        {"home_cooking", "Кулинария"},
        {"home_pets", "Домашние животные"},
        {"home_crafts", "Хобби и ремёсла"},
        {"home_entertain", "Развлечения"},
        {"home_health", "Здоровье"},
        {"home_garden", "Сад и огород"},
        {"home_diy", "Сделай сам"},
        {"home_sport", "Спорт"},
        {"home_sex", "Эротика, секс"},
        {"home", "Дом и семья"},
    };
    // The match is exact, case included. An unlisted code comes back unchanged, which lets EPUB
    // subjects serve as headings themselves.
    const auto found = kNames.find(genre);
    return found == kNames.end() ? genre : found->second;
}

void ArrangeShelf(const SourceFolder &source, std::size_t limit, SourceNode &folder)
{
    // Counts direct children alone; below two books the folder is left before any node has been
    // moved.
    const auto books = std::count_if(folder.children.begin(), folder.children.end(), isShelfBook);
    if (books < 2)
        return;
    // Pointers into this vector are kept below, so it must be completely filled before the first
    // is taken: growth would invalidate them.
    std::vector<Shelved> shelved;
    std::vector<SourceNode> rest;
    for (SourceNode &child : folder.children) {
        if (!isShelfBook(child)) {
            rest.push_back(std::move(child));
            continue;
        }
        // Read the facts before the move below takes the child's path away.
        BookFacts facts = ReadBookFacts(source, child, limit);
        if (facts.title.empty())
            facts.title = BookName(child.relative);
        shelved.push_back({std::move(child), std::move(facts)});
    }
    // Authors by their headings, as the catalog shows them; a book under its first author.
    std::map<std::string, std::vector<Shelved *>, decltype(&NaturalLess)> byAuthor(&NaturalLess);
    std::vector<Shelved *> anonymous;
    std::map<std::string, std::vector<const Shelved *>, decltype(&NaturalLess)> byGenre(&NaturalLess);
    for (Shelved &book : shelved) {
        if (book.facts.authors.empty())
            anonymous.push_back(&book);
        else
            byAuthor[AuthorHeading(book.facts.authors.front())].push_back(&book);
        // A book with genres "sf" and "humor" is listed under both headings. Keying by the
        // displayed name puts an EPUB subject "Детектив" in the same section as the FB2 code
        // "detective".
        for (const std::string &genre : book.facts.genres) {
            if (genre != "unrecognised" && genre != "unknown") // what writers put for none
                byGenre[GenreName(genre)].push_back(&book);
        }
    }
    // The aliases are made before the books move into their sections.
    SourceNode genres = section(folder, "По жанрам");
    for (auto &[name, inGenre] : byGenre) {
        std::stable_sort(inGenre.begin(), inGenre.end(), byTitle);
        SourceNode part = section(folder, name);
        std::transform(inGenre.begin(), inGenre.end(), std::back_inserter(part.children),
                       [](const Shelved *book) { return alias(*book); });
        genres.children.push_back(std::move(part));
    }
    // The old children are moved-from by now, their contents in `shelved` and `rest`, so they are
    // dropped before the new tree is added.
    folder.children.clear();
    for (auto &[heading, written] : byAuthor)
        folder.children.push_back(authorSection(folder, heading, written));
    // Added after the map's authors, so this heading follows them instead of sorting among them.
    if (!anonymous.empty())
        folder.children.push_back(authorSection(folder, "Автор не указан", anonymous));
    // Left out when no book gave a usable genre, so no empty heading appears.
    if (!genres.children.empty())
        folder.children.push_back(std::move(genres));
    std::move(rest.begin(), rest.end(), std::back_inserter(folder.children));
}

} // namespace lexarium::publish
